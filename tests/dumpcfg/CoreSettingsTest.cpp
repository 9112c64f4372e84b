// The settings' rules, called in process: dump flags by name or number, what
// the DLL writes back for a stored value, the plain form of the file, and
// application names.
#include "tests/support/CaseName.h"
#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/settings/ReadBack.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/settings/ValueJson.h"
#include "tools/dumpcfg/settings/ValueText.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace dumpcfg;

// Throwing turns a misspelled field name in a table row into a failure of that one test, since
// GoogleTest catches the exception by default. Dereferencing the null pointer would bring down the
// whole run.
const Field& FieldOf(const KeyDef& def, const wchar_t* name) {
    const Field* field = FindField(def, name);
    if (field == nullptr) throw std::logic_error("no such field");
    return *field;
}

// In a row with parsed false the flags column is only a filler and is never compared.
struct FlagsRow {
    const char* name;
    const wchar_t* text;
    bool parsed;
    DWORD flags;
};

class DumpFlagsTable : public ::testing::TestWithParam<FlagsRow> {};

TEST_P(DumpFlagsTable, ParsesNamesOrOneNumber) {
    // The odd start value shows whether ParseDumpFlags really stores its result. Rows such as
    // NormalIsAName expect 0, and with a start value of 0 they would pass even if nothing had been
    // written.
    DWORD flags = 0xDEADBEEF;
    const std::wstring error = ParseDumpFlags(GetParam().text, flags);
    // An empty string means success, so the returned text is both the verdict and the message. The
    // copy into std::string narrows each character on its own, which is good enough for ASCII text
    // and is only printed when the check fails.
    EXPECT_EQ(error.empty(), GetParam().parsed) << std::string(error.begin(), error.end());
    // After a refusal the table makes no demand on what flags holds, so callers must not read from
    // these tests that it stays unchanged.
    if (GetParam().parsed) {
        EXPECT_EQ(flags, GetParam().flags);
    }
}

// Names are combined by OR: full memory 0x2 and handle data 0x4 give 0x6, data segments 0x1 and
// scan memory 0x10 give 0x11. A number is limited by its length as well as its value: 00000000001
// is only 1 but has eleven digits and is refused, while 4294967296 has ten digits and is refused
// because it is one more than a DWORD holds. One bad part refuses the whole text, be it an unknown
// name, an empty name between two bars, or a number mixed with names.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpFlagsTable,
    ::testing::Values(FlagsRow{"NormalIsAName", L"MiniDumpNormal", true, 0},
                      FlagsRow{"NormalWithOthers", L"MiniDumpNormal|MiniDumpWithHandleData", true, 0x4},
                      FlagsRow{"Names", L"MiniDumpWithFullMemory|MiniDumpWithHandleData", true, 0x6},
                      FlagsRow{"NamesWithBlanks", L" MiniDumpWithDataSegs | MiniDumpScanMemory ", true, 0x11},
                      FlagsRow{"LastName", L"MiniDumpScanInaccessiblePartialPages", true, 0x00800000},
                      FlagsRow{"UnknownName", L"MiniDumpWithEverything", false, 0},
                      FlagsRow{"EmptyNameBetweenBars", L"MiniDumpWithDataSegs||MiniDumpScanMemory", false, 0},
                      FlagsRow{"Decimal", L"6", true, 6},
                      // Ten decimal digits reach 4294967295.
                      FlagsRow{"TenDigits", L"4294967295", true, 0xFFFFFFFF},
                      FlagsRow{"TenDigitsBelowTheTop", L"1234567890", true, 1234567890},
                      FlagsRow{"TenDigitsAboveTheTop", L"4294967296", false, 0},
                      FlagsRow{"ElevenDigits", L"00000000001", false, 0},
                      FlagsRow{"Hexadecimal", L"0x121", true, 0x121},
                      FlagsRow{"EightHexDigits", L"0xFFFFFFFF", true, 0xFFFFFFFF},
                      FlagsRow{"NineHexDigits", L"0x100000000", false, 0},
                      FlagsRow{"BareHexPrefix", L"0x", false, 0},
                      FlagsRow{"NumberAndName", L"6|MiniDumpWithDataSegs", false, 0}),
    vyrtest::CaseName());

