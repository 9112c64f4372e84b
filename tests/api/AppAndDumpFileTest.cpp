// The operations for one application's dumps, for stopping local dumps, and
// for the kernel dump's file, as a caller sees them: result, last error,
// values read back, and the trace record of each refusal in the log file.
#include "tests/support/CaseName.h"
#include "tests/support/Files.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/Isolation.h"
#include "tests/support/SetterFixture.h"

#include <string>
#include <vector>

namespace {

using vyrtest::RegValue;
using vyrtest::ValueMap;

// The subkey that AppConfig's operations use for the name app.exe: the executable's name directly
// below LocalDumps.
const std::wstring kAppKey = std::wstring(vyrtest::kLocalDumps) + L"\\app.exe";

// Every test traces to a log file in its work folder; the module trace
// reads its settings at the first failure of the process.
class NewOperations : public vyrtest::SetterTest {
protected:
    // The trace settings come last, before the test body makes its first call into the product. In
    // a shared process, settings read at an earlier test's failure would still be in force, and
    // the records would miss this test's log.
    void SetUp() override {
        vyrtest::RunInAProcessOfItsOwn();
        // RunInAProcessOfItsOwn can leave the test marked as skipped in this process; the registry
        // fixture and the trace must then not be set up.
        if (IsSkipped()) return;
        SetterTest::SetUp();
        TraceErrorsToWorkFolder();
    }
    // Lifts the restriction some tests put on LocalDumps itself, even when a test ended early. A
    // test that restricts a subkey lifts that itself. Derived fixtures with more to clean up call
    // this one last.
    void TearDown() override { vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps); }
    static std::string Log() { return WorkLog(); }
};

// Builds a complete record: zeroed first, then given its own size, without which Set refuses it.
// Callers here keep the name and folder strings alive until the operation has returned.
VyrDumps::UserApps::AppConfig App(const wchar_t* name, const wchar_t* folder, unsigned long count, unsigned long type,
                                  unsigned long flags) {
    VyrDumps::UserApps::AppConfig config{};
    config.Size = sizeof config;
    config.ExeName = name;
    config.DumpFolder = folder;
    config.DumpCount = count;
    config.DumpType = type;
    config.CustomDumpFlags = flags;
    return config;
}

struct AppCase {
    const char* name;
    VyrDumps::UserApps::AppConfig config;
    // Holds just the values a case checks; a value that the call should leave alone is expected
    // with what the test seeded.
    ValueMap expected;
};

class AppSet : public NewOperations, public ::testing::WithParamInterface<AppCase> {};

// The seeded values differ from those the cases write, so written, removed and untouched values
// can be told apart. DumpType is not seeded, so what is read there afterwards can only come from
// the call.
TEST_P(AppSet, WritesTheApplicationsSubkey) {
    Seed(kAppKey, {{L"DumpFolder", RegValue::String(L"old-folder")},
                   {L"DumpCount", RegValue::Dword(7)},
                   {L"CustomDumpFlags", RegValue::Dword(0x21)}});
    // The parent's own DumpCount must survive and no DumpType may appear beside it: one
    // application's settings do not spill into the global ones. The 3 differs from every count in
    // the cases and from the subkey's seeded 7.
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    SetLastError(1234);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(GetParam().config), 0u);
    ExpectValues(kAppKey, GetParam().expected);
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}, {L"DumpType", RegValue::Absent()}});
    EXPECT_EQ(Log(), "");
}

// Zero means removal for the count and the flags, but is an ordinary type: the first case stores
// DumpType 0, the second removes the seeded 7 and 0x21. An empty folder is stored as an empty
// string, while a null one leaves old-folder in place. Type and flags have no upper limit, as
// 0xFFFFFFFF is stored for both.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppSet,
    ::testing::Values(
        AppCase{"EveryValue", App(L"app.exe", L"D:\\dumps", 5, 0, 0x1826),
                {{L"DumpFolder", RegValue::String(L"D:\\dumps")},
                 {L"DumpCount", RegValue::Dword(5)},
                 {L"DumpType", RegValue::Dword(0)},
                 {L"CustomDumpFlags", RegValue::Dword(0x1826)}}},
        AppCase{"ZerosRemoveCountAndFlags", App(L"app.exe", L"", 0, 2, 0),
                {{L"DumpFolder", RegValue::String(L"")},
                 {L"DumpCount", RegValue::Absent()},
                 {L"DumpType", RegValue::Dword(2)},
                 {L"CustomDumpFlags", RegValue::Absent()}}},
        AppCase{"NullFolderIsLeftAlone", App(L"app.exe", nullptr, 1, 1, 0),
                {{L"DumpFolder", RegValue::String(L"old-folder")},
                 {L"DumpCount", RegValue::Dword(1)},
                 {L"DumpType", RegValue::Dword(1)},
                 {L"CustomDumpFlags", RegValue::Absent()}}},
        AppCase{"TypeWrittenUnchanged", App(L"app.exe", nullptr, 1, 0xFFFFFFFF, 0xFFFFFFFF),
                {{L"DumpType", RegValue::Dword(0xFFFFFFFF)}, {L"CustomDumpFlags", RegValue::Dword(0xFFFFFFFF)}}}),
    vyrtest::CaseName());

// Names that no executable can have, each with the rule its record names.
struct NameCase {
    const char* name;
    std::wstring exeName;
    // The text a record shows after the field's name; empty for a name that is accepted.
    std::string rule;
};

// A name of exactly n characters, extension included: Chars(256) is 252 letters and .exe. Needs n
// of at least 4, since the unsigned n - 4 would wrap round below that.
std::wstring Chars(size_t n) { return std::wstring(n - 4, L'a') + L".exe"; }

