// The desired state file's rules, parsed in process: what it accepts, as
// what, and what it refuses with which field named. The schema check reads
// these documents too: a BadFile is one the schema must refuse as well.
#include "tests/support/CaseName.h"
#include "tools/dumpcfg/apply/DesiredState.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace dumpcfg;

// Copies each wchar_t into one char and keeps only its low byte, so the text survives only when it
// is ASCII. The expected messages here are ASCII: control and format characters appear in them in
// the form <U+202E>, not as themselves.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The name is the registry value's name, such as L"DumpFolder", not the JSON field's dumpFolder. A
// section the file leaves out and a field missing from its section both give nullptr, so a caller
// needs one check for the two. The pointer leads into the key's own map, so it is good only while
// that state lives unchanged.
const Desired* ValueIn(const std::optional<DesiredKey>& key, const wchar_t* name) {
    if (!key) return nullptr;
    const auto found = key->values.find(name);
    return found == key->values.end() ? nullptr : &found->second;
}

// An empty vector still gives a value, one of type REG_BINARY with no bytes. That is not the same
// as having no value, and the NoBytes and NullIsAbsent rows keep the two apart.
RawValue Binary(std::vector<BYTE> bytes) {
    RawValue value;
    value.type = REG_BINARY;
    value.data = std::move(bytes);
    return value;
}

// One field of the memory section and what the parse must make of it. The JSON spells the field in
// lower camel case, while field holds the registry spelling under which the parsed value is looked
// up: minidumpsCount in the file, MinidumpsCount in the map.
struct MemoryRow {
    const char* name;
    const char* json;
    const wchar_t* field;
    Desired::Kind kind;
    // Empty for a field given as null, where there is no data to compare and kind says Absent.
    std::optional<RawValue> value;
};

class DesiredMemoryValue : public ::testing::TestWithParam<MemoryRow> {};

TEST_P(DesiredMemoryValue, IsReadAsTheFileGivesIt) {
    DesiredState state;
    std::wstring error;
    // The false means no --force, so every row has to be acceptable without it. The assertion ends
    // the test on a refusal, since the lookups below need a state that was parsed in full.
    ASSERT_TRUE(ParseDesiredState(GetParam().json, false, state, error)) << Narrow(error);
    const Desired* value = ValueIn(state.memory, GetParam().field);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, GetParam().kind);
    // Both sides are optionals: an empty one equals only another empty one, so a zero-length
    // binary value cannot pass for an absent one.
    EXPECT_EQ(value->value, GetParam().value);
}

// The number rows sit on the upper edge of a DWORD: 4294967295 is 0xFFFFFFFF, and the refused row
// OneAboveTheLargest takes the next number. A bare number is read as Plain and the object with
// type and data as Exact, though both hold the same DWORD. In EvenHexDigits, "01aB" splits into
// the pairs 01 and aB, giving the bytes 0x01 and 0xAB, so the digits may be of either case.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesiredMemoryValue,
    ::testing::Values(
        MemoryRow{"LargestNumber", R"({"version": 1, "memory": {"minidumpsCount": 4294967295}})", L"MinidumpsCount",
                  Desired::Kind::Plain, RawValue::Dword(0xFFFFFFFF)},
        MemoryRow{"LargestNumberExact", R"({"version": 1, "memory": {"dumpFileSize": {"type": "REG_DWORD", "data": 4294967295}}})",
                  L"DumpFileSize", Desired::Kind::Exact, RawValue::Dword(0xFFFFFFFF)},
        MemoryRow{"EvenHexDigits", R"({"version": 1, "memory": {"logEvent": {"type": "REG_BINARY", "bytes": "01aB"}}})",
                  L"LogEvent", Desired::Kind::Exact, Binary({0x01, 0xAB})},
        MemoryRow{"NoBytes", R"({"version": 1, "memory": {"logEvent": {"type": "REG_BINARY", "bytes": ""}}})",
                  L"LogEvent", Desired::Kind::Exact, Binary({})},
        MemoryRow{"NullIsAbsent", R"({"version": 1, "memory": {"dumpFileSize": null}})", L"DumpFileSize",
                  Desired::Kind::Absent, std::nullopt}),
    vyrtest::CaseName());