TEST(DumpFlagNames, NamesEachBitAndTheRestInHexadecimal) {
    // Zero has no bit to name, so it needs a name of its own; otherwise the result would be an
    // empty text.
    EXPECT_EQ(DumpFlagNames(0), L"MiniDumpNormal");
    EXPECT_EQ(DumpFlagNames(0x6), L"MiniDumpWithFullMemory|MiniDumpWithHandleData");
    // Bit 0 has a name and bit 31 has none. The unnamed rest goes last as one hexadecimal number,
    // so no bit is lost from what the user sees.
    EXPECT_EQ(DumpFlagNames(0x80000001), L"MiniDumpWithDataSegs|0x80000000");
}

// The two optionals mean different things when empty: in stored the value is absent from the
// registry, in written the DLL leaves no value behind. The written column counts only where
// readable is true.
struct ReadBackRow {
    const char* name;
    const wchar_t* field;
    std::optional<RawValue> stored;
    bool readable;
    std::optional<RawValue> written;
};

class ReadBackTable : public ::testing::TestWithParam<ReadBackRow> {};

// What the DLL stores again for a value it is given back as it stands.
TEST_P(ReadBackTable, IsWhatTheDllWrites) {
    // The snapshot names an existing key but is given no values, because the value under test goes
    // to ReadForDll as an argument of its own.
    KeySnapshot key;
    key.path = kCrashControlKey;
    key.exists = true;
    // The start value is neither empty nor expected by a row. A row that expects no value, such as
    // CountOfZeroIsRemoved, therefore passes only if ReadForDll has cleared the optional itself.
    std::optional<RawValue> written = RawValue::Text(L"untouched");
    const Failure failure = ReadForDll(key, FieldOf(MemoryKey(), GetParam().field), GetParam().stored, written);
    // A Failure tests as true when something went wrong, so its negation is compared with
    // readable.
    EXPECT_EQ(!failure, GetParam().readable) << std::string(failure.message.begin(), failure.message.end());
    if (GetParam().readable) {
        EXPECT_EQ(written, GetParam().written);
    }
}

// The rows set apart fields that look alike. AutoReboot turns 5 into 1, while FilterPages and
// CrashDumpEnabled keep 5 as it stands, even though 5 is none of the choices of CrashDumpEnabled.
// An absent AutoReboot comes back as 1, but an absent MinidumpsCount stays absent, and a stored
// count of 0 ends up absent too. TextWithANul passes the length 6 explicitly, because a string
// built from the literal alone would stop at the NUL and hold just the four characters before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBackTable,
    ::testing::Values(
        // A flag is a BOOL to the DLL: whatever is not 0 is written as 1.
        ReadBackRow{"FlagFiveIsOne", L"AutoReboot", RawValue::Dword(5), true, RawValue::Dword(1)},
        ReadBackRow{"FlagOneStays", L"AutoReboot", RawValue::Dword(1), true, RawValue::Dword(1)},
        ReadBackRow{"FlagZeroStays", L"AutoReboot", RawValue::Dword(0), true, RawValue::Dword(0)},
        ReadBackRow{"AbsentFlagIsWindowsDefault", L"AutoReboot", std::nullopt, true, RawValue::Dword(1)},
        ReadBackRow{"AbsentCountStaysAbsent", L"MinidumpsCount", std::nullopt, true, std::nullopt},
        ReadBackRow{"CountOfZeroIsRemoved", L"MinidumpsCount", RawValue::Dword(0), true, std::nullopt},
        ReadBackRow{"NumberUnchanged", L"CrashDumpEnabled", RawValue::Dword(5), true, RawValue::Dword(5)},
        ReadBackRow{"SwitchUnchanged", L"FilterPages", RawValue::Dword(5), true, RawValue::Dword(5)},
        ReadBackRow{"TextWhereANumberIsNeeded", L"AutoReboot", RawValue::Text(L"1"), false, std::nullopt},
        // The DLL writes a path as REG_EXPAND_SZ, whatever type it had.
        ReadBackRow{"PathOfTheOtherType", L"DumpFile", RawValue::Text(L"D:\\m.dmp", REG_SZ), true,
                    RawValue::Text(L"D:\\m.dmp", REG_EXPAND_SZ)},
        ReadBackRow{"NumberWhereATextIsNeeded", L"DumpFile", RawValue::Dword(1), false, std::nullopt},
        ReadBackRow{"TextWithANul", L"DumpFile", RawValue::Text(std::wstring(L"D:\\a\0b", 6)), false, std::nullopt},
        ReadBackRow{"EmptyPath", L"DumpFile", RawValue::Text(L""), false, std::nullopt},
        ReadBackRow{"EmptyDedicatedFile", L"DedicatedDumpFile", RawValue::Text(L"", REG_SZ), false, std::nullopt}),
    vyrtest::CaseName());

