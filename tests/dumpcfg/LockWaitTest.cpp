// The machine-wide lock: a run that finds it held waits its longest wait,
// then stops with 2460 (1000 + ERROR_TIMEOUT) and writes nothing (the wait
// is shortened here through DUMPCFG_LOCK_WAIT_MS; the rule is the same), and
// the mutex a run makes is open to SYSTEM and the Administrators alone.
#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tests/dumpcfg/LockHolder.h"
#include "tools/dumpcfg/util/MachineLock.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

namespace {

using namespace dumpcfgtest;

class DumpCfgLockWait : public DumpCfg {
protected:
    void SetUp() override {
        DumpCfg::SetUp();
        SetEnvironmentVariableW(L"DUMPCFG_LOCK_WAIT_MS", L"1500");
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"DUMPCFG_LOCK_WAIT_MS", nullptr);
        DumpCfg::TearDown();
    }
};

TEST_F(DumpCfgLockWait, AfterTheLongestWaitEveryWritingRunStopsWithATimeoutAndWritesNothing) {
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    Seed(AppKeyPath(L"A.exe"), {{L"DumpType", RegValue::Dword(2)}});
    const std::wstring file = WriteFile(R"({"version": 1, "exactApps": true, "userApps": null, "memory": {"autoReboot": false}})");
    const RegistryKeys before = ReadKeys();
    LockHolder held(kDumpcfgLockSecurity, true);
    ASSERT_TRUE(held.Fresh());
    const std::vector<std::wstring> commands = {L"memory --auto-reboot off", L"user-apps --dump-count 5",
                                                L"user-apps --stop --all",   L"app A.exe --remove",
                                                L"app B.exe --dump-count 1", L"apply " + file};
    for (const std::wstring& command : commands) {
        SCOPED_TRACE(dumpcfg::ToUtf8(command));
        const auto run = Dumpcfg(command);
        EXPECT_EQ(run.exitCode, Win32Exit(ERROR_TIMEOUT)) << run.out << run.err;
        EXPECT_NE(run.err.find("waiting for it to end"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
        EXPECT_EQ(KeysText(ReadKeys()), KeysText(before));
    }
    // Once it is free, the same run writes.
    held.Release();
    EXPECT_EQ(Dumpcfg(L"apply " + file).exitCode, 0u);
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
}

// The variable shortens the wait only: a longer one, or no number, is the longest wait.
TEST_F(DumpCfgLockWait, TheVariableNeverLengthensTheWait) {
    LockHolder held(kDumpcfgLockSecurity, true);
    ASSERT_TRUE(held.Fresh());
    for (const wchar_t* wait : {L"999999999", L"ten"}) {
        SetEnvironmentVariableW(L"DUMPCFG_LOCK_WAIT_MS", wait);
        vyrtest::RunningChild waiting(L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" memory --auto-reboot off");
        EXPECT_TRUE(waiting.WaitForErr("(at most 5 minutes)", 60000)) << dumpcfg::ToUtf8(wait);
        waiting.Kill();
        waiting.Finish();
    }
    ExpectValues(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Absent()}});
}

// The mutex a run makes (MachineLock, as every writing run takes it): owned
// by the Administrators, its DACL protected and granting SYSTEM and the
// Administrators alone.
TEST_F(DumpCfg, TheLockARunMakesGrantsOnlySystemAndTheAdministrators) {
    // This test has its turn at the prefix: no run holds it, so this process makes it.
    ASSERT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, dumpcfg::kMachineLockName), nullptr);
    dumpcfg::MachineLock lock;
    dumpcfg::MachineLock::State state = dumpcfg::MachineLock::State::Free;
    ASSERT_EQ(lock.TryTake(state), 0u) << dumpcfg::ToUtf8(lock.Refusal());
    ASSERT_EQ(state, dumpcfg::MachineLock::State::Held);
    HANDLE mutex = OpenMutexW(READ_CONTROL, FALSE, dumpcfg::kMachineLockName);
    ASSERT_NE(mutex, nullptr);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(mutex);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing inherited";
    const auto sidText = [](PSID sid) {
        LPWSTR text = nullptr;
        std::wstring shown = ConvertSidToStringSidW(sid, &text) ? text : L"?";
        LocalFree(text);
        return shown;
    };
    EXPECT_EQ(sidText(owner), L"S-1-5-32-544");
    ASSERT_NE(dacl, nullptr);
    std::vector<std::wstring> granted;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_NE(allowed->Mask, 0u);
        granted.push_back(sidText(const_cast<DWORD*>(&allowed->SidStart)));
    }
    LocalFree(descriptor);
    std::sort(granted.begin(), granted.end());
    EXPECT_EQ(granted, (std::vector<std::wstring>{L"S-1-5-18", L"S-1-5-32-544"}));
}

} // namespace
