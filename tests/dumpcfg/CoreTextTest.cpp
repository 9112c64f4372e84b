// Text as the tool prints it and words as it suggests them, called in
// process: what is escaped, and which near name a typing slip gets.
#include "tests/support/CaseName.h"
#include "tools/dumpcfg/commands/Suggest.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dumpcfg;

// Standard narrow streams take no std::wstring, so messages go through UTF-8. Unlike a copy
// character by character, this keeps Cyrillic and other text beyond ASCII readable and distinct in
// a comparison.
std::string Narrow(const std::wstring& text) { return ToUtf8(text); }

struct ShownRow {
    const char* name;
    std::wstring text;
    std::wstring shown;
};

class ShownTable : public ::testing::TestWithParam<ShownRow> {};

// A control or format character printed as it is forges a line, or turns
// the rest of it around on the screen (U+202E).
TEST_P(ShownTable, EscapesWhatCouldForgeOrHideOutput) { EXPECT_EQ(Narrow(Shown(GetParam().text)), Narrow(GetParam().shown)); }

// Some literals are split, as in L"a\x200B" L"b", because a hexadecimal escape takes in every hex
// digit that follows and would swallow the b. A surrogate pair is judged as the one character it
// encodes: DB40 DC01 is 0x10000 + 0x340 * 0x400 + 1 = U+E0001, a format character, and is escaped
// as a whole. The emoji pair is kept, and a surrogate without its partner is escaped alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownTable,
    ::testing::Values(ShownRow{"Plain", L"C:\\CrashDumps", L"C:\\CrashDumps"},
                      ShownRow{"Cyrillic", L"D:\\\x043f\x0430", L"D:\\\x043f\x0430"},
                      ShownRow{"LineFeed", L"a\nwritten HKLM\\x", L"a<U+000A>written HKLM\\x"},
                      ShownRow{"Escape", L"\x1b[2J", L"<U+001B>[2J"},
                      ShownRow{"C1", L"a\x0085", L"a<U+0085>"},
                      ShownRow{"RightToLeftOverride", L"evil\x202Etxt.exe", L"evil<U+202E>txt.exe"},
                      ShownRow{"Isolates", L"\x2066x\x2069", L"<U+2066>x<U+2069>"},
                      ShownRow{"ZeroWidthSpace", L"a\x200B" L"b", L"a<U+200B>b"},
                      ShownRow{"ByteOrderMark", L"\xFEFFname", L"<U+FEFF>name"},
                      ShownRow{"SoftHyphen", L"a\x00AD" L"b", L"a<U+00AD>b"},
                      // Format characters beyond the first plane, given as their pair.
                      ShownRow{"LanguageTag", L"a\xDB40\xDC01", L"a<U+E0001>"},
                      ShownRow{"PairKept", L"\xD83D\xDE00", L"\xD83D\xDE00"},
                      ShownRow{"LoneSurrogate", L"a\xD800", L"a<U+D800>"}),
    vyrtest::CaseName());

TEST(CheckText, RefusesAControlCharacterAndSaysWhatABackslashDoesInJson) {
    const Field* folder = FindField(UserAppsKey(), L"DumpFolder");
    ASSERT_NE(folder, nullptr);
    // "C:\temp\new dumps" as JSON reads it.
    const std::wstring error = CheckText(*folder, L"C:\temp\new dumps");
    // In the C++ literal, as in JSON, \t and \n turn into a tab and a line feed. The tab comes
    // first, so it is the one the message names.
    EXPECT_NE(error.find(L"control character (<U+0009>)"), std::wstring::npos) << Narrow(error);
    EXPECT_NE(error.find(L"write each backslash twice"), std::wstring::npos) << Narrow(error);
    // These are the other control characters that a single backslash can produce in a path, then
    // DEL and U+009F, the last of the C1 range.
    for (const wchar_t* text : {L"a\bb", L"a\fb", L"a\rb", L"a\x7F", L"a\x009F"})
        EXPECT_NE(CheckText(*folder, text), L"") << Narrow(Shown(text));
    // The same path with doubled backslashes passes, so the refusals above come from the control
    // characters and not from the folder or its blank.
    EXPECT_EQ(CheckText(*folder, L"C:\\temp\\new dumps"), L"");
}

struct DistanceRow {
    const char* name;
    const char* a;
    const char* b;
    size_t distance;
};

class EditDistanceTable : public ::testing::TestWithParam<DistanceRow> {};

TEST_P(EditDistanceTable, CountsEachSlipOnce) {
    EXPECT_EQ(EditDistance(GetParam().a, GetParam().b), GetParam().distance);
    // The distance must not depend on which word was typed and which is known, so each row is
    // checked in both orders.
    EXPECT_EQ(EditDistance(GetParam().b, GetParam().a), GetParam().distance);
}

// Two neighbouring letters swapped count as one slip, not as two replacements, so shwo is 1 away
// from show. Case costs nothing, and against an empty word the distance is the length of the
// other, 5 for apply.
INSTANTIATE_TEST_SUITE_P(Cases, EditDistanceTable,
                         ::testing::Values(DistanceRow{"Same", "show", "show", 0},
                                           DistanceRow{"OtherCase", "SHOW", "show", 0},
                                           DistanceRow{"Swapped", "shwo", "show", 1},
                                           DistanceRow{"Missing", "--dump-cont", "--dump-count", 1},
                                           DistanceRow{"Extra", "fulll", "full", 1},
                                           DistanceRow{"Replaced", "--dump-typo", "--dump-type", 1},
                                           DistanceRow{"Empty", "", "apply", 5},
                                           DistanceRow{"Far", "frobnicate", "diagnose", 8}),
                         vyrtest::CaseName());

TEST(Nearest, SuggestsOnlyASlipAway) {
    const std::vector<std::string> commands{"memory", "user-apps", "app", "show", "export", "diagnose", "apply", "schema"};
    EXPECT_EQ(Nearest("shwo", commands), "show");
    // The word app is close as well, but it is two edits from aply and apply only one, so the
    // smaller distance has to win.
    EXPECT_EQ(Nearest("aply", commands), "apply");
    EXPECT_EQ(Nearest("diagnsoe", commands), "diagnose");
    // An empty string means no suggestion. The closest word is not enough by itself: frobnicate is
    // 8 edits from diagnose, far more than a typing slip.
    EXPECT_EQ(Nearest("frobnicate", commands), "");
    EXPECT_EQ(Nearest("x", commands), "") << "one letter is no slip of a longer name";
    EXPECT_EQ(Nearest("--dump-cont", {"--dump-folder", "--dump-count", "--dump-type"}), "--dump-count");
    EXPECT_EQ(Nearest("--bogus", {"--dump-folder", "--dump-count", "--dump-type"}), "");
}

} // namespace
