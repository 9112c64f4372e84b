// apply --check and the set commands say what the machine holds: a file that
// contradicts itself is refused, a check needs no --force and reports every
// difference as drift, and stopping local dumps with applications left says
// that every application is still dumped.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

constexpr unsigned long kExitStillDumping = 11;

struct BadFile {
    const char* name;
    const char* file;
    const char* first;    // the members the refusal names
    const char* second;
};

class DumpCfgBadFile : public DumpCfg, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DumpCfgBadFile, IsAnInvalidFileNamingBothMembers) {
    const std::wstring file = WriteFile(GetParam().file);
    for (const wchar_t* mode : {L"", L" --check", L" --dry-run"}) {
        const auto run = Dumpcfg(L"apply " + file + mode);
        EXPECT_EQ(run.exitCode, kExitInvalidFile) << run.out << run.err;
        EXPECT_NE(run.err.find(GetParam().first), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(GetParam().second), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("matches"), std::string::npos) << run.out;
        EXPECT_TRUE(NothingStored());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgBadFile,
    ::testing::Values(
        BadFile{"NullLocalDumpsWithAnApplication", R"({"version": 1, "userApps": null, "apps": {"A.exe": {"dumpType": 2}}})",
                "userApps", "apps.A.exe"},
        BadFile{"NullLocalDumpsWithAnEmptyApplication", R"({"version": 1, "userApps": null, "apps": {"B.exe": null, "A.exe": {}}})",
                "userApps", "apps.A.exe"}),
    vyrtest::CaseName());

// What a check finds where the machine differs from the file: drift, exit 1,
// never "matches", never a failure of the write it does not make.
struct CheckCase {
    const char* name;
    ValueMap localDumps;
    std::vector<std::wstring> appKeys;   // created below LocalDumps (a\b: a subkey of a's)
    const char* file;
    const char* drift;   // a line of the report
};

class DumpCfgCheckDrift : public DumpCfg, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(DumpCfgCheckDrift, ReportsDrift) {
    Seed(vyrtest::kLocalDumps, GetParam().localDumps);
    for (const std::wstring& app : GetParam().appKeys) {
        dumpcfg::KeyHandle key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, AppKeyPath(app), KEY_SET_VALUE | KEY_WOW64_64KEY), 0u);
    }
    const MachineState before = ReadState();
    const auto run = Dumpcfg(L"apply " + WriteFile(GetParam().file) + L" --check");
    EXPECT_EQ(run.exitCode, kExitDrift) << run.out << run.err;
    EXPECT_NE(run.out.find(GetParam().drift), std::string::npos) << run.out;
    // The result object says the same of every key the file gives: none "matches".
    const auto json = Dumpcfg(L"apply " + WriteFile(GetParam().file) + L" --check --json");
    EXPECT_EQ(json.exitCode, kExitDrift) << json.out << json.err;
    const auto result = nlohmann::json::parse(json.out);
    ASSERT_FALSE(result["keys"].empty()) << json.out;
    for (const auto& key : result["keys"]) EXPECT_EQ(key["outcome"], "drift") << json.out;
    EXPECT_EQ(ReadState(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgCheckDrift,
    ::testing::Values(
        CheckCase{"NullLocalDumpsWhileAnApplicationsSubkeyStands", {}, {L"A.exe"}, R"({"version": 1, "userApps": null})",
                  "drift HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps: the key exists"},
        CheckCase{"RemovingAnApplicationThatHoldsASubkey", {}, {L"A.exe", L"A.exe\\child"},
                  R"({"version": 1, "apps": {"A.exe": null}})", "LocalDumps\\A.exe: the key exists -> (absent)"},
        CheckCase{"ANumberOutsideTheDocumentedOnesWithoutForce", {{L"DumpType", RegValue::Dword(1)}}, {},
                  R"({"version": 1, "userApps": {"dumpType": 9}})",  // written only with --force
                  "LocalDumps\\DumpType: REG_DWORD 1"}),
    vyrtest::CaseName());

// The machine's own export, numbers outside the documented ones included,
// matches without --force: a check writes nothing.
TEST_F(DumpCfg, ACheckOfTheMachinesOwnExportNeedsNoForce) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(5)}});
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(9)}});
    ASSERT_EQ(Dumpcfg(L"export \"" + FilePath(L"export.json") + L"\"").exitCode, 0u);
    const auto run = Dumpcfg(L"apply \"" + FilePath(L"export.json") + L"\" --check");
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    EXPECT_NE(run.out.find("The machine matches"), std::string::npos) << run.out;
    // Writing it still needs --force.
    EXPECT_EQ(Dumpcfg(L"apply \"" + FilePath(L"export.json") + L"\"").exitCode, kExitInvalidFile);
}

// --stop deletes the global values, but LocalDumps stays while an
// application's subkey does, and with it the dumps of every application.
TEST_F(DumpCfg, StopWithApplicationsLeftIsAnOutcomeOfItsOwn) {
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    Seed(AppKeyPath(L"A.exe"), {{L"DumpType", RegValue::Dword(2)}});
    const auto run = Dumpcfg(L"user-apps --stop");
    EXPECT_EQ(run.exitCode, kExitStillDumping) << run.out << run.err;
    EXPECT_NE(run.err.find("EVERY application"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("A.exe"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("dumpcfg user-apps --stop --all"), std::string::npos) << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Absent()}});
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, AppKeyPath(L"A.exe")));
    // Nothing left to stop but the subkeys: the same outcome again.
    EXPECT_EQ(Dumpcfg(L"user-apps --stop").exitCode, kExitStillDumping);

    const auto all = Dumpcfg(L"user-apps --stop --all");
    EXPECT_EQ(all.exitCode, 0u) << all.out << all.err;
    EXPECT_TRUE(NothingStored()) << all.out;
    const auto help = Dumpcfg(L"--help");
    EXPECT_NE(help.out.find("\n  11 "), std::string::npos) << help.out;
}

// --stop --all removes the subkeys and LocalDumps in one run: when a step
// fails, the removals already made are rolled back.
TEST_F(DumpCfg, StopAllRollsBackTheSubkeysWhenAStepFails) {
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    Seed(AppKeyPath(L"A.exe"), {{L"DumpType", RegValue::Dword(2)}});
    Seed(AppKeyPath(L"B.exe"), {{L"DumpCount", RegValue::Dword(4)}});
    const MachineState before = ReadState();
    // The subkeys go first; the global values cannot be deleted after them.
    ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, KEY_ALL_ACCESS, KEY_SET_VALUE));
    const auto run = Dumpcfg(L"user-apps --stop --all");
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    EXPECT_EQ(run.exitCode, Win32Exit(ERROR_ACCESS_DENIED)) << run.out << run.err;
    EXPECT_NE(run.err.find("rolled back"), std::string::npos) << run.err;
    EXPECT_EQ(ReadState(), before);
}

} // namespace