// The two forms ask for opposite things, so each entry is checked for the flag it must have and
// for the one it must not have. An empty object carries no values and is told from null by
// createKey alone.
TEST(DesiredState, AnEmptyObjectForAnApplicationCreatesItsSubkeyNullRemovesIt) {
    DesiredState state;
    std::wstring error;
    ASSERT_TRUE(ParseDesiredState(R"({"version": 1, "apps": {"a.exe": {}, "b.exe": null}})", false, state, error))
        << Narrow(error);
    // Asserted, not expected: the indexing below would read past the end of a shorter list.
    ASSERT_EQ(state.apps.size(), 2u);
    EXPECT_EQ(state.apps[0].first, L"a.exe");
    EXPECT_TRUE(state.apps[0].second.createKey);
    EXPECT_FALSE(state.apps[0].second.removeKey);
    EXPECT_TRUE(state.apps[0].second.values.empty());
    EXPECT_EQ(state.apps[1].first, L"b.exe");
    EXPECT_TRUE(state.apps[1].second.removeKey);
    EXPECT_FALSE(state.apps[1].second.createKey);
}

// The file names no field, yet the parsed section holds an entry for each known value as well as
// removeKey. A new field in userApps changes the count expected here.
TEST(DesiredState, NullForASectionAsksForItsKeyToBeAbsent) {
    DesiredState state;
    std::wstring error;
    ASSERT_TRUE(ParseDesiredState(R"({"version": 1, "userApps": null})", false, state, error)) << Narrow(error);
    ASSERT_TRUE(state.userApps);
    EXPECT_TRUE(state.userApps->removeKey);
    // DumpFolder, DumpCount, DumpType and the global CustomDumpFlags.
    EXPECT_EQ(state.userApps->values.size(), 4u);
}

// Covers the forced half: 5 parses when the force argument is true. The unforced half is seen from
// outside in CheckTruthTest.cpp, where applying an export that holds such numbers exits with
// kExitInvalidFile.
TEST(DesiredState, ChoicesOutsideTheDocumentedOnesOnlyWithForce) {
    DesiredState state;
    std::wstring error;
    EXPECT_TRUE(ParseDesiredState(R"({"version": 1, "memory": {"crashDumpEnabled": 5}})", /* --force */ true, state, error))
        << Narrow(error);
}

// CheckTruthTest.cpp has a BadFile with other members. Both stand in unnamed namespaces, so the
// two types stay separate even when linked into one program.
struct BadFile {
    const char* name;
    const char* json;
    const char* error;   // the start of the message: the field it names, and why
};

class DesiredStateRefused : public ::testing::TestWithParam<BadFile> {};