// Used for both Set and Remove, which must name the same rule. Where a name breaks several rules,
// the text also fixes which one is reported: the forged line holds a reserved > as well, yet
// counts as a control character. The literal with \x01 is split in two because the a of app is a
// hexadecimal digit and would otherwise join the escape.
const std::vector<NameCase> kBadNames{
    {"Backslash", L"dir\\app.exe", "NOT A FILE NAME"},
    {"Slash", L"dir/app.exe", "NOT A FILE NAME"},
    {"ParentFolder", L"..\\app.exe", "NOT A FILE NAME"},
    {"LongerThan255", Chars(256), "TOO LONG"},
    {"LongerThan260", Chars(261), "TOO LONG"},
    {"CarriageReturnLineFeed", L"app\r\nE> [Forged] line.exe", "CONTROL CHARACTER"},
    {"Tab", L"app\t.exe", "CONTROL CHARACTER"},
    {"FirstControlCharacter", L"\x01" L"app.exe", "CONTROL CHARACTER"},
    {"LastC0ControlCharacter", L"app\x1F.exe", "CONTROL CHARACTER"},
    {"Delete", L"app\x7F.exe", "CONTROL CHARACTER"},
    {"C1ControlCharacter", L"app\x85.exe", "CONTROL CHARACTER"},
    {"Colon", L"app.exe:stream", "RESERVED CHARACTER"},
    {"Asterisk", L"*.exe", "RESERVED CHARACTER"},
    {"QuestionMark", L"app?.exe", "RESERVED CHARACTER"},
    {"DoubleQuote", L"\"app.exe\"", "RESERVED CHARACTER"},
    {"LessThan", L"app<.exe", "RESERVED CHARACTER"},
    {"GreaterThan", L"app>.exe", "RESERVED CHARACTER"},
    {"Bar", L"app|.exe", "RESERVED CHARACTER"},
    {"TrailingDot", L"app.exe.", "TRAILING DOT OR BLANK"},
    {"OnlyDots", L"..", "TRAILING DOT OR BLANK"},
    {"TrailingBlank", L"app.exe ", "TRAILING DOT OR BLANK"},
    {"Con", L"CON", "DEVICE NAME"},
    {"ConWithAnExtension", L"con.exe", "DEVICE NAME"},
    {"NulWithTwoExtensions", L"Nul.tar.gz", "DEVICE NAME"},
    {"AuxBlankBeforeTheExtension", L"AUX .exe", "DEVICE NAME"},
    {"Prn", L"prn.exe", "DEVICE NAME"},
    {"Com1", L"COM1.exe", "DEVICE NAME"},
    {"Com9", L"com9", "DEVICE NAME"},
    {"ComSuperscriptOne", L"COM\x00B9.exe", "DEVICE NAME"},
    {"Lpt1", L"LPT1.dll", "DEVICE NAME"},
    {"Lpt9", L"lpt9.exe", "DEVICE NAME"},
    {"LptSuperscriptThree", L"lpt\x00B3", "DEVICE NAME"},
    {"ConsoleInput", L"CONIN$", "DEVICE NAME"},
    {"ConsoleOutput", L"conout$.exe", "DEVICE NAME"},
};

// Names an executable can have, near each rule.
const std::vector<NameCase> kGoodNames{
    {"Plain", L"app.exe", ""},
    {"Blanks", L"my app.exe", ""},
    {"LeadingDot", L".app", ""},
    {"DotsInside", L"app.v2.exe", ""},
    {"NoExtension", L"app", ""},
    {"DeviceNameLonger", L"CONSOLE.exe", ""},
    {"DeviceNumberTen", L"COM10.exe", ""},
    {"ComZeroOnlyAfterTheDot", L"app.com0", ""},
    {"DeviceNameAsExtension", L"app.con", ""},
    {"DevicePrefixWithoutNumber", L"LPT.exe", ""},
    {"Cyrillic", L"\x043F\x0440\x0438\x043B\x043E\x0436\x0435\x043D\x0438\x0435.exe", ""},
    {"Longest", Chars(255), ""},
};

struct RefusalCase {
    const char* name;
    // The text (null) stands for a null pointer, which a std::wstring cannot hold; the test turns
    // it back into one.
    std::wstring exeName;
    unsigned long size;   // 0: the record's own
    std::string record;
};

// The size cases carry a valid name, so that only the size can be the cause of the refusal. The
// name cases use the record's own size for the same reason.
std::vector<RefusalCase> SetRefusals() {
    std::vector<RefusalCase> cases{{"NullName", L"(null)", 0, "Config.ExeName: NULL or EMPTY"},
                                   {"EmptyName", L"", 0, "Config.ExeName: NULL or EMPTY"},
                                   {"SizeZero", L"app.exe", 1, "Config.Size: 1 UNKNOWN"},
                                   {"SizeOfAnOlderRecord", L"app.exe", 32, "Config.Size: 32 UNKNOWN"},
                                   {"SizeOfALaterRecord", L"app.exe", 48, "Config.Size: 48 UNKNOWN"}};
    // Set reports the name as a member of its record, Config.ExeName, whereas Remove reports a
    // plain ExeName. The case therefore keeps just the rule, and each side adds its own prefix.
    for (const NameCase& c : kBadNames) cases.push_back({c.name, c.exeName, 0, "Config.ExeName: " + c.rule});
    return cases;
}

class AppRefusal : public NewOperations, public ::testing::WithParamInterface<RefusalCase> {};

