// dumpcfg end to end: the tool runs as a child process against the test
// prefix's registry, which these tests read back.
#include "CaseName.h"
#include "ChildProcess.h"
#include "Isolation.h"
#include "RegistryHelpers.h"
#include "SetterFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using vyrtest::RegValue;
using vyrtest::ValueMap;

vyrtest::ChildResult Dumpcfg(const std::wstring& arguments) {
    return vyrtest::RunChild(L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" " + arguments);
}

class DumpCfg : public vyrtest::SetterTest {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    void Clear() {
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
        SetterTest::SetUp();
    }

    static bool NothingStored() {
        return !vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl) &&
               !vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    }
};

TEST_F(DumpCfg, MemoryOnAnEmptyKeyWritesWindowsDefaultsAndTheGivenOptions) {
    const auto run = Dumpcfg(L"memory --crash-dump-enabled 2 --minidumps-count 0x10 --send-alert on");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)},
                                          {L"DumpFile", RegValue::String(L"%SystemRoot%\\MEMORY.DMP")},
                                          {L"MinidumpDir", RegValue::String(L"%SystemRoot%\\Minidump")},
                                          {L"MinidumpsCount", RegValue::Dword(16)},
                                          {L"AlwaysKeepMemoryDump", RegValue::Dword(0)},
                                          {L"AutoReboot", RegValue::Dword(1)},
                                          {L"LogEvent", RegValue::Dword(1)},
                                          {L"Overwrite", RegValue::Dword(1)},
                                          {L"SendAlert", RegValue::Dword(1)}});
    EXPECT_NE(run.out.find("CrashDumpEnabled      REG_DWORD 2 (kernel)   (was (absent))"), std::string::npos) << run.out;
}

TEST_F(DumpCfg, MemoryKeepsWhatTheOptionsLeaveOut) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(3)},
                                  {L"DumpFile", RegValue::String(L"D:\\old.dmp", REG_SZ)},
                                  {L"MinidumpDir", RegValue::String(L"D:\\mini")},
                                  {L"MinidumpsCount", RegValue::Dword(9)},
                                  {L"AutoReboot", RegValue::Dword(0)},
                                  {L"Overwrite", RegValue::Dword(0)}});
    const auto run = Dumpcfg(L"memory --log-event off --dump-file \"E:\\new path\\memory.dmp\"");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(3)},
                                          {L"DumpFile", RegValue::String(L"E:\\new path\\memory.dmp")},
                                          {L"MinidumpDir", RegValue::String(L"D:\\mini")},
                                          {L"MinidumpsCount", RegValue::Dword(9)},
                                          {L"AutoReboot", RegValue::Dword(0)},
                                          {L"LogEvent", RegValue::Dword(0)},
                                          {L"Overwrite", RegValue::Dword(0)}});
}

TEST_F(DumpCfg, UserAppsKeepsTheFolderAndRemovesACountOfZero) {
    Seed(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\dumps")},
                                {L"DumpCount", RegValue::Dword(5)},
                                {L"DumpType", RegValue::Dword(2)}});
    auto run = Dumpcfg(L"user-apps --dump-count 0");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\dumps")},
                                        {L"DumpCount", RegValue::Absent()},
                                        {L"DumpType", RegValue::Dword(2)}});

    Clear();
    run = Dumpcfg(L"user-apps --dump-type 0");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::Absent()},
                                        {L"DumpCount", RegValue::Absent()},
                                        {L"DumpType", RegValue::Dword(0)}});
}

TEST_F(DumpCfg, DryRunPrintsThePlanAndWritesNothing) {
    auto run = Dumpcfg(L"memory --crash-dump-enabled 1 --dry-run");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("Would write HKLM\\System\\CurrentControlSet\\Control\\CrashControl"), std::string::npos);
    EXPECT_NE(run.out.find("REG_DWORD 1 (complete)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("nothing written"), std::string::npos);
    run = Dumpcfg(L"user-apps --dump-folder D:\\x --dry-run");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("REG_EXPAND_SZ D:\\x"), std::string::npos) << run.out;
    EXPECT_TRUE(NothingStored());
}

struct BadUsage {
    const char* name;
    const wchar_t* arguments;
    const char* named;   // what the error line must name
};

class DumpCfgBadUsage : public DumpCfg, public ::testing::WithParamInterface<BadUsage> {};