// The key is held by address, so MemoryKey and UserAppsKey must return references to objects that
// outlive the registration of the rows. Unlike in ReadBackRow the value is not optional: an absent
// value has no plain or exact form to choose between.
struct PlainRow {
    const char* name;
    const KeyDef* key;
    const wchar_t* field;
    RawValue value;
    bool plain;
};

class PlainTable : public ::testing::TestWithParam<PlainRow> {};

// Export gives a value in the plain form only when apply writes it back
// byte for byte through the DLL; anything else takes the exact form.
TEST_P(PlainTable, OnlyWhatTheDllWritesBackUnchanged) {
    EXPECT_EQ(IsPlain(FieldOf(*GetParam().key, GetParam().field), GetParam().value), GetParam().plain);
}

// Most refusals follow from the read-back rules: a flag of 5 would come back as 1 and a count of 0
// would be removed, so neither survives a round trip, whereas CrashDumpEnabled 5 does and is
// plain. The string type that counts as plain depends on the field: DedicatedDumpFile wants
// REG_SZ, and DumpFile wants the type that RawValue::Text gives when none is named. Empty text is
// plain for DumpFolder but not for DumpFile.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTable,
    ::testing::Values(
        PlainRow{"PathAsTheDllWritesIt", &MemoryKey(), L"DumpFile", RawValue::Text(L"D:\\m.dmp"), true},
        PlainRow{"PathOfTheOtherStringType", &MemoryKey(), L"DumpFile", RawValue::Text(L"D:\\m.dmp", REG_SZ), false},
        PlainRow{"FileAsTheDllWritesIt", &MemoryKey(), L"DedicatedDumpFile", RawValue::Text(L"D:\\d.sys", REG_SZ), true},
        PlainRow{"FileOfTheOtherStringType", &MemoryKey(), L"DedicatedDumpFile", RawValue::Text(L"D:\\d.sys"), false},
        PlainRow{"FolderMayBeEmpty", &UserAppsKey(), L"DumpFolder", RawValue::Text(L""), true},
        PlainRow{"PathNotEmpty", &MemoryKey(), L"DumpFile", RawValue::Text(L""), false},
        PlainRow{"FlagOne", &MemoryKey(), L"AutoReboot", RawValue::Dword(1), true},
        PlainRow{"FlagFive", &MemoryKey(), L"AutoReboot", RawValue::Dword(5), false},
        PlainRow{"SwitchOff", &MemoryKey(), L"FilterPages", RawValue::Dword(0), false},
        PlainRow{"CountZero", &MemoryKey(), L"MinidumpsCount", RawValue::Dword(0), false},
        PlainRow{"NumberOutsideTheChoices", &MemoryKey(), L"CrashDumpEnabled", RawValue::Dword(5), true}),
    vyrtest::CaseName());