// As the specified setters refuse a record: 87, and the caller's last error
// as it was.
TEST_P(AppRefusal, Is87WithARecordAndTouchesNothing) {
    const RefusalCase& c = GetParam();
    const bool nullName = c.exeName == L"(null)";
    // The pointer refers to the parameter's own string, which outlives the call.
    auto config = App(nullName ? nullptr : c.exeName.c_str(), L"D:\\dumps", 1, 1, 0);
    if (c.size != 0) config.Size = c.size;
    // A marker that must come back unchanged. Refusals of the caller's input leave the last error
    // alone, while registry failures set it to the code they return.
    SetLastError(0x1234);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(config), 87u);
    EXPECT_EQ(GetLastError(), 0x1234u) << "the caller's last error";
    // LocalDumps was not seeded, so finding it here would mean that a key was created before the
    // record had been checked.
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps)) << "nothing created";
    // Compares the whole log, so a second record for the same refusal would fail the test as well.
    EXPECT_EQ(Log(), "E> [VyrDumps::UserApps::AppConfig::Set] " + c.record + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, AppRefusal, ::testing::ValuesIn(SetRefusals()), vyrtest::CaseName());

// A key of the refused name stands under LocalDumps (the registry takes any
// name without a backslash): Remove leaves it and everything else alone.
class RemoveRefusal : public NewOperations, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RemoveRefusal, Is87WithARecordAndDeletesNothing) {
    const NameCase& c = GetParam();
    // Not under a name that holds a folder separator, is too long for a key,
    // or that the registry reads as a path of its own ("..").
    const bool plantable = c.exeName.find(L'\\') == std::wstring::npos && c.exeName.size() <= 255 &&
                           c.exeName.find_first_not_of(L'.') != std::wstring::npos;
    // Built for every name but used only for a plantable one. dir/app.exe is planted, since a
    // slash is an ordinary character in a key name; dir\app.exe, the names of 256 and 261
    // characters, and the two dots are not.
    const std::wstring planted = std::wstring(vyrtest::kLocalDumps) + L"\\" + c.exeName;
    if (plantable) Seed(planted, {{L"DumpType", RegValue::Dword(1)}});
    Seed(kAppKey, {{L"DumpType", RegValue::Dword(2)}});
    SetLastError(0x1234);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(c.exeName.c_str()), 87u);
    EXPECT_EQ(GetLastError(), 0x1234u) << "the caller's last error";
    // Catches a call that reports the refusal and deletes all the same: the key of the refused
    // name must still hold 1, and its neighbour app.exe must still hold 2.
    if (plantable) {
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, planted, L"DumpType"), RegValue::Dword(1));
    }
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kAppKey, L"DumpType"), RegValue::Dword(2));
    EXPECT_EQ(Log(), "E> [VyrDumps::UserApps::AppConfig::Remove] ExeName: " + c.rule + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveRefusal, ::testing::ValuesIn(kBadNames), vyrtest::CaseName());

class GoodName : public NewOperations, public ::testing::WithParamInterface<NameCase> {};

// A round trip under exactly the given name. The null folder and the zeros leave DumpType as the
// only value written. Removing a count and flags that were never there must not count as a
// failure, so the result is 0 and the log stays empty.
TEST_P(GoodName, IsSetAndRemoved) {
    const std::wstring key = std::wstring(vyrtest::kLocalDumps) + L"\\" + GetParam().exeName;
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(App(GetParam().exeName.c_str(), nullptr, 0, 1, 0)), 0u);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, key, L"DumpType"), RegValue::Dword(1));
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(GetParam().exeName.c_str()), 0u);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, key));
    EXPECT_EQ(Log(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodName, ::testing::ValuesIn(kGoodNames), vyrtest::CaseName());

// The name reaches no record whole: its CR LF once ended the record of the
// failed key open and began a forged one.
TEST_F(NewOperations, ALineBreakInTheNameForgesNoRecord) {
    const std::wstring name = L"x.exe\r\nE> [VyrDumps::UserApps::AppConfig::Set] forged";
    const std::wstring key = std::wstring(vyrtest::kLocalDumps) + L"\\" + name;
    // Restricts the very key this name would lead to. If the name got past the check, the open
    // would fail with 5 and trace the name; 87 shows that it was refused before the registry was
    // reached.
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, key));
    const unsigned long result = VyrDumps::UserApps::AppConfig::Set(App(name.c_str(), L"D:\\dumps", 1, 1, 0));
    // Lifted before the checks, because TearDown lifts the restriction on LocalDumps but not on a
    // key below it.
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, key);
    EXPECT_EQ(result, 87u);
    EXPECT_EQ(Log(), "E> [VyrDumps::UserApps::AppConfig::Set] Config.ExeName: CONTROL CHARACTER\r\n");
}

// A file name, like a registry key's name, has at most 255 characters.
TEST_F(NewOperations, ANameOf255CharactersIsTaken) {
    // The last length accepted; one more, Chars(256) among the bad names, is refused as too long.
    const std::wstring name = Chars(255);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(App(name.c_str(), nullptr, 0, 1, 0)), 0u);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, std::wstring(vyrtest::kLocalDumps) + L"\\" + name, L"DumpType"),
              RegValue::Dword(1));
}

// The key is opened with the right to read a link's value too.
TEST_F(NewOperations, AppSetWithoutAccessIs5AndTraced) {
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, kAppKey));
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(App(L"app.exe", L"D:\\dumps", 1, 1, 0)), 5u);
    // Unlike a refused record, a registry failure does change the caller's last error, to the same
    // code as the result.
    EXPECT_EQ(GetLastError(), 5u);
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, kAppKey);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kAppKey, L"DumpType"), RegValue::Absent());
    // The rights 0x103 combine KEY_QUERY_VALUE (0x1), KEY_SET_VALUE (0x2) and KEY_WOW64_64KEY
    // (0x100). A change to the rights that Set asks for changes this text too.
    EXPECT_EQ(Log(), "E> [Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: \"SOFTWARE\\Microsoft\\Windows\\Windows "
                     "Error Reporting\\LocalDumps\\app.exe\", AccessRights: 0x00000103), 0x00000005\r\n");
}

