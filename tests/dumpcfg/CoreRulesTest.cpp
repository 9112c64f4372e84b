// Rules of writing, rolling back, planning and locking, in process against
// this process's private HKLM and the DLL beside the test, each where an end
// to end run cannot provoke it: a writer between the snapshot and the write, a
// rollback that fails, a drive that is a share.
#include "tests/support/ImportPatch.h"
#include "tests/support/RegistryHelpers.h"
#include "tools/dumpcfg/apply/DesiredState.h"
#include "tools/dumpcfg/apply/Dll.h"
#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/apply/Planned.h"
#include "tools/dumpcfg/apply/StatePlans.h"
#include "tools/dumpcfg/apply/Write.h"
#include "tools/dumpcfg/output/ReportText.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/KeyHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dumpcfg;
using vyrtest::ImportPatch;
using vyrtest::RegValue;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class CoreRules : public ::testing::Test {
protected:
    void SetUp() override {
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kCrashControlKey);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
        ASSERT_EQ(LoadDumpConfigApi().loadError, 0u);
    }
    void TearDown() override {
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kCrashControlKey);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
    }

    static std::vector<KeyPlan> Plans(const char* file) {
        DesiredState desired;
        std::wstring error;
        EXPECT_TRUE(ParseDesiredState(file, false, desired, error)) << Narrow(error);
        std::vector<KeyPlan> plans;
        const Failure failure = PlanState(desired, plans);
        EXPECT_FALSE(failure) << Narrow(failure.message);
        return plans;
    }

    static const KeySnapshot* Planned(const std::vector<KeySnapshot>& keys, const wchar_t* path) {
        for (const KeySnapshot& key : keys)
            if (key.path == path) return &key;
        return nullptr;
    }
};

// Another writer deleted a value after the snapshot and changed nothing else:
// the key holds fewer values, and the DLL, which writes its whole record, is
// not given the deleted one back.
TEST_F(CoreRules, AValueDeletedSinceTheSnapshotIsNotWrittenBack) {
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"AutoReboot", RegValue::Dword(0));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"LogEvent", RegValue::Dword(0));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"MinidumpsCount", RegValue::Dword(1));
    const std::vector<KeyPlan> plans = Plans(R"({"version": 1, "memory": {"autoReboot": true}})");
    ASSERT_EQ(plans.size(), 1u);
    {
        KeyHandle key;
        ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kCrashControlKey, KEY_SET_VALUE | kView64), 0u);
        ASSERT_EQ(key.Set(L"MinidumpsCount", std::nullopt), 0u);
    }

    const WriteResult written = WritePlans(plans);
    ASSERT_FALSE(written.Failed()) << Narrow(WriteErrorText(written));
    EXPECT_EQ(written.replanned, std::vector<std::wstring>{plans[0].Shown()});
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"MinidumpsCount"), RegValue::Absent());
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"AutoReboot"), RegValue::Dword(1));
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"LogEvent"), RegValue::Dword(0));
}

LSTATUS WINAPI RefuseSetValue(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_ACCESS_DENIED; }

// The tool's own writes are refused: LocalDumps' exact value fails after the
// DLL wrote CrashControl, and putting CrashControl's value back fails too.
// That is a failed rollback, said as one, never "rolled back".
TEST_F(CoreRules, ARollbackThatFailsIsReportedAsFailed) {
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"AutoReboot", RegValue::Dword(0));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kLocalDumpsKey, L"DumpType", RegValue::Dword(1));
    const std::vector<KeyPlan> plans = Plans(
        R"({"version": 1, "memory": {"autoReboot": true}, "userApps": {"dumpType": {"type": "REG_DWORD", "data": 2}}})");
    ASSERT_EQ(plans.size(), 2u);
    ImportPatch refused(GetModuleHandleW(nullptr), "advapi32.dll", "RegSetValueExW",
                        reinterpret_cast<const void*>(&RefuseSetValue));
    ASSERT_TRUE(refused.Installed());

    const WriteResult written = WritePlans(plans);
    ASSERT_TRUE(written.Failed());
    EXPECT_EQ(written.code, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(written.RolledBack());
    bool crashControlFailed = false;
    for (const RollbackOutcome& rollback : written.rollbacks)
        if (rollback.shown == plans[0].Shown()) crashControlFailed = rollback.state == RollbackOutcome::State::Failed;
    EXPECT_TRUE(crashControlFailed) << Narrow(WriteErrorText(written));
    const std::wstring text = WriteErrorText(written);
    EXPECT_NE(text.find(L"ROLLBACK FAILED for " + plans[0].Shown()), std::wstring::npos) << Narrow(text);
    EXPECT_EQ(text.find(L"rolled back " + plans[0].Shown()), std::wstring::npos) << Narrow(text);
    EXPECT_NE(text.find(L"AutoReboot holds"), std::wstring::npos) << Narrow(text);
    const Failure failure = WriteFailure(written);
    EXPECT_EQ(failure.exitCode, Win32Exit(ERROR_ACCESS_DENIED));
    EXPECT_NE(failure.message.find(L"the rollback failed"), std::wstring::npos) << Narrow(failure.message);
    EXPECT_EQ(failure.message.find(L"rolled back"), std::wstring::npos) << Narrow(failure.message);
}

