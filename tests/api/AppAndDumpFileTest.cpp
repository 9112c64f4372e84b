// The operations for one application's dumps, for stopping local dumps, and
// for the kernel dump's file, as a caller sees them: result, last error,
// values read back, and the trace record of each refusal in the log file.
#include "CaseName.h"
#include "Files.h"
#include "ImportPatch.h"
#include "Isolation.h"
#include "SetterFixture.h"

#include <string>

namespace {

using vyrtest::RegValue;
using vyrtest::ValueMap;

const wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
const std::wstring kAppKey = std::wstring(vyrtest::kLocalDumps) + L"\\app.exe";

// Every test traces to a log file in its work folder; the module trace
// reads its settings at the first failure of the process.
class NewOperations : public vyrtest::SetterTest {
protected:
    void SetUp() override {
        SetterTest::SetUp();
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTraceKey);
        Seed(kTraceKey, {{L"EnableMask", RegValue::Dword(8)},
                         {L"ParamsMask", RegValue::Dword(0x0001)},
                         {L"TracePath", RegValue::String(vyrtest::WorkDirectory(), REG_SZ)}});
    }
    void TearDown() override { vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps); }
    static std::string Log() { return vyrtest::ReadBytes(vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log"); }
};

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
    ValueMap expected;
};

class AppSet : public NewOperations, public ::testing::WithParamInterface<AppCase> {};

TEST_P(AppSet, WritesTheApplicationsSubkey) {
    Seed(kAppKey, {{L"DumpFolder", RegValue::String(L"old-folder")},
                   {L"DumpCount", RegValue::Dword(7)},
                   {L"CustomDumpFlags", RegValue::Dword(0x21)}});
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    SetLastError(1234);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(GetParam().config), 0u);
    ExpectValues(kAppKey, GetParam().expected);
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}, {L"DumpType", RegValue::Absent()}});
    EXPECT_EQ(Log(), "");
}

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

struct RefusalCase {
    const char* name;
    std::wstring exeName;
    unsigned long size;   // 0: the record's own
    std::string record;
};

std::wstring Chars(size_t n) { return std::wstring(n - 4, L'a') + L".exe"; }

class AppRefusal : public NewOperations, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AppRefusal, Is87WithARecordAndTouchesNothing) {
    const RefusalCase& c = GetParam();
    const bool nullName = c.exeName == L"(null)";
    auto config = App(nullName ? nullptr : c.exeName.c_str(), L"D:\\dumps", 1, 1, 0);
    if (c.size != 0) config.Size = c.size;
    SetLastError(0);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(config), 87u);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps)) << "nothing created";
    EXPECT_EQ(Log(), "E> [VyrDumps::UserApps::AppConfig::Set] " + c.record + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppRefusal,
    ::testing::Values(RefusalCase{"NullName", L"(null)", 0, "Config.ExeName: NULL or EMPTY"},
                      RefusalCase{"EmptyName", L"", 0, "Config.ExeName: NULL or EMPTY"},
                      RefusalCase{"Backslash", L"dir\\app.exe", 0, "Config.ExeName: NOT A FILE NAME"},
                      RefusalCase{"Slash", L"dir/app.exe", 0, "Config.ExeName: NOT A FILE NAME"},
                      RefusalCase{"ParentFolder", L"..\\app.exe", 0, "Config.ExeName: NOT A FILE NAME"},
                      RefusalCase{"LongerThan255", Chars(256), 0, "Config.ExeName: TOO LONG"},
                      RefusalCase{"LongerThan260", Chars(261), 0, "Config.ExeName: TOO LONG"},
                      RefusalCase{"SizeZero", L"app.exe", 1, "Config.Size: 1 UNKNOWN"},
                      RefusalCase{"SizeOfAnOlderRecord", L"app.exe", 32, "Config.Size: 32 UNKNOWN"},
                      RefusalCase{"SizeOfALaterRecord", L"app.exe", 48, "Config.Size: 48 UNKNOWN"}),
    vyrtest::CaseName());

