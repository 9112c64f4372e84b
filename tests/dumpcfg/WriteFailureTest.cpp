// What dumpcfg reports it did only after doing it, and a failed change rolled
// back: a key that cannot be written (read-only, or write denied outright)
// leaves the machine as it was, with a line that says so.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

struct Restriction {
    const char* name;
    ACCESS_MASK allowed, denied;
};

// Read-only by grant, and everything allowed but writing values denied.
const Restriction kReadOnly{"ReadOnly", KEY_READ | DELETE, 0};
const Restriction kDenyWrite{"DenyWrite", KEY_ALL_ACCESS, KEY_SET_VALUE};

struct SecondKeyFails {
    const char* name;
    Restriction restriction;
    bool crashControlExisted;   // what the rollback has to restore: values, or no key at all
};

class DumpCfgRollback : public DumpCfg, public ::testing::WithParamInterface<SecondKeyFails> {};

// apply wrote CrashControl, LocalDumps refused: five "changed" lines were
// printed first, nothing was rolled back and the output did not say what stood.
TEST_P(DumpCfgRollback, WhenTheSecondKeyFailsTheFirstIsRestored) {
    const SecondKeyFails& c = GetParam();
    if (c.crashControlExisted)
        Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)},
                                      {L"DumpFile", RegValue::String(L"D:\\keep.dmp", REG_SZ)},
                                      {L"MinidumpsCount", RegValue::Dword(9)},
                                      {L"Custom", RegValue::String(L"not ours", REG_SZ)}});
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    const MachineState before = ReadState();
    ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, c.restriction.allowed, c.restriction.denied));

    const auto run = Dumpcfg(L"apply " + WriteFile(R"({"version": 1,
        "memory": {"crashDumpEnabled": 2, "minidumpsCount": 0, "autoReboot": false},
        "userApps": {"dumpType": 2, "dumpCount": 3}})"));
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);

    EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.out << run.err;
    EXPECT_EQ(ReadState(), before);
    if (c.crashControlExisted) {
        EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"Custom"),
                  RegValue::String(L"not ours", REG_SZ));
    }
    // What stood after each step, in order, and nothing about LocalDumps as written.
    EXPECT_NE(run.out.find("written " + kCrashControlShown), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("written " + kLocalDumpsShown), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("failed " + kLocalDumpsShown + ": VyrDumps::UserApps::Config::Set: 5 (0x00000005)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("rolled back " + kCrashControlShown + ": every value is as it was"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("rolled back " + kLocalDumpsShown + ": nothing in it had changed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("dumpcfg: nothing was changed"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, DumpCfgRollback,
                         ::testing::Values(SecondKeyFails{"ReadOnlyOverValues", kReadOnly, true},
                                           SecondKeyFails{"DenyWriteOverValues", kDenyWrite, true},
                                           SecondKeyFails{"ReadOnlyOverNoKey", kReadOnly, false},
                                           SecondKeyFails{"DenyWriteOverNoKey", kDenyWrite, false}),
                         vyrtest::CaseName());

class DumpCfgWriteDenied : public DumpCfg, public ::testing::WithParamInterface<Restriction> {};

TEST_P(DumpCfgWriteDenied, SetCommandsSayWhatFailedAndThatNothingChanged) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)}});
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    const MachineState before = ReadState();
    for (const auto& [key, arguments, shown] :
         {std::tuple{vyrtest::kCrashControl, L"memory --crash-dump-enabled 2", kCrashControlShown},
          std::tuple{vyrtest::kLocalDumps, L"user-apps --dump-type 2", kLocalDumpsShown}}) {
        ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, key, GetParam().allowed, GetParam().denied));
        const auto run = Dumpcfg(arguments);
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, key);
        EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.err;
        EXPECT_NE(run.out.find("Plan for " + shown), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("written"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("failed " + shown + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("rolled back " + shown + ": nothing in it had changed"), std::string::npos) << run.err;
        EXPECT_EQ(ReadState(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DumpCfgWriteDenied, ::testing::Values(kReadOnly, kDenyWrite), vyrtest::CaseName());

TEST_F(DumpCfg, AKeyWithNothingToChangeIsReportedUnchangedAndNotWritten) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}});
    // Read-only: a write would fail, so none may be attempted.
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    const auto run = Dumpcfg(L"user-apps --dump-type 2");
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("unchanged " + kLocalDumpsShown), std::string::npos) << run.out;
}

} // namespace
