// Runs that change the machine at the same time: one machine-wide lock from
// snapshot to write, so that no run writes back what another changed.
#include "DumpCfgFixture.h"

#include <array>
#include <thread>

namespace {

using namespace dumpcfgtest;

const wchar_t kLockName[] = L"Global\\VyrDumpCfg.MachineWrite";

// Three runs at once, each changing one value of CrashControl: after every
// round all three changes stand. Bounded: a fixed count of rounds, each run
// ended by RunChild's timeout.
TEST_F(DumpCfg, OverlappingMemoryRunsLoseNoChange) {
    const std::array<std::wstring, 3> commands{L"memory --auto-reboot on", L"memory --minidumps-count 9",
                                              L"memory --log-event on"};
    for (int round = 0; round < 12; ++round) {
        Seed(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Dword(0)},
                                      {L"MinidumpsCount", RegValue::Dword(1)},
                                      {L"LogEvent", RegValue::Dword(0)}});
        std::array<vyrtest::ChildResult, 3> runs;
        std::array<std::thread, 3> threads;
        for (size_t i = 0; i < commands.size(); ++i)
            threads[i] = std::thread([&, i] { runs[i] = Dumpcfg(commands[i]); });
        for (std::thread& thread : threads) thread.join();
        for (const auto& run : runs) ASSERT_EQ(run.exitCode, 0u) << "round " << round << ": " << run.err;
        ExpectValues(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Dword(1)},
                                              {L"MinidumpsCount", RegValue::Dword(9)},
                                              {L"LogEvent", RegValue::Dword(1)}});
        if (HasFailure()) FAIL() << "a change was lost in round " << round;
    }
}

// While another run holds the lock a run waits, says so, and writes after it.
TEST_F(DumpCfg, ARunThatWaitsForTheLockSaysSo) {
    HANDLE held = CreateMutexW(nullptr, TRUE, kLockName);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    vyrtest::ChildResult run;
    std::thread waiting([&] { run = Dumpcfg(L"memory --auto-reboot off"); });
    Sleep(1500);
    // Nothing is written while the lock is held.
    ExpectValues(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Absent()}});
    ReleaseMutex(held);
    waiting.join();
    CloseHandle(held);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.err.find("another dumpcfg run is changing the machine; waiting"), std::string::npos) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Dword(0)}});
}

// A run that ended holding the lock leaves it abandoned: the next run takes it,
// warns that the keys may be half written, and plans from them as they stand.
TEST_F(DumpCfg, ALockAbandonedByADeadRunIsTakenWithAWarning) {
    HANDLE keep = CreateMutexW(nullptr, FALSE, kLockName);
    ASSERT_NE(keep, nullptr);
    std::thread dies([] {
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kLockName);
        WaitForSingleObject(mutex, INFINITE);
        CloseHandle(mutex);   // the thread ends owning it
    });
    dies.join();
    const auto run = Dumpcfg(L"memory --log-event off");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.err.find("ended while it held the machine-wide lock"), std::string::npos) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"LogEvent", RegValue::Dword(0)}});
    const auto next = Dumpcfg(L"memory --log-event on");
    EXPECT_EQ(next.exitCode, 0u) << next.err;
    EXPECT_EQ(next.err.find("machine-wide lock"), std::string::npos) << next.err;
    CloseHandle(keep);
}

} // namespace