// A file name, like a registry key's name, has at most 255 characters.
TEST_F(NewOperations, ANameOf255CharactersIsTaken) {
    const std::wstring name = Chars(255);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(App(name.c_str(), nullptr, 0, 1, 0)), 0u);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, std::wstring(vyrtest::kLocalDumps) + L"\\" + name, L"DumpType"),
              RegValue::Dword(1));
}

TEST_F(NewOperations, AppSetWithoutAccessIs5AndTraced) {
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, kAppKey));
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(App(L"app.exe", L"D:\\dumps", 1, 1, 0)), 5u);
    EXPECT_EQ(GetLastError(), 5u);
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, kAppKey);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kAppKey, L"DumpType"), RegValue::Absent());
    EXPECT_EQ(Log(), "E> [Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: \"SOFTWARE\\Microsoft\\Windows\\Windows "
                     "Error Reporting\\LocalDumps\\app.exe\", AccessRights: 0x00000102), 0x00000005\r\n");
}

// A write that fails: what came before it stands, what comes after keeps its
// old value, and the result is the code.
LSTATUS g_failCode = 0;
std::wstring g_failValue;
decltype(&RegSetValueExW) g_realSet = nullptr;
decltype(&RegDeleteValueW) g_realDelete = nullptr;

LSTATUS WINAPI FailingSet(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (name != nullptr && g_failValue == name) return g_failCode;
    return g_realSet(key, name, reserved, type, data, size);
}
LSTATUS WINAPI FailingDelete(HKEY key, LPCWSTR name) {
    if (name != nullptr && g_failValue == name) return g_failCode;
    return g_realDelete(key, name);
}

class Faults : public NewOperations {
protected:
    void SetUp() override {
        NewOperations::SetUp();
        ASSERT_TRUE(set_.Installed());
        ASSERT_TRUE(delete_.Installed());
        g_realSet = set_.Original<decltype(&RegSetValueExW)>();
        g_realDelete = delete_.Original<decltype(&RegDeleteValueW)>();
    }
    static void FailAt(const wchar_t* value, LSTATUS code) {
        g_failValue = value;
        g_failCode = code;
    }
    vyrtest::ImportPatch set_{vyrtest::ProductModule(), "advapi32.dll", "RegSetValueExW",
                              reinterpret_cast<const void*>(&FailingSet)};
    vyrtest::ImportPatch delete_{vyrtest::ProductModule(), "advapi32.dll", "RegDeleteValueW",
                                 reinterpret_cast<const void*>(&FailingDelete)};
};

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
    FailAt(L"CustomDumpFlags", ERROR_ACCESS_DENIED);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Set(App(L"app.exe", nullptr, 1, 1, 0)), 5u);
    ExpectValues(kAppKey, {{L"CustomDumpFlags", RegValue::Dword(9)}});
    EXPECT_EQ(Log(), "E> [Registry::Record::DeleteValue] RegDeleteValue(), 0x00000005\r\n");
}

TEST_F(Faults, TheDumpFilesFailedWriteEndsTheCall) {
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
    if (c.app) Seed(kAppKey + L"\\nested", {{L"x", RegValue::Dword(1)}});
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(L"app.exe"), c.result);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, kAppKey));
    EXPECT_EQ(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps), c.localDumps) << "the parent stays as it was";
    if (c.localDumps) {
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, other, L"DumpType"), RegValue::Dword(2));
    }
    EXPECT_EQ(Log(), "") << "an absent application is an answer, not a fault";
}

INSTANTIATE_TEST_SUITE_P(Cases, AppRemove,
                         ::testing::Values(RemoveCase{"Present", true, true, 0},
                                           RemoveCase{"AbsentUnderLocalDumps", true, false, 2},
                                           RemoveCase{"WithoutLocalDumps", false, false, 2}),
                         vyrtest::CaseName());

