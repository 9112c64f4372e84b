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
                                            std::pair{L"show --help", "--json"}, std::pair{L"diagnose --help", "--json"},
                                            std::pair{L"apply --help", "--check"}}) {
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


namespace {

const wchar_t kUserLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
const wchar_t kWow64LocalDumps[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

class DumpCfgDiagnose : public DumpCfg {
protected:
    void TearDown() override {
        vyrtest::DeleteKeyTree(HKEY_CURRENT_USER, kUserLocalDumps);
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kWow64LocalDumps);
        DumpCfg::TearDown();
    }

    static const nlohmann::json* Find(const nlohmann::json& findings, const std::string& key, const std::string& value) {
        for (const auto& f : findings)
            if (f.at("key") == key && (value.empty() ? f.at("value").is_null() : f.at("value") == value)) return &f;
        return nullptr;
    }
};

TEST_F(DumpCfgDiagnose, ReportsWhatKeepsDumpsFromAppearing) {
    const std::wstring app = std::wstring(vyrtest::kLocalDumps) + L"\\app.exe";
    vyrtest::WriteValue(HKEY_CURRENT_USER, kUserLocalDumps, L"DumpType", RegValue::Dword(2));
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(0)},
                                {L"DumpType", RegValue::Dword(1)},
                                {L"CustomDumpFlags", RegValue::Dword(2)},
                                {L"DumpFolder", RegValue::String(L"C:\\no\\such\\folder")}});
    Seed(app, {{L"DumpFolder", RegValue::String(L"D:\\app")}});
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kWow64LocalDumps, L"DumpType", RegValue::Dword(2));
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(5)},
                                  {L"DumpFile", RegValue::String(L"%SystemRoot%\\MEMORY.DMP")}});

    const auto run = Dumpcfg(L"diagnose --json");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc.at("version"), 1);
    const auto& findings = doc.at("findings");
    const std::string local = "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
    const std::string crash = "HKLM\\System\\CurrentControlSet\\Control\\CrashControl";
    struct Expected {
        std::string key, value, severity, mention;
    };
    for (const Expected& e : {Expected{"HKCU\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps", "DumpType", "warning", "ignored"},
                              Expected{local, "DumpCount", "warning", "app.exe"},
                              Expected{local, "CustomDumpFlags", "warning", "DumpType 0"},
                              Expected{local, "DumpFolder", "warning", "does not exist"},
                              Expected{local + "\\app.exe", "", "info", "app.exe"},
                              Expected{"HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps", "", "warning", "32-bit"},
                              Expected{crash, "CrashDumpEnabled", "warning", "not one of"},
                              Expected{crash, "DumpFile", "info", "as stored"},
                              Expected{crash, "MinidumpsCount", "info", "default"}}) {
        SCOPED_TRACE(e.key + "\\" + e.value);
        const nlohmann::json* f = Find(findings, e.key, e.value);
        ASSERT_NE(f, nullptr) << run.out;
        EXPECT_EQ(f->at("severity"), e.severity);
        EXPECT_NE((f->at("message").get<std::string>() + f->at("data").get<std::string>()).find(e.mention), std::string::npos)
            << f->dump();
    }
    EXPECT_NE(Find(findings, crash, "DumpFile")->at("data").get<std::string>().find("expands to C:\\windows\\MEMORY.DMP"),
              std::string::npos);
    EXPECT_NE(Find(findings, local + "\\app.exe", "")->at("data").get<std::string>().find("DumpFolder = REG_EXPAND_SZ D:\\app"),
              std::string::npos);

    const auto text = Dumpcfg(L"diagnose");
    ASSERT_EQ(text.exitCode, 0u);
    size_t lines = 0;
    for (char c : text.out) lines += c == '\n' ? 1 : 0;
    EXPECT_EQ(lines, findings.size()) << "one line per finding";
    EXPECT_NE(text.out.find("warning " + crash + "\\CrashDumpEnabled = REG_DWORD 5 (unknown): "), std::string::npos) << text.out;
}

TEST_F(DumpCfgDiagnose, AnAutomaticDebuggerIsReportedOnlyWithAutoOne) {
    const wchar_t aeDebug[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
    const RegValue savedAuto = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, aeDebug, L"Auto");
    const RegValue savedDebugger = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, aeDebug, L"Debugger");
    const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, aeDebug, L"Debugger", RegValue::String(L"dbg.exe -p %ld", REG_SZ));
    for (const auto& [autoValue, reported] : {std::pair{RegValue::String(L"1", REG_SZ), true},
                                              std::pair{RegValue::String(L"0", REG_SZ), false}}) {
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, aeDebug, L"Auto", autoValue);
        const auto doc = nlohmann::json::parse(Dumpcfg(L"diagnose --json").out);
        EXPECT_EQ(Find(doc.at("findings"), key, "Debugger") != nullptr, reported);
    }
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, aeDebug, L"Auto", savedAuto);
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, aeDebug, L"Debugger", savedDebugger);
}

class DumpCfgApply : public DumpCfg {
protected:
    static std::wstring WriteFile(const std::string& json) {
        const std::wstring path = vyrtest::WorkDirectory() + L"\\desired.json";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
        CloseHandle(file);
        return L"\"" + path + L"\"";
    }
};

