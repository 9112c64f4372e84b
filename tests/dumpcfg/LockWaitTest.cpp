// A run that finds the machine-wide lock held waits its longest wait, then
// stops with 2460 (1000 + ERROR_TIMEOUT) and writes nothing. The wait is
// shortened here through DUMPCFG_LOCK_WAIT_MS; the rule is the same.
#include "DumpCfgFixture.h"
#include "LockHolder.h"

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

} // namespace