// A write that fails: what came before it stands, what comes after keeps its
// old value, and the result is the code.
LSTATUS g_failCode = 0;
// Names the value whose write or removal is to fail. Choosing by name rather than by call count
// lets the calls before it go through to the registry.
std::wstring g_failValue;
// The real functions, which the replacements below call for every other value. They are null until
// the fixture's SetUp has fetched them, so the product must not be called before that.
decltype(&RegSetValueExW) g_realSet = nullptr;
decltype(&RegDeleteValueW) g_realDelete = nullptr;

// Has the exact signature of RegSetValueExW, since the product calls it through its import table.
// For the chosen value it returns the code without touching the registry, so the old data stays;
// other calls pass on with their arguments unchanged.
LSTATUS WINAPI FailingSet(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (name != nullptr && g_failValue == name) return g_failCode;
    return g_realSet(key, name, reserved, type, data, size);
}
LSTATUS WINAPI FailingDelete(HKEY key, LPCWSTR name) {
    // A null name, which means the key's default value, must not be compared as a string.
    if (name != nullptr && g_failValue == name) return g_failCode;
    return g_realDelete(key, name);
}

// The patches are members, so they stand from the fixture's construction until its destruction,
// and FailAt decides within a test which call fails. They are aimed at the product module's
// imports from advapi32.dll.
class Faults : public NewOperations {
protected:
    void SetUp() override {
        NewOperations::SetUp();
        // Without the patch the real function would run and a fault test would see an ordinary
        // success, so a failed installation ends the test here.
        ASSERT_TRUE(set_.Installed());
        ASSERT_TRUE(delete_.Installed());
        g_realSet = set_.Original<decltype(&RegSetValueExW)>();
        g_realDelete = delete_.Original<decltype(&RegDeleteValueW)>();
    }
    // Both replacements consult the same name and code, so this makes setting as well as deleting
    // the value fail.
    static void FailAt(const wchar_t* value, LSTATUS code) {
        g_failValue = value;
        g_failCode = code;
    }
    vyrtest::ImportPatch set_{vyrtest::ProductModule(), "advapi32.dll", "RegSetValueExW",
                              reinterpret_cast<const void*>(&FailingSet)};
    vyrtest::ImportPatch delete_{vyrtest::ProductModule(), "advapi32.dll", "RegDeleteValueW",
                                 reinterpret_cast<const void*>(&FailingDelete)};
};

// The values read back show the order of writing: folder and count are new, while type and flags
// keep the seeded 9 because the call stops at the first failure. The result 1816 is
// ERROR_NOT_ENOUGH_QUOTA, which the record shows as 0x718.
TEST_F(Faults, AFailedWriteEndsTheCallWithItsCode) {
    Seed(kAppKey, {{L"DumpType", RegValue::Dword(9)}, {L"CustomDumpFlags", RegValue::Dword(9)}});
    FailAt(L"DumpType", ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(App(L"app.exe", L"D:\\new", 4, 0, 0x2)), 1816u);
    EXPECT_EQ(GetLastError(), 1816u);
    ExpectValues(kAppKey, {{L"DumpFolder", RegValue::String(L"D:\\new")},
                           {L"DumpCount", RegValue::Dword(4)},
                           {L"DumpType", RegValue::Dword(9)},
                           {L"CustomDumpFlags", RegValue::Dword(9)}});
    EXPECT_EQ(Log(), "E> [Registry::Record::SetValue] RegSetValueEx(), 0x00000718\r\n");
}

// Removing a value that is there but cannot go is a failure, not a removal.
TEST_F(Faults, AFailedRemovalIsAFailure) {
    Seed(kAppKey, {{L"CustomDumpFlags", RegValue::Dword(9)}});
    // Flags of 0 ask for a removal, so the failure comes from the delete replacement. A missing
    // value (2) would let the call succeed; any other code, such as this 5, must reach the caller.
    FailAt(L"CustomDumpFlags", ERROR_ACCESS_DENIED);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(App(L"app.exe", nullptr, 1, 1, 0)), 5u);
    ExpectValues(kAppKey, {{L"CustomDumpFlags", RegValue::Dword(9)}});
    EXPECT_EQ(Log(), "E> [Registry::Record::DeleteValue] RegDeleteValue(), 0x00000005\r\n");
}

TEST_F(Faults, TheDumpFilesFailedWriteEndsTheCall) {
    // DumpFileSize comes after the path and before IgnorePagefileSize, so a failure here must
    // leave the path written and the later value absent.
    FailAt(L"DumpFileSize", ERROR_NOT_ENOUGH_QUOTA);
    VyrDumps::Memory::DumpFileConfig config{sizeof config, L"D:\\dedicated.sys", 4096, 1, 1};
    EXPECT_EQ(VyrDumps::Memory::DumpFileConfig::Set(config), 1816u);
    ExpectValues(vyrtest::kCrashControl, {{L"DedicatedDumpFile", RegValue::String(L"D:\\dedicated.sys", REG_SZ)},
                                          {L"DumpFileSize", RegValue::Absent()},
                                          {L"IgnorePagefileSize", RegValue::Absent()}});
}

// --- removal of one application, and stopping local dumps ---

struct RemoveCase {
    const char* name;
    // Whether LocalDumps exists, which the test arranges by seeding another application below it.
    // It must be true whenever app is, since seeding app.exe creates the parent as well and the
    // check on the parent would then fail.
    bool localDumps;
    bool app;
    unsigned long result;
};