TEST_F(NewOperations, RemoveRefusesANameThatIsNoFileName) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}});
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(L"..\\LocalDumps"), 87u);
    EXPECT_EQ(VyrDumps::UserApps::AppConfig::Remove(nullptr), 87u);
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    EXPECT_EQ(Log(), "E> [VyrDumps::UserApps::AppConfig::Remove] ExeName: NOT A FILE NAME\r\n"
                     "E> [VyrDumps::UserApps::AppConfig::Remove] ExeName: NULL or EMPTY\r\n");
}

struct StopCase {
    const char* name;
    ValueMap global;
    bool app;
    bool keyStays;
};

class DumpsStop : public NewOperations, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DumpsStop, DeletesTheGlobalValuesAndTheKeyWhenNoApplicationIsLeft) {
    const StopCase& c = GetParam();
    Seed(vyrtest::kLocalDumps, c.global);
    if (c.app) Seed(kAppKey, {{L"DumpType", RegValue::Dword(2)}});
    EXPECT_EQ(VyrDumps::UserApps::Dumps::Stop(), 0u);
    EXPECT_EQ(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps), c.keyStays);
    if (c.keyStays) {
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

INSTANTIATE_TEST_SUITE_P(Cases, DumpsStop,
                         ::testing::Values(StopCase{"GlobalValuesOnly", kGlobal, false, false},
                                           StopCase{"EmptyKey", {}, false, false},
                                           StopCase{"WithAnApplication", kGlobal, true, true},
                                           StopCase{"SomeValuesAndAnApplication", {{L"DumpType", RegValue::Dword(1)}}, true, true}),
                         vyrtest::CaseName());

TEST_F(NewOperations, StopWithoutLocalDumpsIsDone) {
    EXPECT_EQ(VyrDumps::UserApps::Dumps::Stop(), 0u);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
}

TEST_F(NewOperations, StopWithoutAccessIs5AndChangesNothing) {
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    Seed(vyrtest::kLocalDumps, {});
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

constexpr unsigned long kDumpFileSize = sizeof(VyrDumps::Memory::DumpFileConfig);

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
    VyrDumps::Memory::DumpFileConfig config{24, L"D:\\x.sys", 1, 1, 1};
    EXPECT_EQ(VyrDumps::Memory::DumpFileConfig::Set(config), 87u);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl));
    EXPECT_EQ(Log(), "E> [VyrDumps::Memory::DumpFileConfig::Set] Config.Size: 24 UNKNOWN\r\n");
}

// Callers that bind at run time reach every operation through its plain name.
TEST_F(NewOperations, PlainNamesBindAtRunTime) {
    HMODULE module = vyrtest::ProductModule();
    const auto bind = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(module, name)); };
    auto appSet = reinterpret_cast<VyrDumps::AppSetFn>(bind("VyrDumps::UserApps::AppConfig::Set"));
    auto appRemove = reinterpret_cast<VyrDumps::AppRemoveFn>(bind("VyrDumps::UserApps::AppConfig::Remove"));
    auto stop = reinterpret_cast<VyrDumps::DumpsStopFn>(bind("VyrDumps::UserApps::Dumps::Stop"));
    auto dumpFileSet = reinterpret_cast<VyrDumps::DumpFileSetFn>(bind("VyrDumps::Memory::DumpFileConfig::Set"));
    ASSERT_TRUE(appSet && appRemove && stop && dumpFileSet);

    EXPECT_EQ(appSet(App(L"bound.exe", L"D:\\b", 2, 1, 0)), 0u);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, std::wstring(vyrtest::kLocalDumps) + L"\\bound.exe", L"DumpCount"),
              RegValue::Dword(2));
    EXPECT_EQ(appRemove(L"bound.exe"), 0u);
    EXPECT_EQ(stop(), 0u);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    const VyrDumps::Memory::DumpFileConfig config{kDumpFileSize, L"D:\\d.sys", 5, 0, 0};
    EXPECT_EQ(dumpFileSet(config), 0u);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"DumpFileSize"), RegValue::Dword(5));
}

} // namespace