TEST_P(DesiredStateRefused, NamesTheFieldAndWhy) {
    DesiredState state;
    std::wstring error;
    EXPECT_FALSE(ParseDesiredState(GetParam().json, false, state, error));
    // rfind with position 0 can match only at the very start, so this is a starts-with test. The
    // expected text begins with the field's full path, which pins down where the error was found,
    // while the message may go on after it.
    EXPECT_EQ(Narrow(error).rfind(GetParam().error, 0), 0u) << Narrow(error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesiredStateRefused,
    ::testing::Values(
        BadFile{"VersionZero", R"({"version": 0})", "version: only version 1 is known"},
        BadFile{"VersionTwo", R"({"version": 2, "memory": {}})", "version: only version 1 is known"},
        BadFile{"VersionAsText", R"({"version": "1"})", "version: only version 1 is known"},
        BadFile{"NegativeCount", R"({"version": 1, "memory": {"minidumpsCount": -1}})", "memory.minidumpsCount: expected an integer from 0 to 4294967295"},
        BadFile{"NegativeExact", R"({"version": 1, "memory": {"dumpFileSize": {"type": "REG_DWORD", "data": -1}}})", "memory.dumpFileSize.data: expected an integer from 0 to 4294967295"},
        BadFile{"NegativeFlags", R"({"version": 1, "apps": {"a.exe": {"customDumpFlags": -1}}})", "apps.a.exe.customDumpFlags: expected an integer from 0 to 4294967295"},
        BadFile{"OneAboveTheLargest", R"({"version": 1, "userApps": {"dumpCount": 4294967296}})", "userApps.dumpCount: expected an integer from 0 to 4294967295"},
        // Only the text's own check sees a NUL here: nothing else reads the exact form's text.
        BadFile{"NulInTheExactText", R"({"version": 1, "memory": {"dumpFile": {"type": "REG_SZ", "data": "D:\\a\u0000b"}}})", "memory.dumpFile.data: the text holds a NUL (U+0000)"},
        BadFile{"NulInFlagNames", R"({"version": 1, "apps": {"a.exe": {"customDumpFlags": "MiniDumpNormal\u0000"}}})", "apps.a.exe.customDumpFlags: the text holds a NUL (U+0000)"},
        BadFile{"OddHexDigits", R"({"version": 1, "memory": {"logEvent": {"type": "REG_BINARY", "bytes": "010"}}})", "memory.logEvent.bytes: expected a string of hexadecimal digit pairs"},
        BadFile{"OneHexDigit", R"({"version": 1, "memory": {"logEvent": {"type": "REG_BINARY", "bytes": "1"}}})", "memory.logEvent.bytes: expected a string of hexadecimal digit pairs"},
        // JSON took the single backslashes of a hand-written path for escapes: a tab and a line feed.
        BadFile{"BackslashEscapes", R"({"version": 1, "userApps": {"dumpFolder": "C:\temp\new dumps"}})", "userApps.dumpFolder: the text holds a control character (<U+0009>)"},
        BadFile{"ControlInTheExactText", R"({"version": 1, "memory": {"dumpFile": {"type": "REG_SZ", "data": "D:\\c\u001b"}}})", "memory.dumpFile.data: the text holds a control character (<U+001B>)"},
        BadFile{"ControlInAName", R"({"version": 1, "apps": {"a\nwritten x.exe": {}}})", "apps.a<U+000A>written x.exe: the name holds a control character (<U+000A>)"},
        // A member's name is printed in the error: on one line, whatever it holds.
        BadFile{"ForgedLineInAMember", R"({"version": 1, "memory": {"x\nwritten HKLM\\fake": 1}})", "memory.x<U+000A>written HKLM\\fake: unknown field"},
        BadFile{"FormatCharacterInAMember", R"({"version": 1, "memory": {"x\u202Eexe": 1}})", "memory.x<U+202E>exe: unknown field"},
        BadFile{"NameWithoutExe", R"({"version": 1, "apps": {"MyAgent": {}}})", "apps.MyAgent: 'MyAgent' does not end in .exe"},
        BadFile{"DeviceName", R"({"version": 1, "apps": {"nul.exe": null}})", "apps.nul.exe: 'nul.exe' is the device name NUL"},
        BadFile{"ReservedCharacter", R"({"version": 1, "apps": {"a*.exe": {}}})", "apps.a*.exe: 'a*.exe' holds *"},
        BadFile{"TrailingBlank", R"({"version": 1, "apps": {"app.exe ": {}}})", "apps.app.exe : 'app.exe ' ends in a dot or a blank"},
        BadFile{"DotDot", R"({"version": 1, "apps": {"..": {}}})", "apps...: '..' is a folder"},
        // Values outside the fields and keys below an application's subkey.
        BadFile{"FieldAsOtherValue", R"({"version": 1, "memory": {"otherValues": {"dumpfile": null}}})", "memory.otherValues.dumpfile: a field of its own: give it as memory.dumpFile"},
        BadFile{"GlobalFieldAsOtherValue", R"({"version": 1, "userApps": {"otherValues": {"CUSTOMDUMPFLAGS": null}}})", "userApps.otherValues.CUSTOMDUMPFLAGS: a field of its own: give it as userApps.customDumpFlags"},
        BadFile{"AppFieldAsOtherValue", R"({"version": 1, "apps": {"a.exe": {"otherValues": {"DumpType": {"type": "REG_DWORD", "data": 2}}}}})", "apps.a.exe.otherValues.DumpType: a field of its own: give it as apps.a.exe.dumpType"},
        BadFile{"OtherValueCaseTwins", R"({"version": 1, "userApps": {"otherValues": {"Extra": null, "EXTRA": null}}})", "userApps.otherValues.Extra: given twice (registry names are case-insensitive), also as EXTRA"},
        BadFile{"SubkeyCaseTwins", R"({"version": 1, "apps": {"a.exe": {"subkeys": {"s": {}, "S": null}}}})", "apps.a.exe.subkeys.s: given twice (registry names are case-insensitive), also as S"},
        BadFile{"OtherValueInPlainForm", R"({"version": 1, "memory": {"otherValues": {"EnableLogFile": 1}}})", "memory.otherValues.EnableLogFile: expected {\"type\": ..., \"data\" or \"bytes\": ...}, or null"},
        BadFile{"OtherValueOfAnUnknownType", R"({"version": 1, "memory": {"otherValues": {"X": {"type": "REG_WHAT", "bytes": ""}}}})", "memory.otherValues.X.type: expected a registry type name such as REG_DWORD"},
        BadFile{"OtherQwordAsData", R"({"version": 1, "memory": {"otherValues": {"X": {"type": "REG_QWORD", "data": 1}}}})", "memory.otherValues.X.data: only REG_DWORD, REG_SZ and REG_EXPAND_SZ take data; give bytes"},
        BadFile{"OtherValueBothForms", R"({"version": 1, "memory": {"otherValues": {"X": {"type": "REG_SZ", "data": "a", "bytes": "00"}}}})", "memory.otherValues.X: give either data or bytes"},
        BadFile{"OtherValuesNotAnObject", R"({"version": 1, "apps": {"a.exe": {"otherValues": []}}})", "apps.a.exe.otherValues: expected an object of registry value names"},
        BadFile{"ControlInAValueName", R"({"version": 1, "memory": {"otherValues": {"a\tb": null}}})", "memory.otherValues.a<U+0009>b: the name holds a control character (<U+0009>)"},
        BadFile{"ControlInAKeyName", R"({"version": 1, "apps": {"a.exe": {"subkeys": {"s": {"subkeys": {"C:\temp": {}}}}}}})", "apps.a.exe.subkeys.s.subkeys.C:<U+0009>emp: the name holds a control character (<U+0009>)"},
        // A plain key that held it would be taken for a link ever after.
        BadFile{"LinkValueBelowAnApplication", R"({"version": 1, "apps": {"a.exe": {"subkeys": {"s": {"otherValues": {"symboliclinkvalue": {"type": "REG_LINK", "bytes": "4100"}}}}}}})", "apps.a.exe.subkeys.s.otherValues.symboliclinkvalue: a REG_LINK SymbolicLinkValue makes the key a registry link"},
        BadFile{"NulInAValueName", R"({"version": 1, "memory": {"otherValues": {"a\u0000b": null}}})", "memory.otherValues.a<U+0000>b: the name holds a NUL (U+0000)"},
        BadFile{"SubkeysOfCrashControl", R"({"version": 1, "memory": {"subkeys": {}}})", "memory.subkeys: unknown field"},
        BadFile{"SubkeyWithAnUnknownMember", R"({"version": 1, "apps": {"a.exe": {"subkeys": {"s": {"values": {}}}}}})", "apps.a.exe.subkeys.s.values: unknown field (otherValues or subkeys)"},
        BadFile{"EmptySubkeyName", R"({"version": 1, "apps": {"a.exe": {"subkeys": {"": {}}}}})", "apps.a.exe.subkeys.: a key name is not empty and holds no backslash"},
        BadFile{"DeeperSubkeyNotAnObject", R"({"version": 1, "apps": {"a.exe": {"subkeys": {"s": {"subkeys": {"t": 1}}}}}})", "apps.a.exe.subkeys.s.subkeys.t: expected {\"otherValues\": {...}, \"subkeys\": {...}}, or null"}),
    vyrtest::CaseName());

// otherValues and subkeys as read: each a complete list, null deleting;
// names kept as the file spells them, the unnamed value among them.
TEST(DesiredOthers, AreReadAsCompleteListsWithNullDeleting) {
    DesiredState state;
    std::wstring error;
    // One document holds the three states a list can have: memory leaves otherValues out, userApps
    // fills it, and a.exe gives it empty. The valuesGiven flag tells left out from empty, since
    // the list itself has no entries in either case.
    ASSERT_TRUE(ParseDesiredState(R"({"version": 1,
        "memory": {"crashDumpEnabled": 7},
        "userApps": {"otherValues": {"": {"type": "REG_SZ", "data": "tab\there"}, "Gone": null}},
        "apps": {"a.exe": {"otherValues": {}, "subkeys": {"s": {"otherValues": {"q": {"type": "REG_QWORD", "bytes": "0100000000000000"}},
                                                            "subkeys": {"t": {}, "old": null}},
                                                      "gone": null}}}})",
                                  false, state, error))
        << Narrow(error);
    EXPECT_FALSE(state.memory->others.valuesGiven) << "left out: the others stay";
    const DesiredOthers& global = state.userApps->others;
    ASSERT_TRUE(global.valuesGiven);
    ASSERT_EQ(global.values.size(), 2u);
    EXPECT_EQ(global.values[0].name, L"");
    // The raw literal passes \t to the JSON parser, which makes it a tab. The same character in
    // dumpFolder is refused, as the BackslashEscapes row shows.
    EXPECT_EQ(global.values[0].value, RawValue::Text(L"tab\there", REG_SZ)) << "a control character is no path here";
    EXPECT_EQ(global.values[1].name, L"Gone");
    // A null in the file becomes an entry without a value, which asks for deletion. It stays in
    // the list, so the size above counts it.
    EXPECT_FALSE(global.values[1].value);
    const DesiredOthers& app = state.apps.at(0).second.others;
    EXPECT_TRUE(app.valuesGiven);
    EXPECT_TRUE(app.values.empty());
    ASSERT_TRUE(app.subkeysGiven);
    ASSERT_EQ(app.subkeys.size(), 2u);
    // The entries are picked by name because the test does not fix their order: the file gives s
    // first, while sorting would put gone first. The size assertion above makes both indexes
    // valid.
    const DesiredSubkey& gone = app.subkeys[0].name == L"gone" ? app.subkeys[0] : app.subkeys[1];
    const DesiredSubkey& s = app.subkeys[0].name == L"s" ? app.subkeys[0] : app.subkeys[1];
    EXPECT_TRUE(gone.remove);
    EXPECT_FALSE(s.remove);
    ASSERT_EQ(s.others.values.size(), 1u);
    EXPECT_EQ(s.others.values[0].value->type, static_cast<DWORD>(REG_QWORD));
    // Sixteen hexadecimal digits are eight pairs, so eight bytes, the width of a REG_QWORD.
    EXPECT_EQ(s.others.values[0].value->data.size(), 8u);
    ASSERT_EQ(s.others.subkeys.size(), 2u);
    // Both t, given as {}, and old, given as null, say nothing about their values, so valuesGiven
    // is false for each. Only remove tells them apart.
    for (const DesiredSubkey& below : s.others.subkeys) {
        EXPECT_EQ(below.remove, below.name == L"old");
        EXPECT_FALSE(below.others.valuesGiven);
    }
}