class AppRemove : public NewOperations, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(AppRemove, RemovesOnlyThatApplication) {
    const RemoveCase& c = GetParam();
    const std::wstring other = std::wstring(vyrtest::kLocalDumps) + L"\\other.exe";
    if (c.localDumps) Seed(other, {{L"DumpType", RegValue::Dword(2)}});
    if (c.app) Seed(kAppKey, {{L"DumpType", RegValue::Dword(1)}, {L"DumpCount", RegValue::Dword(1)}});
    // A key that has subkeys cannot be deleted in a single step, so this one shows that Remove
    // takes the whole tree below the name.
    if (c.app) Seed(kAppKey + L"\\nested", {{L"x", RegValue::Dword(1)}});
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(L"app.exe"), c.result);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kAppKey));
    // Holds in both directions: removing one application keeps LocalDumps, and looking for one
    // without LocalDumps does not create it.
    EXPECT_EQ(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps), c.localDumps) << "the parent stays as it was";
    if (c.localDumps) {
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, other, L"DumpType"), RegValue::Dword(2));
    }
    EXPECT_EQ(Log(), "") << "an absent application is an answer, not a fault";
}

// A missing subkey and a missing parent give the same answer, 2 (ERROR_FILE_NOT_FOUND).
INSTANTIATE_TEST_SUITE_P(Cases, AppRemove,
                         ::testing::Values(RemoveCase{"Present", true, true, 0},
                                           RemoveCase{"AbsentUnderLocalDumps", true, false, 2},
                                           RemoveCase{"WithoutLocalDumps", false, false, 2}),
                         vyrtest::CaseName());

// A registry link in the application's subkey, or below it, to a tree
// outside LocalDumps: refused with 681 (ERROR_STOPPED_ON_SYMLINK) and a
// record; the target, the link and the subkey stay.
struct LinkCase {
    const char* name;
    const wchar_t* exeName;
    std::wstring linkBelow;   // under LocalDumps
    // The link's place as the record shows it, starting at the application's name rather than at
    // the root key.
    std::string linkShown;
};

class RemoveLink : public NewOperations, public ::testing::WithParamInterface<LinkCase> {
protected:
    // The link goes before its target, so that it is never left pointing at a deleted tree, and
    // both go before the shared clean-up.
    void TearDown() override {
        vyrtest::DeleteLink(HKEY_LOCAL_MACHINE, Link());
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTarget);
        NewOperations::TearDown();
    }
    std::wstring Link() const { return std::wstring(vyrtest::kLocalDumps) + L"\\" + GetParam().linkBelow; }
    static constexpr wchar_t kTarget[] = L"SOFTWARE\\Outside\\Target";
};

TEST_P(RemoveLink, IsRefusedAndDeletesNothing) {
    const LinkCase& c = GetParam();
    Seed(kTarget, {{L"Kept", RegValue::Dword(1)}});
    // A deletion that followed the link would have to empty the target first, so this child would
    // be among the first keys to go.
    Seed(std::wstring(kTarget) + L"\\Child", {{L"Kept", RegValue::Dword(2)}});
    Seed(kAppKey, {{L"DumpType", RegValue::Dword(2)}});
    // Listed before the links below the application's subkey.
    Seed(kAppKey + L"\\a", {{L"Kept", RegValue::Dword(3)}});
    // A registry link stores its target as a native path, not as a root handle with a subkey, so
    // the path has to be converted first.
    const std::wstring target = vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, kTarget);
    ASSERT_FALSE(target.empty());
    ASSERT_TRUE(vyrtest::CreateLink(HKEY_LOCAL_MACHINE, Link(), target));
    // Proves that the link works. If it led nowhere, the target would survive any deletion and the
    // checks below would pass without meaning.
    ASSERT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, Link(), L"Kept"), RegValue::Dword(1)) << "the link is followed";

    // Cleared so that the 681 read below can only come from the call.
    SetLastError(0);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(c.exeName), 681u);
    EXPECT_EQ(GetLastError(), 681u);
    ExpectValues(kTarget, {{L"Kept", RegValue::Dword(1)}});
    ExpectValues(std::wstring(kTarget) + L"\\Child", {{L"Kept", RegValue::Dword(2)}});
    EXPECT_TRUE(vyrtest::LinkExists(HKEY_LOCAL_MACHINE, Link()));
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kAppKey, L"DumpType"), RegValue::Dword(2));
    // The sibling a is listed before the link, so a deletion that checked each key just before
    // deleting it would already have removed it. That it stands shows that the whole tree is
    // checked before the first key goes.
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kAppKey + L"\\a", L"Kept"), RegValue::Dword(3));
    EXPECT_EQ(Log(), "E> [Registry::Key::DeleteSubKeyTree] Link (SubKeyName: \"" + c.linkShown + "\"), 0x000002A9\r\n");
}

// The link stands at the application's name itself, directly below it, and two levels below it, so
// the check has to look at every level and not just at the first.
INSTANTIATE_TEST_SUITE_P(Cases, RemoveLink,
                         ::testing::Values(LinkCase{"AtTheName", L"link.exe", L"link.exe", "link.exe"},
                                           LinkCase{"BelowTheName", L"app.exe", L"app.exe\\z", "app.exe\\z"},
                                           LinkCase{"Deeper", L"app.exe", L"app.exe\\m\\z", "app.exe\\m\\z"}),
                         vyrtest::CaseName());

// The key an operation writes is a registry link to a tree outside: refused
// with 681 like Remove's and a record, nothing written through it; the link
// and its target stay.
struct WriteLinkCase {
    const char* name;
    std::wstring link;
    // A function without arguments, so that operations taking different records, or none, can
    // share one test.
    unsigned long (*operation)();
    std::string record;
};