// LocalDumps given as null while an application's subkey stays: the state
// the run plans, which its advice judges, still has the key and the subkey.
TEST_F(CoreRules, ANullLocalDumpsWhoseSubkeysStayIsNotPlannedAsRemoved) {
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kLocalDumpsKey, L"DumpCount", RegValue::Dword(3));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, std::wstring(kLocalDumpsKey) + L"\\A.exe", L"DumpType", RegValue::Dword(2));
    const std::vector<KeyPlan> plans = Plans(R"({"version": 1, "userApps": null})");
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_TRUE(plans[0].Stays());
    const std::vector<KeySnapshot> planned = PlannedKeys(plans);
    const KeySnapshot* localDumps = Planned(planned, kLocalDumpsKey);
    ASSERT_NE(localDumps, nullptr);
    EXPECT_TRUE(localDumps->exists);
    EXPECT_EQ(localDumps->subkeys, std::vector<std::wstring>{L"A.exe"});
    EXPECT_FALSE(localDumps->Get(L"DumpCount"));
}

// A field stored under another case is the field: never one of the other
// values, so that the planned state holds the new value, not the old one.
TEST_F(CoreRules, AFieldIsNeverCountedAmongTheOtherValues) {
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"crashdumpenabled", RegValue::Dword(3));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"Other", RegValue::Dword(9));
    for (const char* file : {R"({"version": 1, "memory": {"crashDumpEnabled": 1}})",
                             R"({"version": 1, "memory": {"crashDumpEnabled": 1, "otherValues": {}}})"}) {
        SCOPED_TRACE(file);
        const std::vector<KeyPlan> plans = Plans(file);
        ASSERT_EQ(plans.size(), 1u);
        for (const OtherStep& step : plans[0].others) EXPECT_TRUE(SameName(step.name, L"Other")) << Narrow(step.name);
        const std::vector<KeySnapshot> planned = PlannedKeys(plans);
        const KeySnapshot* memory = Planned(planned, kCrashControlKey);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->Get(L"CrashDumpEnabled"), RawValue::Dword(1));
    }
}

// Wine maps no drive letter to a share: the drive's type comes from the import table.
UINT WINAPI DriveRIsRemote(LPCWSTR root) { return root[0] == L'R' || root[0] == L'r' ? DRIVE_REMOTE : DRIVE_FIXED; }

TEST_F(CoreRules, APathOnAMappedNetworkDriveIsRefused) {
    ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "GetDriveTypeW", reinterpret_cast<const void*>(&DriveRIsRemote));
    ASSERT_TRUE(patch.Installed());
    for (const auto& [def, name] : {std::pair<const KeyDef*, const wchar_t*>{&MemoryKey(), L"DumpFile"},
                                    {&MemoryKey(), L"MinidumpDir"},
                                    {&MemoryKey(), L"DedicatedDumpFile"},
                                    {&UserAppsKey(), L"DumpFolder"}}) {
        const Field* field = FindField(*def, name);
        ASSERT_NE(field, nullptr) << Narrow(name);
        EXPECT_NE(CheckLocalPath(*field, L"R:\\dumps\\x", false).find(L"network drive"), std::wstring::npos) << Narrow(name);
        EXPECT_NE(CheckLocalPath(*field, L"r:/dumps", false).find(L"network drive"), std::wstring::npos) << Narrow(name);
        EXPECT_EQ(CheckLocalPath(*field, L"R:\\dumps\\x", true), L"") << Narrow(name);
        EXPECT_EQ(CheckLocalPath(*field, L"E:\\dumps\\x", false), L"") << Narrow(name);
    }
    DesiredState desired;
    std::wstring error;
    EXPECT_FALSE(ParseDesiredState(R"({"version": 1, "userApps": {"dumpFolder": "R:\\dumps"}})", false, desired, error));
    EXPECT_NE(error.find(L"userApps.dumpFolder"), std::wstring::npos) << Narrow(error);
    EXPECT_NE(error.find(L"network drive"), std::wstring::npos) << Narrow(error);
}

} // namespace