// A stored name with a control character comes back from export: --force
// takes it, as it takes such a stored text.
TEST(DesiredOthers, AControlCharacterInANameNeedsForce) {
    // The two names sit at different depths, a value name in userApps and a key name below an
    // application, so the forced parse has to let both through. In the raw literal \t and \n are
    // JSON escapes, which the parser turns into a tab and a line feed.
    const char* json = R"({"version": 1, "userApps": {"otherValues": {"a\tb": null}}, "apps": {"a.exe": {"subkeys": {"c\nd": {}}}}})";   // --force
    DesiredState state;
    std::wstring error;
    EXPECT_FALSE(ParseDesiredState(json, false, state, error));
    // The same state and error objects served the refused parse just before, so what that attempt
    // left in them must not disturb this one.
    ASSERT_TRUE(ParseDesiredState(json, true, state, error)) << Narrow(error);
    EXPECT_EQ(state.userApps->others.values.at(0).name, L"a\tb");
    EXPECT_EQ(state.apps.at(0).second.others.subkeys.at(0).name, L"c\nd");
}

// Keys nested as deep as the registry allows are read; one level more is
// refused before the parse recurses any deeper.
TEST(DesiredOthers, KeysNestedDeeperThanTheRegistryAllowsAreRefused) {
    // Each level opens two braces, one for the key's object and one for its subkeys, and closes
    // both after the innermost {}. With one level the result is {"version": 1, "apps": {"a.exe":
    // {"subkeys": {"k": {}}}}}. The last two braces close apps and the document.
    const auto nested = [](int levels) {
        std::string json = R"({"version": 1, "apps": {"a.exe": )";
        for (int i = 0; i < levels; ++i) json += R"({"subkeys": {"k": )";
        json += std::string(1, '{') + '}';
        for (int i = 0; i < levels; ++i) json += "}}";
        return json + "}}";
    };
    DesiredState state;
    std::wstring error;
    // 512 and 513 lie on either side of the limit, so a count that is off by one fails one of the
    // two lines.
    EXPECT_TRUE(ParseDesiredState(nested(512), false, state, error)) << Narrow(error);
    EXPECT_FALSE(ParseDesiredState(nested(513), false, state, error));
    EXPECT_NE(Narrow(error).find("keys nested deeper than the registry allows (512 levels)"), std::string::npos)
        << Narrow(error).substr(0, 200);
    // A parser that recursed first and counted afterwards could pass at 513 and still run out of
    // stack here, which would end the whole test program and not just this test.
    EXPECT_FALSE(ParseDesiredState(nested(20000), false, state, error)) << "refused, not a stack overflow";
}