class WriteThroughLink : public NewOperations, public ::testing::WithParamInterface<WriteLinkCase> {
protected:
    // As in RemoveLink, the link goes before the tree it points to.
    void TearDown() override {
        vyrtest::DeleteLink(HKEY_LOCAL_MACHINE, GetParam().link);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTarget);
        NewOperations::TearDown();
    }
    static constexpr wchar_t kTarget[] = L"SOFTWARE\\Outside\\Target";
};

TEST_P(WriteThroughLink, IsRefusedAndWritesNothing) {
    const WriteLinkCase& c = GetParam();
    // Covers every value that the three operations write or delete, with contents that differ from
    // what they pass. Any write or removal that went through the link would therefore show in the
    // comparison.
    const ValueMap kept{{L"DumpFolder", RegValue::String(L"kept")},
                        {L"DumpCount", RegValue::Dword(4)},
                        {L"DumpType", RegValue::Dword(1)},
                        {L"CustomDumpFlags", RegValue::Dword(2)},
                        {L"DedicatedDumpFile", RegValue::String(L"kept.sys", REG_SZ)},
                        {L"DumpFileSize", RegValue::Dword(9)},
                        {L"IgnorePagefileSize", RegValue::Dword(1)},
                        {L"FilterPages", RegValue::Dword(1)}};
    Seed(kTarget, kept);
    // Its parent stands, as on every machine.
    Seed(c.link.substr(0, c.link.rfind(L'\\')), {});
    const std::wstring target = vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, kTarget);
    ASSERT_FALSE(target.empty());
    // The link takes the place of the key that the operation opens, so that key itself is not
    // seeded, only its parent.
    ASSERT_TRUE(vyrtest::CreateLink(HKEY_LOCAL_MACHINE, c.link, target));
    ASSERT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, c.link, L"DumpCount"), RegValue::Dword(4)) << "the link is followed";

    SetLastError(0);
    EXPECT_EQ(c.operation(), 681u);
    EXPECT_EQ(GetLastError(), 681u);
    ExpectValues(kTarget, kept);
    EXPECT_TRUE(vyrtest::LinkExists(HKEY_LOCAL_MACHINE, c.link));
    EXPECT_EQ(Log(), c.record);
}

// The name must match the link path of the AppSet case. The zero count asks for a removal, so
// following the link would delete the target's DumpCount as well as replace its folder and type.
unsigned long SetLinkedApp() {
    return VyrDumps::UserApps::AppConfig::Set(App(L"link2.exe", L"D:\\written", 0, 2, 0));
}
unsigned long StopDumps() { return VyrDumps::UserApps::Dumps::Stop(); }
// The zeros ask for the removal of three values, so following the link would delete them from the
// target and replace its path.
unsigned long SetDumpFile() {
    const VyrDumps::Memory::DumpFileConfig config{sizeof(VyrDumps::Memory::DumpFileConfig), L"D:\\written.sys", 0, 0, 0};
    return VyrDumps::Memory::DumpFileConfig::Set(config);
}

// The records show how each operation reaches its key: both Set operations go through
// CreateSubKey, which creates a missing key, while Stop goes through OpenSubKey, since there is
// nothing to stop where LocalDumps does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteThroughLink,
    ::testing::Values(
        WriteLinkCase{"AppSet", std::wstring(vyrtest::kLocalDumps) + L"\\link2.exe", &SetLinkedApp,
                      "E> [Registry::Key::CreateSubKey] Link (KeyName: \"SOFTWARE\\Microsoft\\Windows\\Windows Error "
                      "Reporting\\LocalDumps\\link2.exe\"), 0x000002A9\r\n"},
        WriteLinkCase{"DumpsStop", vyrtest::kLocalDumps, &StopDumps,
                      "E> [Registry::Key::OpenSubKey] Link (KeyName: \"SOFTWARE\\Microsoft\\Windows\\Windows Error "
                      "Reporting\\LocalDumps\"), 0x000002A9\r\n"},
        WriteLinkCase{"DumpFileSet", vyrtest::kCrashControl, &SetDumpFile,
                      "E> [Registry::Key::CreateSubKey] Link (KeyName: "
                      "\"System\\CurrentControlSet\\Control\\CrashControl\"), 0x000002A9\r\n"}),
    vyrtest::CaseName());

// A link planted below the application's subkey after the whole tree was
// checked, before its levels are deleted: the deletion meets it on its own
// and refuses it; the link and its target stay.
std::wstring g_plantAt;
// PlantingEnum must keep the signature of RegEnumKeyExW, so the link's place, its target and the
// flag below reach it as globals.
std::wstring g_plantTarget;
bool g_planted = false;
decltype(&RegEnumKeyExW) g_realEnum = nullptr;

// Stands in for RegEnumKeyExW during one Remove and uses the check's own listing as the signal to
// plant the link. The moment matters: earlier, the check itself would find the link; later, the
// tree might already be gone.
LSTATUS WINAPI PlantingEnum(HKEY key, DWORD index, LPWSTR name, LPDWORD units, LPDWORD reserved, LPWSTR className,
                            LPDWORD classUnits, PFILETIME written) {
    const LSTATUS listed = g_realEnum(key, index, name, units, reserved, className, classUnits, written);
    // The check lists every level by index; the deletion takes the first
    // level again and again. The check's last answer at the top ends it.
    if (!g_planted && index == 1 && listed == ERROR_NO_MORE_ITEMS) {
        // With a as the only subkey of app.exe, the top level answers index 0 with a and index 1
        // with ERROR_NO_MORE_ITEMS. The empty a already ends at index 0, so index 1 can only mean
        // the top level. The flag, once true, keeps a later listing from planting again.
        g_planted = vyrtest::CreateLink(HKEY_LOCAL_MACHINE, g_plantAt, g_plantTarget);
    }
    // The answer from before the planting, so the check ends without learning of the new link.
    return listed;
}

