// The package's fleet scripts (examples/dumpcfg/*.cmd) as the engines run
// them: under cmd.exe, against the prefix's registry. The exit status is the
// one cmd.exe ends with, whole (a Linux shell would see it modulo 256).
#include "tests/dumpcfg/DumpCfgFixture.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace dumpcfgtest;

// A file the tool refuses, marked so for the schema's check of the tests' files.
struct BadFile {
    const char* text;
};

std::wstring Script(const wchar_t* name) {
    std::string path = "Z:" VYR_EXAMPLES "/";
    for (char& c : path)
        if (c == '/') c = '\\';
    return std::wstring(path.begin(), path.end()) + name;
}

vyrtest::ChildResult RunScript(const wchar_t* name) {
    return vyrtest::RunChild(L"cmd.exe /d /c \"" + Script(name) + L"\"", 120000);
}

// One line on standard output, CR LF ended.
std::string OnlyLine(const std::string& out) {
    const size_t end = out.find("\r\n");
    EXPECT_EQ(end + 2, out.size()) << "one line:\n" << out;
    return out.substr(0, end);
}

// DUMPCFG names the built tool; DESIRED, when set, the file (by default the
// package's desired-state.json beside the scripts).
class DumpCfgFleet : public DumpCfg {
protected:
    void SetUp() override {
        DumpCfg::SetUp();
        SetEnvironmentVariableW(L"DUMPCFG", vyrtest::BesideExecutable(L"dumpcfg.exe").c_str());
        SetEnvironmentVariableW(L"DESIRED", nullptr);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"DUMPCFG", nullptr);
        SetEnvironmentVariableW(L"DESIRED", nullptr);
        SetEnvironmentVariableW(L"DUMPCFG_LOG", nullptr);
        DumpCfg::TearDown();
    }
};

TEST_F(DumpCfgFleet, DetectionFindsTheDriftRemediationMendsItAndTheSecondRunIsClean) {
    const auto drift = RunScript(L"detect.cmd");
    EXPECT_EQ(drift.exitCode, 1u) << drift.out << drift.err;
    EXPECT_EQ(OnlyLine(drift.out).rfind("Drift: ", 0), 0u) << drift.out;
    EXPECT_TRUE(NothingStored()) << "detection writes nothing";

    const auto mend = RunScript(L"remediate.cmd");
    EXPECT_EQ(mend.exitCode, 0u) << mend.out << mend.err;
    EXPECT_NE(mend.out.find("written " + kCrashControlShown), std::string::npos) << mend.out;

    const auto clean = RunScript(L"detect.cmd");
    EXPECT_EQ(clean.exitCode, 0u) << clean.out << clean.err;
    EXPECT_EQ(OnlyLine(clean.out).rfind("Compliant: ", 0), 0u) << clean.out;
    const auto again = RunScript(L"remediate.cmd");
    EXPECT_EQ(again.exitCode, 0u) << again.err;
    EXPECT_NE(again.out.find("No change"), std::string::npos) << again.out;

    // Drift of one value, mended by the startup script, into its log.
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"DumpCount", RegValue::Dword(99));
    EXPECT_EQ(RunScript(L"detect.cmd").exitCode, 1u);
    const std::wstring log = FilePath(L"startup.log");
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"DUMPCFG_LOG", log.c_str());
    const auto startup = RunScript(L"startup.cmd");
    EXPECT_EQ(startup.exitCode, 0u) << startup.out << startup.err;
    EXPECT_NE(ReadFile(L"startup.log").find("written " + kLocalDumpsShown), std::string::npos) << ReadFile(L"startup.log");
    EXPECT_EQ(RunScript(L"detect.cmd").exitCode, 0u);
}

TEST_F(DumpCfgFleet, AnInvalidFileIsReportedWithTheToolsStatus) {
    SetEnvironmentVariableW(L"DESIRED", FilePath(L"bad.json").c_str());
    WriteFile(BadFile{R"({"version": 1, "memory": {"dumpFile": ""}})"}.text, L"bad.json");
    const auto detect = RunScript(L"detect.cmd");
    EXPECT_EQ(detect.exitCode, 3u) << detect.out << detect.err;
    EXPECT_EQ(OnlyLine(detect.out).rfind("Error: dumpcfg apply --check exited 3", 0), 0u) << detect.out;
    for (const wchar_t* script : {L"remediate.cmd", L"startup.cmd"}) {
        const auto run = RunScript(script);
        EXPECT_EQ(run.exitCode, 3u) << run.out << run.err;
        EXPECT_NE(run.err.find("memory.dumpFile: must not be empty"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(NothingStored());
}

// A state apply cannot reach: the remediation fails with the tool's outcome
// and its reason instead of reporting a mend the next detection undoes.
TEST_F(DumpCfgFleet, ARemediationThatCannotReachTheStateFails) {
    SetEnvironmentVariableW(L"DESIRED", FilePath(L"nolocaldumps.json").c_str());
    WriteFile(R"({"version": 1, "userApps": null})", L"nolocaldumps.json");
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(3)}});
    Seed(AppKeyPath(L"A.exe"), {{L"DumpType", RegValue::Dword(2)}});
    EXPECT_EQ(RunScript(L"detect.cmd").exitCode, 1u);
    for (int round = 0; round < 2; ++round) {
        const auto mend = RunScript(L"remediate.cmd");
        EXPECT_EQ(mend.exitCode, 11u) << round << mend.out << mend.err;
        EXPECT_NE(mend.err.find("A.exe"), std::string::npos) << mend.err;
        EXPECT_EQ(RunScript(L"detect.cmd").exitCode, 1u) << round;
    }
}

