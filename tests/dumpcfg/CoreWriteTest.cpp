// Writing and rolling back in process, against this process's private HKLM
// and the DLL beside the test: what a run may touch, and what a rollback
// must leave standing.
#include "tests/support/ImportPatch.h"
#include "tests/support/RegistryHelpers.h"
#include "tools/dumpcfg/apply/Dll.h"
#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/apply/Rollback.h"
#include "tools/dumpcfg/apply/Write.h"
#include "tools/dumpcfg/util/KeyHandle.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using namespace dumpcfg;
using vyrtest::ImportPatch;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

const std::wstring kApp = L"a.exe";

bool Exists(const std::wstring& path) { return vyrtest::KeyExists(HKEY_LOCAL_MACHINE, path); }

void CreateKey(const std::wstring& path) {
    KeyHandle key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, path, KEY_SET_VALUE | kView64), 0u);
}

class CoreWrite : public ::testing::Test {
protected:
    void SetUp() override {
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kCrashControlKey);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
        ASSERT_EQ(LoadDumpConfigApi().loadError, 0u);
    }

    static KeyPlan PlanForApp(const DesiredKey& desired) {
        KeyPlan plan;
        const Failure failure = PlanApp(TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey), kApp, desired, plan);
        EXPECT_FALSE(failure) << Narrow(failure.message);
        return plan;
    }

    static DesiredKey CreateApp() {
        DesiredKey desired;
        desired.createKey = true;
        desired.values[L"DumpCount"] = Desired{Desired::Kind::Plain, RawValue::Dword(4)};
        return desired;
    }
};

// The run created the application's subkey in a LocalDumps that stood empty
// before it: the rollback takes the subkey and leaves LocalDumps.
TEST_F(CoreWrite, RollbackKeepsALocalDumpsThatExistedBeforeTheRun) {
    CreateKey(kLocalDumpsKey);
    const KeyPlan plan = PlanForApp(CreateApp());
    ASSERT_TRUE(plan.parentExisted);
    const WriteResult written = WritePlans({plan});
    ASSERT_FALSE(written.Failed()) << Narrow(WriteErrorText(written));
    ASSERT_TRUE(Exists(AppPath(kApp)));

    const RollbackOutcome outcome = RollBack(plan);
    EXPECT_TRUE(outcome.Ok()) << Narrow(RollbackText(outcome));
    EXPECT_FALSE(Exists(AppPath(kApp)));
    EXPECT_TRUE(Exists(kLocalDumpsKey));
}

TEST_F(CoreWrite, RollbackRemovesTheLocalDumpsTheRunCreated) {
    const KeyPlan plan = PlanForApp(CreateApp());
    ASSERT_FALSE(plan.parentExisted);
    const WriteResult written = WritePlans({plan});
    ASSERT_FALSE(written.Failed()) << Narrow(WriteErrorText(written));
    ASSERT_TRUE(Exists(kLocalDumpsKey));
    EXPECT_TRUE(written.localDumpsCreated);

    const RollbackOutcome outcome = RollBack(plan);
    EXPECT_EQ(outcome.state, RollbackOutcome::State::Restored) << Narrow(RollbackText(outcome));
    EXPECT_FALSE(Exists(kLocalDumpsKey));
}

// A subkey that appeared below the one the run created belongs to someone
// else: its values go back, the key stays.
TEST_F(CoreWrite, RollbackKeepsAKeyTheRunCreatedWhileItHoldsASubkey) {
    CreateKey(kLocalDumpsKey);
    const KeyPlan plan = PlanForApp(CreateApp());
    const WriteResult written = WritePlans({plan});
    ASSERT_FALSE(written.Failed()) << Narrow(WriteErrorText(written));
    CreateKey(AppPath(kApp) + L"\\child");

    const RollbackOutcome outcome = RollBack(plan);
    EXPECT_TRUE(outcome.Ok()) << Narrow(RollbackText(outcome));
    EXPECT_TRUE(Exists(AppPath(kApp) + L"\\child"));
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, AppPath(kApp), L"DumpCount"), vyrtest::RegValue::Absent());
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, AppPath(kApp), L"DumpType"), vyrtest::RegValue::Absent());
}

// The LocalDumps the run created for the application cannot be removed
// again: one call of the tool fails for LocalDumps only. The application's
// subkey is gone again (or was already), yet the rollback failed.
struct ParentStays {
    const char* name;
    bool subkeyGone;            // gone before the rollback: the key is not opened to be restored
    const char* function;
    const void* replacement;
};

void* g_realParentCall = nullptr;