// What PowerShell 5's > writes (UTF-16 LE with its mark), UTF-16 BE and UTF-8
// with or without a mark: one document.
TEST(DesiredStateEncoding, UtfEightOrSixteenWithItsMark) {
    const std::string json = R"({"version": 1, "userApps": {"dumpFolder": "D:\\\u043f"}})";
    const std::wstring wide = L"{\"version\": 1, \"userApps\": {\"dumpFolder\": \"D:\\\\\x043f\"}}";
    std::string little = "\xFF\xFE", big = "\xFE\xFF";
    // Splits each 16-bit unit into two bytes in either order: U+043F becomes 3F 04 in little and
    // 04 3F in big.
    for (const wchar_t c : wide) {
        little += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        big += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    for (const auto& [name, bytes] : {std::pair{"UTF-8", json}, std::pair{"UTF-8 with its mark", "\xEF\xBB\xBF" + json},
                                      std::pair{"UTF-16 LE", little}, std::pair{"UTF-16 BE", big}}) {
        SCOPED_TRACE(name);
        DesiredState state;
        std::wstring error;
        ASSERT_TRUE(ParseDesiredState(bytes, false, state, error)) << Narrow(error);
        ASSERT_TRUE(state.userApps);
        EXPECT_EQ(state.userApps->values.at(L"DumpFolder").value, RawValue::Text(L"D:\\\x043f"));
    }
    // Three ways to spoil the little-endian text. Dropping the first two bytes removes the mark,
    // and an added "x" leaves half a code unit. The third cuts after byte 6, that is after the
    // mark and two characters, and inserts 00 D8, the unit 0xD800 with no partner after it. The
    // length 2 is needed there: those bytes begin with a NUL, and without it the string would be
    // empty.
    for (const auto& [bytes, said] :
         {std::pair{little.substr(2), "UTF-16 without a byte-order mark"}, std::pair{little + "x", "odd number of bytes"},
          std::pair{little.substr(0, 6) + std::string("\x00\xD8", 2) + little.substr(6), "lone surrogate (<U+D800>)"}}) {
        DesiredState state;
        std::wstring error;
        EXPECT_FALSE(ParseDesiredState(bytes, false, state, error));
        EXPECT_NE(Narrow(error).find(said), std::string::npos) << Narrow(error);
    }
}

} // namespace