// detect.cmd echoed DESIRED unquoted (an & ran the rest as a command) and
// sent the tool's standard error to nul: the engine saw a status alone.
TEST_F(DumpCfgFleet, DetectionQuotesTheFileAndPassesTheToolsErrorLineOn) {
    ASSERT_TRUE(CreateDirectoryW(FilePath(L"a&b !").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    WriteFile(BadFile{R"({"version": 1, "memory": {"dumpFile": ""}})"}.text, L"a&b !\\bad.json");
    const std::wstring file = FilePath(L"a&b !\\bad.json");
    SetEnvironmentVariableW(L"DESIRED", file.c_str());
    const auto detect = RunScript(L"detect.cmd");
    EXPECT_EQ(detect.exitCode, 3u) << detect.out << detect.err;
    const std::string shown = dumpcfg::ToUtf8(file);
    EXPECT_EQ(OnlyLine(detect.out), "Error: dumpcfg apply --check exited 3 for \"" + shown + "\": dumpcfg: " + shown +
                                        ": memory.dumpFile: must not be empty");
    EXPECT_TRUE(detect.err.empty()) << detect.err;

    WriteFile(R"({"version": 1, "userApps": {"dumpCount": 4}})", L"a&b !\\good.json");
    const std::wstring good = FilePath(L"a&b !\\good.json");
    SetEnvironmentVariableW(L"DESIRED", good.c_str());
    const auto drift = RunScript(L"detect.cmd");
    EXPECT_EQ(drift.exitCode, 1u) << drift.out << drift.err;
    EXPECT_EQ(OnlyLine(drift.out), "Drift: the crash dump settings differ from \"" + dumpcfg::ToUtf8(good) + "\"");
    EXPECT_TRUE(drift.err.empty()) << drift.err;
    EXPECT_TRUE(NothingStored());
}

// A tool that cannot be started is the engine's error too, with cmd.exe's line.
TEST_F(DumpCfgFleet, DetectionOfAMissingToolSaysWhy) {
    SetEnvironmentVariableW(L"DUMPCFG", FilePath(L"no-such-dumpcfg.exe").c_str());
    const auto detect = RunScript(L"detect.cmd");
    EXPECT_EQ(detect.exitCode, 9009u) << detect.out << detect.err;
    const std::string line = OnlyLine(detect.out);
    EXPECT_EQ(line.rfind("Error: dumpcfg apply --check exited 9009 for \"", 0), 0u) << line;
    EXPECT_NE(line.find("no-such-dumpcfg.exe"), std::string::npos) << line;
}

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? dumpcfg::ToUtf8(std::wstring(name, size)) : std::string();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// startup.cmd's log had the tool's lines alone: no time, no computer name.
TEST_F(DumpCfgFleet, EachLineOfTheStartupLogCarriesTheTimeAndTheComputerName) {
    ASSERT_TRUE(CreateDirectoryW(FilePath(L"log a&b !").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring log = FilePath(L"log a&b !\\startup.log");
    DeleteFileW(log.c_str());
    SetEnvironmentVariableW(L"DUMPCFG_LOG", log.c_str());
    for (int run = 0; run < 2; ++run) {
        const auto startup = RunScript(L"startup.cmd");
        EXPECT_EQ(startup.exitCode, 0u) << startup.out << startup.err;
    }
    const std::string name = ComputerName();
    ASSERT_FALSE(name.empty());
    const std::string text = ReadFile(L"log a&b !\\startup.log");
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 4u) << text;
    for (const std::string& line : lines) {
        const size_t at = line.find(" " + name + " ");
        ASSERT_NE(at, std::string::npos) << line;
        // The date and the time before it, as the machine writes them.
        const std::string stamp = line.substr(0, at);
        EXPECT_TRUE(stamp.find(':') != std::string::npos &&
                    std::any_of(stamp.begin(), stamp.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            << line;
    }
    EXPECT_NE(text.find(" written " + kCrashControlShown), std::string::npos) << text;
    EXPECT_NE(text.find("No change"), std::string::npos) << text;
    EXPECT_NE(text.find(" startup.cmd: exit status 0 of dumpcfg apply"), std::string::npos) << text;
    // The tool's output does not stay beside the log.
    EXPECT_EQ(GetFileAttributesW((log + L".run").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(RunScript(L"detect.cmd").exitCode, 0u);
}

// With DUMPCFG_LOG in a folder that does not exist, startup.cmd exited 0
// and never ran the tool: it now says so and runs the tool without the log.
TEST_F(DumpCfgFleet, AStartupLogThatCannotBeWrittenIsSaidAndTheToolRunsWithoutIt) {
    const std::wstring log = FilePath(L"no-such-folder\\startup.log");
    SetEnvironmentVariableW(L"DUMPCFG_LOG", log.c_str());
    const auto startup = RunScript(L"startup.cmd");
    EXPECT_EQ(startup.exitCode, 0u) << startup.out << startup.err;
    EXPECT_NE(startup.err.find("startup.cmd: cannot write the log \"" + dumpcfg::ToUtf8(log) + "\"; dumpcfg runs without it"),
              std::string::npos)
        << startup.err;
    EXPECT_NE(startup.out.find("written " + kCrashControlShown), std::string::npos) << startup.out;
    EXPECT_EQ(GetFileAttributesW(FilePath(L"no-such-folder").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(RunScript(L"detect.cmd").exitCode, 0u);

    // The tool's own status when it fails, log or not.
    WriteFile(BadFile{R"({"version": 1, "memory": {"dumpFile": ""}})"}.text, L"bad.json");
    SetEnvironmentVariableW(L"DESIRED", FilePath(L"bad.json").c_str());
    const auto failed = RunScript(L"startup.cmd");
    EXPECT_EQ(failed.exitCode, 3u) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("memory.dumpFile: must not be empty"), std::string::npos) << failed.err;
}

// The sample named D:\DedicatedDump.sys: a machine without D: got a warning,
// exit 0 and no kernel dump.
TEST_F(DumpCfgFleet, TheSampleDesiredStateNamesNoVolumeButC) {
    const auto mend = RunScript(L"remediate.cmd");
    EXPECT_EQ(mend.exitCode, 0u) << mend.out << mend.err;
    EXPECT_EQ(mend.err.find("cannot be read"), std::string::npos) << mend.err;
    std::wstring path = Script(L"desired-state.json");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    CloseHandle(file);
    std::vector<std::string> paths;
    const std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_string() && j.get<std::string>().size() >= 2 && j.get<std::string>()[1] == ':') paths.push_back(j);
        if (j.is_structured())
            for (const auto& item : j) walk(item);
    };
    walk(nlohmann::json::parse(text));
    EXPECT_FALSE(paths.empty());
    for (const std::string& p : paths) EXPECT_TRUE(p[0] == 'C' || p[0] == 'c') << p;
}

// A Win32 failure exits 1000 + N: cmd.exe hands it on whole.
TEST_F(DumpCfgFleet, AWin32FailureReachesTheEngineWhole) {
    Seed(vyrtest::kCrashControl, {{L"AutoReboot", RegValue::Dword(1)}});
    vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, KEY_QUERY_VALUE);
    const auto run = RunScript(L"remediate.cmd");
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    EXPECT_EQ(run.exitCode, Win32Exit(5)) << run.out << run.err;
}

// A startup script and a remediation at the same time, with a detection
// beside them: both end with the state written, and nothing is left to mend.
TEST_F(DumpCfgFleet, OverlappingRunsEndInTheDesiredState) {
    for (int round = 0; round < 3; ++round) {
        DumpCfg::Clear();
        vyrtest::ChildResult results[3];
        const wchar_t* scripts[3] = {L"startup.cmd", L"remediate.cmd", L"detect.cmd"};
        std::thread runs[3];
        for (int i = 0; i < 3; ++i) runs[i] = std::thread([&, i] { results[i] = RunScript(scripts[i]); });
        for (std::thread& t : runs) t.join();
        EXPECT_EQ(results[0].exitCode, 0u) << round << results[0].out << results[0].err;
        EXPECT_EQ(results[1].exitCode, 0u) << round << results[1].out << results[1].err;
        EXPECT_LE(results[2].exitCode, 1u) << round << results[2].out << results[2].err;
        const auto after = RunScript(L"detect.cmd");
        EXPECT_EQ(after.exitCode, 0u) << round << after.out;
    }
}

} // namespace