bool IsLocalDumps(LPCWSTR name) { return name != nullptr && std::wcscmp(name, kLocalDumpsKey) == 0; }

LSTATUS WINAPI RefuseOpeningLocalDumps(HKEY root, LPCWSTR name, DWORD options, REGSAM access, PHKEY key) {
    if (IsLocalDumps(name)) return ERROR_ACCESS_DENIED;
    return reinterpret_cast<decltype(&RegOpenKeyExW)>(g_realParentCall)(root, name, options, access, key);
}

LSTATUS WINAPI RefuseDeletingLocalDumps(HKEY root, LPCWSTR name, REGSAM view, DWORD reserved) {
    if (IsLocalDumps(name)) return ERROR_ACCESS_DENIED;
    return reinterpret_cast<decltype(&RegDeleteKeyExW)>(g_realParentCall)(root, name, view, reserved);
}

class CoreWriteParentStays : public CoreWrite, public ::testing::WithParamInterface<ParentStays> {};

TEST_P(CoreWriteParentStays, TheRollbackFailsAndSaysSo) {
    const ParentStays& c = GetParam();
    const KeyPlan plan = PlanForApp(CreateApp());
    ASSERT_FALSE(plan.parentExisted);
    const WriteResult written = WritePlans({plan});
    ASSERT_FALSE(written.Failed()) << Narrow(WriteErrorText(written));
    if (c.subkeyGone) vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, AppPath(kApp));

    RollbackOutcome outcome;
    {
        ImportPatch refused(GetModuleHandleW(nullptr), "advapi32.dll", c.function, c.replacement);
        ASSERT_TRUE(refused.Installed());
        g_realParentCall = refused.Original<void*>();
        outcome = RollBack(plan);
    }
    const std::wstring text = RollbackText(outcome);
    EXPECT_EQ(outcome.state, RollbackOutcome::State::Failed) << Narrow(text);
    EXPECT_EQ(outcome.operation, L"removing the LocalDumps key the run created");
    EXPECT_EQ(outcome.code, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(text.rfind(L"ROLLBACK FAILED for " + plan.Shown() + L": ", 0), 0u) << Narrow(text);
    EXPECT_NE(text.find(L"It now holds:\n  HKLM\\" + std::wstring(kLocalDumpsKey)), std::wstring::npos) << Narrow(text);
    EXPECT_FALSE(Exists(AppPath(kApp)));
    EXPECT_TRUE(Exists(kLocalDumpsKey));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CoreWriteParentStays,
    ::testing::Values(
        ParentStays{"SubkeyAlreadyGoneDeleteRefused", true, "RegDeleteKeyExW",
                    reinterpret_cast<const void*>(&RefuseDeletingLocalDumps)},
        ParentStays{"SubkeyAlreadyGoneOpenRefused", true, "RegOpenKeyExW",
                    reinterpret_cast<const void*>(&RefuseOpeningLocalDumps)},
        ParentStays{"SubkeyRemovedByTheRollbackDeleteRefused", false, "RegDeleteKeyExW",
                    reinterpret_cast<const void*>(&RefuseDeletingLocalDumps)},
        ParentStays{"SubkeyRemovedByTheRollbackOpenRefused", false, "RegOpenKeyExW",
                    reinterpret_cast<const void*>(&RefuseOpeningLocalDumps)}),
    [](const ::testing::TestParamInfo<ParentStays>& param) { return std::string(param.param.name); });

// A deletion in a key that is gone needs no key: none is created for it.
TEST_F(CoreWrite, NoKeyIsCreatedJustToDeleteValuesInIt) {
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kLocalDumpsKey, L"DumpCount", vyrtest::RegValue::Dword(3));
    DesiredKey desired;
    desired.values[L"DumpCount"] = Desired{Desired::Kind::Absent, std::nullopt};
    KeyPlan plan;
    const Failure failure = PlanKey(UserAppsKey(), TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey), desired, plan);
    ASSERT_FALSE(failure) << Narrow(failure.message);
    ASSERT_TRUE(plan.Drift());
    ASSERT_FALSE(plan.CallsDll());
    // Removed by someone else between the snapshot and the write.
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLocalDumpsKey);

    const WriteResult written = WritePlans({plan});
    EXPECT_FALSE(written.Failed()) << Narrow(WriteErrorText(written));
    EXPECT_FALSE(Exists(kLocalDumpsKey));
}