// What export writes: the plain text only for the type the DLL writes.
TEST(ExportForm, ATextOfTheOtherStringTypeIsGivenExactly) {
    const Field& dumpFile = FieldOf(MemoryKey(), L"DumpFile");
    // The three checks cover the three shapes of a value in the file: a bare string for the plain
    // form, an object with type and data for the exact form, and null for a value that is absent.
    EXPECT_EQ(DesiredJson(dumpFile, RawValue::Text(L"D:\\m.dmp")), OrderedJson("D:\\m.dmp"));
    const OrderedJson exact = DesiredJson(dumpFile, RawValue::Text(L"D:\\m.dmp", REG_SZ));
    // The parentheses around the expected object are needed, because the preprocessor does not
    // treat braces as grouping and would split the macro's arguments at the commas inside them.
    EXPECT_EQ(exact, (OrderedJson{{"type", "REG_SZ"}, {"data", "D:\\m.dmp"}}));
    EXPECT_EQ(DesiredJson(dumpFile, std::nullopt), OrderedJson(nullptr));
}

TEST(PlainText, TextWithoutItsTerminatorIsNotPlain) {
    RawValue unterminated = RawValue::Text(L"D:\\m.dmp");
    // Two bytes are one wchar_t on Windows, so this cuts off just the terminating NUL. Type and
    // visible characters stay those of the plain row PathAsTheDllWritesIt, which proves that
    // IsPlain looks at the raw bytes too.
    unterminated.data.resize(unterminated.data.size() - 2);
    EXPECT_FALSE(IsPlain(FieldOf(MemoryKey(), L"DumpFile"), unterminated));
}

// The name is a std::wstring because two rows build theirs at run time to reach an exact length.
struct ExeNameRow {
    const char* name;
    std::wstring exe;
    bool force;
    const wchar_t* refusal;   // what the refusal says; null: taken
};

class ExeNameTable : public ::testing::TestWithParam<ExeNameRow> {};

// Windows Error Reporting matches the file name a program runs under; a name
// it cannot have was written and never matched.
TEST_P(ExeNameTable, TakesOnlyANameWindowsErrorReportingMatches) {
    const std::wstring error = CheckExeName(GetParam().exe, GetParam().force);
    // Acceptance demands a completely empty message, while a refusal is checked by a fragment
    // only. The rest of the wording can change without touching the table, but the fragment must
    // still tell one reason from another.
    if (GetParam().refusal == nullptr) {
        EXPECT_EQ(error, L"") << std::string(error.begin(), error.end());
    } else {
        EXPECT_NE(error.find(GetParam().refusal), std::wstring::npos) << std::string(error.begin(), error.end());
    }
}