TEST_F(NewOperations, RemoveRefusesALinkPlantedWhileTheTreeIsDeleted) {
    constexpr wchar_t kTarget[] = L"SOFTWARE\\Outside\\Planted";
    Seed(kTarget, {{L"Kept", RegValue::Dword(1)}});
    Seed(kAppKey, {{L"DumpType", RegValue::Dword(2)}});
    // Must stay the only subkey: with a second one, the top level's list would end at index 2 and
    // PlantingEnum would never plant the link.
    Seed(kAppKey + L"\\a", {{L"x", RegValue::Dword(3)}});
    g_plantAt = kAppKey + L"\\z";
    g_plantTarget = vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, kTarget);
    ASSERT_FALSE(g_plantTarget.empty());
    g_planted = false;
    {
        // The inner scope removes the patch before the checks and the clean-up, which then list
        // keys with the real function.
        vyrtest::ImportPatch patch(vyrtest::ProductModule(), "advapi32.dll", "RegEnumKeyExW",
                                   reinterpret_cast<const void*>(&PlantingEnum));
        ASSERT_TRUE(patch.Installed());
        // Must be fetched before Remove runs, since PlantingEnum calls it first on every listing.
        g_realEnum = patch.Original<decltype(&RegEnumKeyExW)>();
        SetLastError(0);
        EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(L"app.exe"), 681u);
        EXPECT_EQ(GetLastError(), 681u);
    }
    // Without this, a link that was never planted could go unnoticed. Nothing is checked about a,
    // because the deletion may have removed it before it met the link.
    EXPECT_TRUE(g_planted) << "planted after the check";
    EXPECT_TRUE(vyrtest::LinkExists(HKEY_LOCAL_MACHINE, g_plantAt));
    ExpectValues(kTarget, {{L"Kept", RegValue::Dword(1)}});
    EXPECT_EQ(Log(), "E> [Registry::Key::DeleteSubKeyTree] Link (SubKeyName: \"app.exe\\z\"), 0x000002A9\r\n");
    // This fixture's TearDown knows nothing of the link and its target, so the test deletes them
    // itself, the link first.
    vyrtest::DeleteLink(HKEY_LOCAL_MACHINE, g_plantAt);
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTarget);
}

TEST_F(NewOperations, RemoveRefusesANameThatIsNoFileName) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}});
    // Read as a relative path, this name leads from LocalDumps back to LocalDumps, so a deletion
    // that followed it would take the settings of all applications.
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(L"..\\LocalDumps"), 87u);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(nullptr), 87u);
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    // One record for each call, in the order of the calls; a null name is told apart from a
    // malformed one.
    EXPECT_EQ(Log(), "E> [VyrDumps::UserApps::AppConfig::Remove] ExeName: NOT A FILE NAME\r\n"
                     "E> [VyrDumps::UserApps::AppConfig::Remove] ExeName: NULL or EMPTY\r\n");
}

struct StopCase {
    const char* name;
    ValueMap global;
    bool app;
    // Equal to app in every case: the key stays only for the sake of an application below it,
    // whatever global values it held.
    bool keyStays;
};

class DumpsStop : public NewOperations, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DumpsStop, DeletesTheGlobalValuesAndTheKeyWhenNoApplicationIsLeft) {
    const StopCase& c = GetParam();
    // An empty map still creates the key, which gives the EmptyKey case a LocalDumps without
    // values.
    Seed(vyrtest::kLocalDumps, c.global);
    if (c.app) Seed(kAppKey, {{L"DumpType", RegValue::Dword(2)}});
    EXPECT_EQ(VyrDumps::UserApps::Dumps::Stop(), 0u);
    EXPECT_EQ(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps), c.keyStays);
    if (c.keyStays) {
        // Expects all four to be absent, also in the case that seeded DumpType alone: a global
        // value that was never there is no reason for Stop to fail.
        ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::Absent()},
                                            {L"DumpCount", RegValue::Absent()},
                                            {L"DumpType", RegValue::Absent()},
                                            {L"CustomDumpFlags", RegValue::Absent()}});
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kAppKey, L"DumpType"), RegValue::Dword(2));
    }
    EXPECT_EQ(Log(), "");
}

const ValueMap kGlobal{{L"DumpFolder", RegValue::String(L"D:\\dumps")},
                       {L"DumpCount", RegValue::Dword(10)},
                       {L"DumpType", RegValue::Dword(2)},
                       {L"CustomDumpFlags", RegValue::Dword(0x21)}};

// The first two cases end with the key gone, with or without values to delete first. The last two
// keep it for app.exe, whose own DumpType must still be 2.
INSTANTIATE_TEST_SUITE_P(Cases, DumpsStop,
                         ::testing::Values(StopCase{"GlobalValuesOnly", kGlobal, false, false},
                                           StopCase{"EmptyKey", {}, false, false},
                                           StopCase{"WithAnApplication", kGlobal, true, true},
                                           StopCase{"SomeValuesAndAnApplication", {{L"DumpType", RegValue::Dword(1)}}, true, true}),
                         vyrtest::CaseName());

// Success, unlike Remove's 2 for an absent application: the state asked for already holds. The
// call must not create the key either.
TEST_F(NewOperations, StopWithoutLocalDumpsIsDone) {
    EXPECT_EQ(VyrDumps::UserApps::Dumps::Stop(), 0u);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
}

TEST_F(NewOperations, StopWithoutAccessIs5AndChangesNothing) {
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    Seed(vyrtest::kLocalDumps, {});
    // The open asks for the right to write from the start, so the denial comes before any value
    // could be deleted.
    EXPECT_EQ(VyrDumps::UserApps::Dumps::Stop(), 5u);
    EXPECT_EQ(GetLastError(), 5u);
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    EXPECT_EQ(Log(), "E> [Registry::Key::OpenSubKey] RegOpenKeyEx(KeyName: \"SOFTWARE\\Microsoft\\Windows\\Windows Error "
                     "Reporting\\LocalDumps\", AccessRights: 0x00000103), 0x00000005\r\n");
}