TEST_F(DumpCfgApply, AppliesKeepsWhatIsLeftOutAndIsIdempotent) {
    Seed(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(7)},
                                  {L"DumpFile", RegValue::String(L"D:\\keep.dmp")},
                                  {L"MinidumpDir", RegValue::String(L"D:\\mini")},
                                  {L"AutoReboot", RegValue::Dword(1)}});
    const std::wstring file = WriteFile(R"({"version": 1,
        "memory": {"crashDumpEnabled": 2, "autoReboot": false, "minidumpsCount": 5},
        "userApps": {"dumpFolder": "%LOCALAPPDATA%\\CrashDumps", "dumpType": 2}})");

    auto check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, 1u) << "drift";
    EXPECT_NE(check.out.find("drift HKLM\\System\\CurrentControlSet\\Control\\CrashControl\\CrashDumpEnabled: REG_DWORD 7 (automatic) -> REG_DWORD 2 (kernel)"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"CrashDumpEnabled"), RegValue::Dword(7))
        << "--check writes nothing";

    auto apply = Dumpcfg(L"apply " + file);
    ASSERT_EQ(apply.exitCode, 0u) << apply.err;
    EXPECT_NE(apply.out.find("changed HKLM\\System\\CurrentControlSet\\Control\\CrashControl\\AutoReboot: REG_DWORD 1 -> REG_DWORD 0"),
              std::string::npos)
        << apply.out;
    ExpectValues(vyrtest::kCrashControl, {{L"CrashDumpEnabled", RegValue::Dword(2)},
                                          {L"DumpFile", RegValue::String(L"D:\\keep.dmp")},
                                          {L"MinidumpDir", RegValue::String(L"D:\\mini")},
                                          {L"MinidumpsCount", RegValue::Dword(5)},
                                          {L"AutoReboot", RegValue::Dword(0)}});
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"%LOCALAPPDATA%\\CrashDumps")},
                                        {L"DumpCount", RegValue::Absent()},
                                        {L"DumpType", RegValue::Dword(2)}});

    apply = Dumpcfg(L"apply " + file);
    EXPECT_EQ(apply.exitCode, 0u);
    EXPECT_NE(apply.out.find("No change"), std::string::npos) << apply.out;
    check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, 0u) << check.out;

    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    check = Dumpcfg(L"apply " + file + L" --check");
    EXPECT_EQ(check.exitCode, 1u);
    EXPECT_NE(check.out.find("LocalDumps\\DumpType: REG_DWORD 1 (mini) -> REG_DWORD 2 (full)"), std::string::npos) << check.out;
}

struct BadFile {
    const char* name;
    const char* json;
    const char* named;
};

class DumpCfgApplyInvalid : public DumpCfgApply, public ::testing::WithParamInterface<BadFile> {};

TEST_P(DumpCfgApplyInvalid, NamesTheFieldAndWritesNothing) {
    const auto run = Dumpcfg(L"apply " + WriteFile(GetParam().json));
    EXPECT_EQ(run.exitCode, 13u);
    EXPECT_NE(run.err.find(GetParam().named), std::string::npos) << run.err;
    EXPECT_TRUE(NothingStored());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgApplyInvalid,
    ::testing::Values(BadFile{"NotJson", "{version: 1", "not valid JSON"},
                      BadFile{"NotAnObject", "[1]", "expected an object"},
                      BadFile{"NoVersion", R"({"memory": {}})", "version: required"},
                      BadFile{"OtherVersion", R"({"version": 2})", "version: only version 1"},
                      BadFile{"UnknownTopField", R"({"version": 1, "bogus": 1})", "bogus: unknown field"},
                      BadFile{"UnknownMemoryField", R"({"version": 1, "memory": {"dumpfile": "x"}})", "memory.dumpfile: unknown field"},
                      BadFile{"EmptyDumpFile", R"({"version": 1, "memory": {"dumpFile": ""}})", "memory.dumpFile: must not be empty"},
                      BadFile{"FlagNotBoolean", R"({"version": 1, "memory": {"autoReboot": 1}})", "memory.autoReboot: expected true or false"},
                      BadFile{"NegativeNumber", R"({"version": 1, "memory": {"crashDumpEnabled": -1}})", "memory.crashDumpEnabled"},
                      BadFile{"NumberTooLarge", R"({"version": 1, "memory": {"minidumpsCount": 4294967296}})", "memory.minidumpsCount"},
                      BadFile{"NumberAsString", R"({"version": 1, "userApps": {"dumpType": "2"}})", "userApps.dumpType"},
                      BadFile{"SectionNotObject", R"({"version": 1, "userApps": 3})", "userApps: expected an object"}),
    vyrtest::CaseName());

TEST_F(DumpCfgApply, AMissingFileIsTheSystemsCode) {
    const auto run = Dumpcfg(L"apply C:\\no\\such\\desired.json");
    EXPECT_EQ(run.exitCode, 3u) << run.err;  // ERROR_PATH_NOT_FOUND
    EXPECT_NE(run.err.find("cannot read"), std::string::npos);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vyrtest::DisableRegistryIsolation();
    vyrtest::InstallIsolation();
    return RUN_ALL_TESTS();
}
