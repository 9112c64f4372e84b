// The tests' own hygiene: a child that outlives its time is ended with every
// process it started (a run left waiting would hold the machine-wide lock
// and leave keys behind for later tests), and every test of the tool starts
// with LocalDumps and CrashControl gone, whatever an earlier one left.
#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tests/dumpcfg/LockHolder.h"

#include <tlhelp32.h>

namespace {

using namespace dumpcfgtest;

// The processes whose parent is that one.
std::vector<DWORD> ChildrenOf(DWORD parent) {
    std::vector<DWORD> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == parent) children.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return children;
}

bool Running(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

TEST_F(DumpCfg, AChildThatOutlivesItsTimeIsEndedWithWhatItStarted) {
    {
        LockHolder held(kDumpcfgLockSecurity, true);
        ASSERT_TRUE(held.Fresh());
        // cmd.exe starts the tool, which waits for the lock (5 minutes).
        vyrtest::RunningChild child(L"cmd.exe /d /c \"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") +
                                    L"\" memory --auto-reboot off\"");
        ASSERT_TRUE(child.WaitForErr("waiting for it to end", 60000)) << child.Finish(0).err;
        const DWORD shell = child.ProcessId();
        const std::vector<DWORD> started = ChildrenOf(shell);
        ASSERT_FALSE(started.empty()) << "the tool runs below cmd.exe";
        const vyrtest::ChildResult result = child.Finish(1000);
        EXPECT_EQ(result.exitCode, vyrtest::kTimedOut);
        EXPECT_FALSE(Running(shell));
        for (DWORD pid : started) EXPECT_FALSE(Running(pid)) << "process " << pid << " was left running";
    }
    // No process is left with the lock open, waiting to write.
    LockHolder next(kDumpcfgLockSecurity, false);
    EXPECT_TRUE(next.Fresh()) << "a run still holds or waits on the lock";
    ExpectValues(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Absent()}});
}

// What tests leave when they fail halfway: a restricted subkey, keys below
// it, a link below an application. Clearing leaves neither key, and the
// link's target outside LocalDumps is untouched.
TEST_F(DumpCfg, ClearingRemovesWhatEarlierTestsLeftAndFollowsNoLink) {
    const std::wstring target = L"SOFTWARE\\VyrDumpCfgTests\\LinkTarget";
    Seed(target, {{L"Kept", RegValue::Dword(1)}});
    Seed(target + L"\\child", {{L"Kept", RegValue::Dword(2)}});
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    Seed(AppKeyPath(L"A.exe") + L"\\deep\\deeper", {{L"x", RegValue::Dword(1)}});
    ASSERT_TRUE(vyrtest::CreateLink(HKEY_LOCAL_MACHINE, AppKeyPath(L"A.exe") + L"\\link",
                                    vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, target)));
    ASSERT_TRUE(vyrtest::CreateLink(HKEY_LOCAL_MACHINE, AppKeyPath(L"L.exe"), vyrtest::NativeKeyPath(HKEY_LOCAL_MACHINE, target)));
    Seed(AppKeyPath(L"B.exe"), {{L"DumpType", RegValue::Dword(2)}});
    ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, AppKeyPath(L"B.exe"), KEY_READ | WRITE_DAC, DELETE));
    Seed(vyrtest::kCrashControl + std::wstring(L"\\StorageTelemetry"), {{L"x", RegValue::Dword(1)}});

    Clear();
    EXPECT_TRUE(NothingStored());
    ExpectValues(target, {{L"Kept", RegValue::Dword(1)}});
    ExpectValues(target + L"\\child", {{L"Kept", RegValue::Dword(2)}});
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VyrDumpCfgTests");
}

} // namespace