// --- the kernel dump's file ---

struct DumpFileCase {
    const char* name;
    VyrDumps::Memory::DumpFileConfig config;
    ValueMap expected;
};

class DumpFileSet : public NewOperations, public ::testing::WithParamInterface<DumpFileCase> {};

// CrashDumpEnabled lies in the same key but is not part of this record, so it must keep its 1 in
// every case.
TEST_P(DumpFileSet, WritesOrRemovesEachValue) {
    Seed(vyrtest::kCrashControl, {{L"DedicatedDumpFile", RegValue::String(L"old", REG_SZ)},
                                  {L"DumpFileSize", RegValue::Dword(1)},
                                  {L"IgnorePagefileSize", RegValue::Dword(1)},
                                  {L"FilterPages", RegValue::Dword(1)},
                                  {L"CrashDumpEnabled", RegValue::Dword(1)}});
    EXPECT_EQ(VyrDumps::Memory::DumpFileConfig::Set(GetParam().config), 0u);
    ExpectValues(vyrtest::kCrashControl, GetParam().expected);
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(1)}});
    EXPECT_EQ(Log(), "");
}

// Goes first in the records below, which are filled by position; any other size is refused before
// the values are looked at.
constexpr unsigned long kDumpFileSize = sizeof(VyrDumps::Memory::DumpFileConfig);

// A null path removes the stored one here, whereas a null folder in AppConfig leaves it alone; an
// empty path removes it too. A zero removes each of the three numbers. The last case shows that
// the values are independent: the path goes while a size of 7 is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpFileSet,
    ::testing::Values(DumpFileCase{"EveryValue", {kDumpFileSize, L"D:\\dedicated.sys", 40960, 1, 1},
                                   {{L"DedicatedDumpFile", RegValue::String(L"D:\\dedicated.sys", REG_SZ)},
                                    {L"DumpFileSize", RegValue::Dword(40960)},
                                    {L"IgnorePagefileSize", RegValue::Dword(1)},
                                    {L"FilterPages", RegValue::Dword(1)}}},
                      DumpFileCase{"ZerosAndNullRemove", {kDumpFileSize, nullptr, 0, 0, 0},
                                   {{L"DedicatedDumpFile", RegValue::Absent()},
                                    {L"DumpFileSize", RegValue::Absent()},
                                    {L"IgnorePagefileSize", RegValue::Absent()},
                                    {L"FilterPages", RegValue::Absent()}}},
                      DumpFileCase{"EmptyPathRemoves", {kDumpFileSize, L"", 7, 0, 0},
                                   {{L"DedicatedDumpFile", RegValue::Absent()}, {L"DumpFileSize", RegValue::Dword(7)}}}),
    vyrtest::CaseName());

TEST_F(NewOperations, DumpFileOfAnUnknownSizeIs87AndTouchesNothing) {
    // The other members are valid, so the size of 24 alone causes the refusal.
    VyrDumps::Memory::DumpFileConfig config{24, L"D:\\x.sys", 1, 1, 1};
    SetLastError(0x1234);
    EXPECT_EQ(VyrDumps::Memory::DumpFileConfig::Set(config), 87u);
    EXPECT_EQ(GetLastError(), 0x1234u) << "the caller's last error";
    // CrashControl was not seeded, so its absence shows that the size was checked before the key
    // was opened for creation.
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl));
    EXPECT_EQ(Log(), "E> [VyrDumps::Memory::DumpFileConfig::Set] Config.Size: 24 UNKNOWN\r\n");
}

// Callers that bind at run time reach every operation through its plain name.
TEST_F(NewOperations, PlainNamesBindAtRunTime) {
    HMODULE module = vyrtest::ProductModule();
    // Converts through void (*)() because compilers may warn about a direct cast from
    // GetProcAddress's result to an unrelated function type. The colons are part of the exported
    // name, which is looked up as plain text.
    const auto bind = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(module, name)); };
    auto appSet = reinterpret_cast<VyrDumps::AppSetFn>(bind("VyrDumps::UserApps::AppConfig::Set"));
    auto appRemove = reinterpret_cast<VyrDumps::AppRemoveFn>(bind("VyrDumps::UserApps::AppConfig::Remove"));
    auto stop = reinterpret_cast<VyrDumps::DumpsStopFn>(bind("VyrDumps::UserApps::Dumps::Stop"));
    auto dumpFileSet = reinterpret_cast<VyrDumps::DumpFileSetFn>(bind("VyrDumps::Memory::DumpFileConfig::Set"));
    // GetProcAddress gives null for a name that is not exported; the test has to end here rather
    // than call through it.
    ASSERT_TRUE(appSet && appRemove && stop && dumpFileSet);

    EXPECT_EQ(appSet(App(L"bound.exe", L"D:\\b", 2, 1, 0)), 0u);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, std::wstring(vyrtest::kLocalDumps) + L"\\bound.exe", L"DumpCount"),
              RegValue::Dword(2));
    // The application goes before Stop is called, because Stop keeps LocalDumps while an
    // application is left and the key's absence is checked below.
    EXPECT_EQ(appRemove(L"bound.exe"), 0u);
    EXPECT_EQ(stop(), 0u);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    const VyrDumps::Memory::DumpFileConfig config{kDumpFileSize, L"D:\\d.sys", 5, 0, 0};
    EXPECT_EQ(dumpFileSet(config), 0u);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"DumpFileSize"), RegValue::Dword(5));
}

} // namespace
