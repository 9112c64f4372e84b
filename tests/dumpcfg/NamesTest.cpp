// Applications' names as Windows Error Reporting matches them (the names it
// cannot match are cases of DumpCfgAppBadUsage), and the read-only view of
// one application.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

TEST_F(DumpCfg, ForceTakesAnotherEndingAsTheProgramsName) {
    const auto run = Dumpcfg(L"app MyAgent.com --dump-count 3 --force");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(AppKeyPath(L"MyAgent.com"), {{L"DumpCount", RegValue::Dword(3)}});
}

// app NAME with no option created the subkey, and on a machine without
// LocalDumps with it dumps of every application.
TEST_F(DumpCfg, AppWithoutAnOptionShowsAndCreatesNothing) {
    auto run = Dumpcfg(L"app MyAgent.exe");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_TRUE(NothingStored());
    // The key is still named although it is absent, so the reader sees where the settings would
    // stand.
    EXPECT_NE(run.out.find(kLocalDumpsShown + "\\MyAgent.exe (64-bit view)  [key absent]"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("effective"), std::string::npos) << "no LocalDumps: nothing is dumped\n" << run.out;
    EXPECT_EQ(run.out.find("CrashControl"), std::string::npos) << run.out;

    // The two seeds split the settings: DumpFolder stands only in LocalDumps and DumpType only in
    // the application's subkey, so the view has to combine both levels.
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\global")}});
    Seed(AppKeyPath(L"MyAgent.exe"), {{L"DumpType", RegValue::Dword(2)}});
    // Taken after the seeding, so the comparisons below catch only what the runs themselves
    // change.
    const MachineState before = ReadState();
    // Three ways to the same view: registry key names ignore case, so myagent.exe finds the seeded
    // MyAgent.exe, and --dry-run without a setting still only shows.
    for (const wchar_t* arguments : {L"app MyAgent.exe", L"show --app myagent.exe", L"app MyAgent.exe --dry-run"}) {
        run = Dumpcfg(arguments);
        SCOPED_TRACE(std::string(arguments, arguments + std::wcslen(arguments)));
        ASSERT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_NE(run.out.find("  DumpType              REG_DWORD      2 (full)"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("    DumpFolder          REG_EXPAND_SZ D:\\global   (global)"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kCrashControlShown), std::string::npos) << run.out;
        EXPECT_EQ(ReadState(), before);
    }
    // An application without a subkey of its own is dumped with the global settings.
    run = Dumpcfg(L"show --app Other.exe");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("Other.exe (64-bit view)  [key absent]"), std::string::npos) << run.out;
    // DumpCount was seeded at neither level, so the 10 has to come from the default and be marked
    // as such.
    EXPECT_NE(run.out.find("    DumpCount           REG_DWORD 10   (default)"), std::string::npos) << run.out;
    EXPECT_EQ(ReadState(), before);
}

TEST_F(DumpCfg, ShowAppJsonIsShowJsonForThatApplicationAlone) {
    // The second application gives the filter something to leave out; with one alone the size
    // check below would prove nothing.
    Seed(AppKeyPath(L"MyAgent.exe"), {{L"DumpCount", RegValue::Dword(3)}});
    Seed(AppKeyPath(L"Other.exe"), {{L"DumpCount", RegValue::Dword(4)}});
    const auto run = Dumpcfg(L"show --app MyAgent.exe --json");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    // The reference is the tool's own full output, so the two forms cannot drift apart. Output
    // that is not JSON makes parse throw, which fails the test.
    const auto whole = nlohmann::json::parse(Dumpcfg(L"show --json").out);
    EXPECT_EQ(doc.at("version"), 1);
    EXPECT_FALSE(doc.contains("memory"));
    EXPECT_FALSE(doc.contains("userApps"));
    ASSERT_EQ(doc.at("apps").size(), 1u) << run.out;
    EXPECT_EQ(doc.at("apps").at("MyAgent.exe"), whole.at("apps").at("MyAgent.exe"));
}

TEST_F(DumpCfg, ShowAppOfAnUnreadableKeyIsAnError) {
    Seed(AppKeyPath(L"MyAgent.exe"), {{L"DumpCount", RegValue::Dword(3)}});
    // The rights left lack KEY_QUERY_VALUE, so reading the values is denied although the key
    // exists.
    ASSERT_TRUE(vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, AppKeyPath(L"MyAgent.exe"), KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE));
    const auto run = Dumpcfg(L"show --app MyAgent.exe");
    // Lifted before the checks, so the key does not stay restricted whatever they find.
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, AppKeyPath(L"MyAgent.exe"));
    // Error 5 is ERROR_ACCESS_DENIED, so the exit status is 1000 + 5 = 1005.
    EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.out << run.err;
    EXPECT_NE(run.err.find("cannot read " + kLocalDumpsShown + "\\MyAgent.exe: 5"), std::string::npos) << run.err;
}

} // namespace