// The length limit counts the ending: 251 letters and .exe make 255 and pass, 252 make 256 and
// fail. Force lifts only the demand for .exe, as with MyAgent.com; forbidden characters, a
// trailing dot or blank, folder names and device names are refused all the same. A device is
// recognised by what stands before the first dot, without trailing blanks and in any case, so "aux
// .exe" and prn.txt.exe are refused. The whole part must match, which lets COM10.exe and
// console.exe through.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExeNameTable,
    ::testing::Values(ExeNameRow{"Plain", L"MyAgent.exe", false, nullptr},
                      ExeNameRow{"UpperCaseEnding", L"MYAGENT.EXE", false, nullptr},
                      ExeNameRow{"DotsInside", L"my.agent.exe", false, nullptr},
                      ExeNameRow{"Longest", std::wstring(251, L'a') + L".exe", false, nullptr},
                      ExeNameRow{"TooLong", std::wstring(252, L'a') + L".exe", false, L"longer than 255"},
                      ExeNameRow{"Empty", L"", false, L"must not be empty"},
                      ExeNameRow{"Folder", L"C:\\a.exe", false, L"no plain file name"},
                      ExeNameRow{"Slash", L"x/a.exe", false, L"no plain file name"},
                      ExeNameRow{"NoExe", L"MyAgent", false, L"does not end in .exe"},
                      ExeNameRow{"OnlyTheEnding", L".exe", false, L"does not end in .exe"},
                      ExeNameRow{"OtherEndingForced", L"MyAgent.com", true, nullptr},
                      ExeNameRow{"Bar", L"a|b.exe", false, L"holds |, which Windows forbids"},
                      ExeNameRow{"Star", L"a*.exe", false, L"holds *"},
                      ExeNameRow{"Question", L"a?.exe", false, L"holds ?"},
                      ExeNameRow{"Colon", L"a:b.exe", false, L"holds :"},
                      ExeNameRow{"Quote", L"a\"b.exe", false, L"holds \""},
                      ExeNameRow{"Angle", L"a<b.exe", true, L"holds <"},
                      ExeNameRow{"TrailingBlank", L"app.exe ", true, L"ends in a dot or a blank"},
                      ExeNameRow{"TrailingDot", L"app.exe.", true, L"ends in a dot or a blank"},
                      ExeNameRow{"Dot", L".", true, L"is a folder"},
                      ExeNameRow{"DotDot", L"..", true, L"is a folder"},
                      ExeNameRow{"Tab", L"a\tb.exe", false, L"control character (<U+0009>)"},
                      ExeNameRow{"LineFeed", L"a\nwritten x.exe", false, L"control character (<U+000A>)"},
                      ExeNameRow{"C1", L"a\x0085.exe", false, L"control character (<U+0085>)"},
                      ExeNameRow{"Device", L"CON.exe", false, L"device name CON"},
                      ExeNameRow{"DeviceAnyCase", L"nul.exe", false, L"device name NUL"},
                      ExeNameRow{"DeviceWithBlanks", L"aux .exe", false, L"device name AUX"},
                      ExeNameRow{"DeviceTwoExtensions", L"prn.txt.exe", false, L"device name PRN"},
                      ExeNameRow{"NumberedDevice", L"com1.exe", false, L"device name COM1"},
                      ExeNameRow{"SuperscriptDevice", L"LPT\x00B9.exe", false, L"device name LPT"},
                      ExeNameRow{"ConsoleDevice", L"CONOUT$.exe", false, L"device name CONOUT$"},
                      ExeNameRow{"DeviceForced", L"CON.com", true, L"device name CON"},
                      ExeNameRow{"NoDevice", L"COM10.exe", false, nullptr},
                      ExeNameRow{"DeviceAsPrefix", L"console.exe", false, nullptr}),
    vyrtest::CaseName());

TEST(Meaning, ComesFromTheFieldsChoicesWhateverTheKey) {
    // Meaning gets only a field name and a number, no key, and the name is matched in any case, as
    // the next check shows.
    EXPECT_EQ(Meaning(L"CrashDumpEnabled", 7), L"automatic");
    EXPECT_EQ(Meaning(L"crashdumpenabled", 2), L"kernel");
    // A number outside the choices is "unknown", whereas DumpCount further down gives an empty
    // text because its numbers have no names at all. Callers can tell the two apart.
    EXPECT_EQ(Meaning(L"CrashDumpEnabled", 5), L"unknown");
    EXPECT_EQ(Meaning(L"DumpType", 0), L"custom");
    // For the flags field the meaning is the text that DumpFlagNames gives for the same number.
    EXPECT_EQ(Meaning(L"CustomDumpFlags", 0), L"MiniDumpNormal");
    EXPECT_EQ(Meaning(L"DumpCount", 2), L"");
    EXPECT_EQ(AllowedChoices(FieldOf(MemoryKey(), L"CrashDumpEnabled")), L"0 none, 1 complete, 2 kernel, 3 small, 7 automatic");
}

} // namespace
