// Runs that change the machine at the same time: one machine-wide lock from
// snapshot to write, so that no run writes back what another changed.
#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tests/dumpcfg/LockHolder.h"

#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace dumpcfgtest;

const wchar_t* const kLockName = kMachineLock;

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
    LockHolder held(kDumpcfgLockSecurity, true);
    ASSERT_TRUE(held.Fresh());
    vyrtest::RunningChild waiting(L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" memory --auto-reboot off");
    ASSERT_TRUE(waiting.WaitForErr("another dumpcfg run is changing the machine; waiting", 60000))
        << waiting.Finish().err;
    // Nothing is written while the lock is held.
    ExpectValues(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Absent()}});
    held.Release();
    const vyrtest::ChildResult run = waiting.Finish();
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Dword(0)}});
}

// A run that ended holding the lock leaves it abandoned: the next run takes it,
// warns that the keys may be half written, and plans from them as they stand.
TEST_F(DumpCfg, ALockAbandonedByADeadRunIsTakenWithAWarning) {
    LockHolder keep(kDumpcfgLockSecurity, false);
    ASSERT_TRUE(keep.Fresh());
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
}

// Any account may make a mutex in the Global namespace. One that another
// account made first, held or shut to the administrators, would stop every
// run on the machine: refused at once, naming the lock and why, nothing
// written. Each squatter holds what it made: a run that waited would say so
// and wait its 5 minutes, here ended after a minute without the refusal.
struct Squatter {
    const char* name;
    const wchar_t* sddl;   // null: the default of the making process; kEvent: an event
    unsigned long exitCode;
    const char* says;
};

const wchar_t kEvent[] = L"event";

const Squatter kSquatters[] = {
    {"OwnedByEveryone", L"O:WDD:(A;;GA;;;WD)", Win32Exit(ERROR_INVALID_OWNER), "its owner is Everyone (S-1-1-0)"},
    {"OwnedByAUser", L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", Win32Exit(ERROR_INVALID_OWNER),
     "S-1-5-21-1-2-3-1001"},
    // Wine gives an object made without a descriptor no owner at all.
    {"DefaultSecurity", nullptr, Win32Exit(ERROR_INVALID_OWNER), "not SYSTEM, the Administrators or TrustedInstaller"},
    {"ShutToEveryone", L"O:WDD:P", Win32Exit(ERROR_ACCESS_DENIED), "its permissions shut this run out"},
    {"AnEventOfThatName", kEvent, Win32Exit(ERROR_INVALID_HANDLE), "an object that is no mutex"},
};

class DumpCfgSquatter : public DumpCfg, public ::testing::WithParamInterface<Squatter> {};

TEST_P(DumpCfgSquatter, ALockAnotherAccountMadeIsRefusedAtOnce) {
    const Squatter& c = GetParam();
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    Seed(AppKeyPath(L"MyAgent.exe"), {{L"DumpCount", RegValue::Dword(2)}});
    const MachineState before = ReadState();
    HANDLE event = c.sddl == kEvent ? CreateEventW(nullptr, TRUE, FALSE, kLockName) : nullptr;
    std::unique_ptr<LockHolder> mutex;
    if (c.sddl == kEvent) {
        ASSERT_NE(event, nullptr);
    } else {
        mutex = std::make_unique<LockHolder>(c.sddl, true);
        ASSERT_TRUE(mutex->Fresh());
    }
    const std::vector<std::wstring> commands{L"memory --auto-reboot on", L"app MyAgent.exe --dump-count 5",
                                             L"user-apps --stop --all",
                                             L"apply " + WriteFile(R"({"version": 1, "userApps": {"dumpCount": 4}})")};
    for (const std::wstring& command : commands) {
        SCOPED_TRACE(std::string(command.begin(), command.end()));
        vyrtest::RunningChild child(L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" " + command);
        if (!child.WaitForErr("cannot take the machine-wide lock", 60000)) child.Kill();
        const vyrtest::ChildResult run = child.Finish();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find("cannot take the machine-wide lock Global\\VyrDumpCfg.MachineWrite: "),
                  std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("so this run does not wait on it"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("waiting"), std::string::npos) << run.err;
        EXPECT_EQ(ReadState(), before);
        if (HasFailure()) break;
    }
    if (event != nullptr) CloseHandle(event);
}

INSTANTIATE_TEST_SUITE_P(Table, DumpCfgSquatter, ::testing::ValuesIn(kSquatters),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