// Another writer changed values between the snapshot and the write: the key
// is read again and planned again, and the DLL, which writes its whole
// record, is not given the values the snapshot held.
TEST_F(CoreWrite, AKeyChangedSinceItsSnapshotIsPlannedAgainNotWrittenBack) {
    using vyrtest::RegValue;
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"AutoReboot", RegValue::Dword(0));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"LogEvent", RegValue::Dword(0));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"MinidumpsCount", RegValue::Dword(1));
    DesiredKey desired;
    desired.values[L"AutoReboot"] = Desired{Desired::Kind::Plain, RawValue::Dword(1)};
    KeyPlan plan;
    const Failure failure = PlanKey(MemoryKey(), TakeSnapshot(HKEY_LOCAL_MACHINE, kCrashControlKey), desired, plan);
    ASSERT_FALSE(failure) << Narrow(failure.message);
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"LogEvent", RegValue::Dword(1));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"MinidumpsCount", RegValue::Dword(9));

    const WriteResult written = WritePlans({plan});
    ASSERT_FALSE(written.Failed()) << Narrow(WriteErrorText(written));
    EXPECT_EQ(written.replanned, std::vector<std::wstring>{plan.Shown()});
    EXPECT_NE(WriteErrorText(written).find(L"changed since it was read"), std::wstring::npos);
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"AutoReboot"), RegValue::Dword(1));
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"LogEvent"), RegValue::Dword(1));
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"MinidumpsCount"), RegValue::Dword(9));
}

// An unchanged key is not read as changed: nothing is reported.
TEST_F(CoreWrite, AKeyAsItWasReadIsWrittenWithoutAReplan) {
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kCrashControlKey, L"LogEvent", vyrtest::RegValue::Dword(0));
    DesiredKey desired;
    desired.values[L"AutoReboot"] = Desired{Desired::Kind::Plain, RawValue::Dword(1)};
    KeyPlan plan;
    ASSERT_FALSE(PlanKey(MemoryKey(), TakeSnapshot(HKEY_LOCAL_MACHINE, kCrashControlKey), desired, plan));
    const WriteResult written = WritePlans({plan});
    ASSERT_FALSE(written.Failed()) << Narrow(WriteErrorText(written));
    EXPECT_TRUE(written.replanned.empty());
}

// What the test process itself writes to the registry: the tool's own writes,
// whatever the DLL does.
struct ToolWrites {
    decltype(&RegSetValueExW) realSet = nullptr;
    std::vector<std::wstring> set;
};
ToolWrites g_toolWrites;

LSTATUS WINAPI RecordSetValue(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    g_toolWrites.set.emplace_back(name != nullptr ? name : L"");
    return g_toolWrites.realSet(key, name, reserved, type, data, size);
}

LSTATUS WINAPI RefuseSetValue(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_ACCESS_DENIED; }

// The DLL's call fails: the tool's exact value is not written after it, and
// the failure names the call.
TEST_F(CoreWrite, AfterAFailedDllCallNoDirectWriteRuns) {
    CreateKey(kLocalDumpsKey);
    DesiredKey desired = CreateApp();
    RawValue exact;
    exact.type = REG_BINARY;
    exact.data = {1, 2, 3};
    desired.values[L"CustomDumpFlags"] = Desired{Desired::Kind::Exact, exact};
    const KeyPlan plan = PlanForApp(desired);
    ASSERT_TRUE(plan.CallsDll());
    ASSERT_TRUE(plan.values.back().direct);

    g_toolWrites = ToolWrites{};
    ImportPatch dllFails(vyrtest::ProductModule(), "advapi32.dll", "RegSetValueExW",
                         reinterpret_cast<const void*>(&RefuseSetValue));
    ImportPatch toolRecorded(GetModuleHandleW(nullptr), "advapi32.dll", "RegSetValueExW",
                             reinterpret_cast<const void*>(&RecordSetValue));
    ASSERT_TRUE(dllFails.Installed());
    ASSERT_TRUE(toolRecorded.Installed());
    g_toolWrites.realSet = toolRecorded.Original<decltype(&RegSetValueExW)>();

    const WriteResult written = WritePlans({plan});
    ASSERT_TRUE(written.Failed());
    ASSERT_EQ(written.keys.size(), 1u);
    EXPECT_EQ(written.keys[0].operation, L"VyrDumps::UserApps::AppConfig::Set");
    EXPECT_EQ(written.code, static_cast<unsigned long>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(written.RolledBack()) << Narrow(WriteErrorText(written));
    EXPECT_EQ(g_toolWrites.set, std::vector<std::wstring>{});
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, AppPath(kApp), L"CustomDumpFlags"), vyrtest::RegValue::Absent());
}

} // namespace
