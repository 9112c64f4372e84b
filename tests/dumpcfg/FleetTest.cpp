// The package's fleet scripts (examples/dumpcfg/*.cmd) as the engines run
// them: under cmd.exe, against the prefix's registry. The exit status is the
// one cmd.exe ends with, whole (a Linux shell would see it modulo 256).
#include "DumpCfgFixture.h"

#include <thread>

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