TEST_P(DumpCfgBadUsage, NamesTheFaultShowsUsageExits87AndWritesNothing) {
    const auto run = Dumpcfg(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 87u);
    const std::string firstLine = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(firstLine.find(GetParam().named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Usage"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(NothingStored());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgBadUsage,
    ::testing::Values(BadUsage{"NotANumber", L"memory --crash-dump-enabled abc", "--crash-dump-enabled"},
                      BadUsage{"TooLarge", L"memory --minidumps-count 4294967296", "--minidumps-count"},
                      BadUsage{"Negative", L"user-apps --dump-count -1", "--dump-count"},
                      BadUsage{"NotOnOff", L"memory --auto-reboot maybe", "--auto-reboot"},
                      BadUsage{"EmptyPath", L"memory --dump-file \"\"", "--dump-file"},
                      BadUsage{"UnknownOption", L"user-apps --bogus 1", "--bogus"},
                      BadUsage{"MissingValue", L"user-apps --dump-type", "--dump-type"},
                      BadUsage{"NoSubcommand", L"", "subcommand"},
                      BadUsage{"UnknownSubcommand", L"frobnicate", "frobnicate"}),
    vyrtest::CaseName());

TEST_F(DumpCfg, HelpOnEverySubcommand) {
    for (const auto& [arguments, option] : {std::pair{L"--help", "memory"}, std::pair{L"memory --help", "--minidump-dir"},
                                            std::pair{L"user-apps --help", "--dump-folder"},
                                            std::pair{L"show --help", "--json"}}) {
        const auto run = Dumpcfg(arguments);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(option), std::string::npos) << run.out;
    }
    EXPECT_TRUE(NothingStored());
}

TEST_F(DumpCfg, ShowJsonParsesBackWithEveryValue) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)},
                                  {L"DumpFile", RegValue::String(L"D:\\\u043f\u0430\u043c\u044f\u0442\u044c.dmp", REG_SZ)},
                                  {L"LogEvent", RegValue{true, REG_BINARY, {1, 2, 3}}}});
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}});
    const auto run = Dumpcfg(L"show --json");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc.at("version"), 1);
    const auto& memory = doc.at("memory");
    EXPECT_EQ(memory.at("key"), "HKLM\\System\\CurrentControlSet\\Control\\CrashControl");
    EXPECT_EQ(memory.at("exists"), true);
    const auto& values = memory.at("values");
    EXPECT_EQ(values.size(), 9u);
    EXPECT_EQ(values.at("CrashDumpEnabled"),
              nlohmann::json({{"type", "REG_DWORD"}, {"data", 7}, {"meaning", "automatic"}}));
    EXPECT_EQ(values.at("DumpFile").at("type"), "REG_SZ");
    EXPECT_EQ(values.at("DumpFile").at("data"), "D:\\\xD0\xBF\xD0\xB0\xD0\xBC\xD1\x8F\xD1\x82\xD1\x8C.dmp");
    EXPECT_EQ(values.at("LogEvent"), nlohmann::json({{"type", "REG_BINARY"}, {"data", nullptr}, {"size", 3}}));
    EXPECT_TRUE(values.at("MinidumpsCount").is_null());
    const auto& userApps = doc.at("userApps");
    EXPECT_EQ(userApps.at("values").at("DumpType").at("meaning"), "full");
    EXPECT_TRUE(userApps.at("values").at("DumpFolder").is_null());
}

TEST_F(DumpCfg, ShowTextMarksAbsentKeysAndValues) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    const auto run = Dumpcfg(L"show");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.out.find("HKLM\\System\\CurrentControlSet\\Control\\CrashControl (64-bit view)  [key absent]"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  MinidumpsCount        (absent)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  DumpType              REG_DWORD      1 (mini)"), std::string::npos) << run.out;
}

TEST_F(DumpCfg, FailureExitsWithTheDllsCodeAndItsMessage) {
    ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl));

    const auto run = Dumpcfg(L"memory --crash-dump-enabled 2");
    EXPECT_EQ(run.exitCode, 5u);
    EXPECT_NE(run.err.find("VyrDumps::Memory::Config::Set failed: 5 (0x00000005)"), std::string::npos) << run.err;
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"CrashDumpEnabled"), RegValue::Absent());

    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vyrtest::DisableRegistryIsolation();
    vyrtest::InstallIsolation();
    return RUN_ALL_TESTS();
}
