// What the tool says before it writes: diagnose's checks on the planned
// state, paths Windows would resolve elsewhere refused, the restart a
// CrashControl change waits for, and one JSON result object a run.
#include "tests/support/CaseName.h"
#include "tests/dumpcfg/DumpCfgFixture.h"

namespace {

using namespace dumpcfgtest;

const wchar_t kMemoryManagement[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";

// A page file of 16 MB on C:, far below any machine's memory, and put back after.
class DumpCfgAdvice : public DumpCfg {
protected:
    // The base fixture is set up first and torn down last, so PagingFiles is read, replaced and
    // put back while the base fixture is in force.
    void SetUp() override {
        DumpCfg::SetUp();
        savedPagingFiles_ = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"PagingFiles");
        // The two numbers are the initial and the maximum size in MB. The page file advice in the
        // cases below quotes this 16, so the two have to change together.
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"PagingFiles",
                            RegValue::String(L"C:\\pagefile.sys 16 16", REG_SZ));
    }
    void TearDown() override {
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kMemoryManagement, L"PagingFiles", savedPagingFiles_);
        DumpCfg::TearDown();
    }

private:
    RegValue savedPagingFiles_;
};

// A path Windows reads in a process and folder of its own: refused (usage,
// naming the option or member), and written as given with --force.
struct PathCase {
    const char* name;
    std::wstring arguments;   // {FILE} is replaced by the quoted path of file
    std::string file;
    // The exit status tells where the bad path came from: kExitUsage for an option,
    // kExitInvalidFile for a member of an applied file.
    unsigned long refusedWith;
    std::string named;
};

class DumpCfgPath : public DumpCfgAdvice, public ::testing::WithParamInterface<PathCase> {};

// Replaces the first {FILE} only, 6 being the length of that marker; arguments without it come
// back unchanged. The path is put in as it is, so the caller must pass it already quoted.
std::wstring WithFile(std::wstring arguments, const std::wstring& file) {
    const size_t at = arguments.find(L"{FILE}");
    if (at != std::wstring::npos) arguments.replace(at, 6, file);
    return arguments;
}

// The same command line runs twice, and only --force differs, so the path alone explains the
// refusal. NothingStored in between shows that the refusal came before any write. The forced run
// is checked for having stored something, not for the exact value.
TEST_P(DumpCfgPath, IsRefusedWithoutForceAndWrittenWithIt) {
    const PathCase& c = GetParam();
    const std::wstring arguments = WithFile(c.arguments, c.file.empty() ? L"" : WriteFile(c.file));
    const auto refused = Dumpcfg(arguments);
    EXPECT_EQ(refused.exitCode, c.refusedWith) << refused.out << refused.err;
    EXPECT_NE(refused.err.find(c.named), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--force writes it anyway"), std::string::npos) << refused.err;
    EXPECT_TRUE(NothingStored());
    const auto forced = Dumpcfg(arguments + L" --force");
    EXPECT_EQ(forced.exitCode, 0u) << forced.out << forced.err;
    EXPECT_FALSE(NothingStored());
    vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
}

// C:MEMORY.DMP depends on the current folder of drive C: and \MEMORY.DMP on the current drive, so
// both count as relative although they look rooted. In the raw JSON string the doubled backslashes
// are JSON's own escapes: the folder that the tool reads there is \\srv\dumps.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgPath,
    ::testing::Values(
        PathCase{"RelativeDumpFile", L"memory --dump-file MEMORY.DMP", "", kExitUsage, "--dump-file: 'MEMORY.DMP' is a relative path"},
        PathCase{"DriveRelativeDumpFile", L"memory --dump-file C:MEMORY.DMP", "", kExitUsage, "relative path"},
        PathCase{"RootedWithoutADrive", L"memory --dump-file \\MEMORY.DMP", "", kExitUsage, "relative path"},
        PathCase{"RelativeMinidumpDir", L"memory --minidump-dir Minidump", "", kExitUsage, "--minidump-dir: 'Minidump'"},
        PathCase{"RelativeDedicatedFile", L"memory --dedicated-dump-file dedicated.sys", "", kExitUsage,
                 "--dedicated-dump-file: 'dedicated.sys' is a relative path"},
        PathCase{"UncDumpFile", L"memory --dump-file \\\\srv\\dumps\\MEMORY.DMP", "", kExitUsage, "is not on a local drive"},
        PathCase{"RelativeAppFolder", L"app a.exe --dump-folder dumps", "", kExitUsage, "--dump-folder: 'dumps'"},
        PathCase{"UncGlobalFolder", L"user-apps --dump-folder \\\\srv\\dumps", "", kExitUsage, "is not on a local drive"},
        PathCase{"UncFolderWithFullDumpsInAFile", L"apply {FILE}",
                 R"({"version": 1, "userApps": {"dumpFolder": "\\\\srv\\dumps", "dumpType": 2}})", kExitInvalidFile,
                 "userApps.dumpFolder: '\\\\srv\\dumps' is not on a local drive"},
        PathCase{"RelativeDumpFileInAFile", L"apply {FILE}", R"({"version": 1, "memory": {"dumpFile": "MEMORY.DMP"}})",
                 kExitInvalidFile, "memory.dumpFile: 'MEMORY.DMP' is a relative path"}),
    vyrtest::CaseName());

// Fully qualified by Win32's rule, which takes / as \: written without a word.
TEST_F(DumpCfgAdvice, AForwardSlashPathAndAnExpandedOneAreLocalPaths) {
    // Exit status 0 without --force is the point here. The folder must also be stored just as
    // typed, with its forward slashes and the one at the end.
    const auto run = Dumpcfg(L"memory --minidump-dir C:/Minidump/ --dump-file %SystemRoot%\\MEMORY.DMP");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    ExpectValues(vyrtest::kCrashControl, {{L"MinidumpDir", RegValue::String(L"C:/Minidump/")}});
    const auto folder = Dumpcfg(L"user-apps --dump-folder \"\"");
    EXPECT_EQ(folder.exitCode, 0u) << "an empty DumpFolder is Windows' default folder\n" << folder.err;
}

// What diagnose would find once the run is written, said by the run itself,
// on stderr and in the JSON, the same in a dry run; exit status unchanged.
struct AdviceCase {
    const char* name;
    std::wstring arguments;
    std::string said;
};

class DumpCfgPlannedAdvice : public DumpCfgAdvice, public ::testing::WithParamInterface<AdviceCase> {};

// The real run comes last because it changes what the plan starts from: once app a.exe has created
// LocalDumps, a later dry run would have no new key to warn about. One command can raise several
// warnings, so the JSON check looks through all the messages for the expected text.
TEST_P(DumpCfgPlannedAdvice, IsSaidByTheDryRunAndTheRun) {
    const AdviceCase& c = GetParam();
    const auto dry = Dumpcfg(c.arguments + L" --dry-run");
    EXPECT_EQ(dry.exitCode, 0u) << dry.err;
    EXPECT_NE(dry.err.find(c.said), std::string::npos) << dry.err;
    EXPECT_TRUE(NothingStored()) << "a dry run writes nothing";
    const auto json = Dumpcfg(c.arguments + L" --dry-run --json");
    bool inJson = false;
    const auto doc = nlohmann::json::parse(json.out);
    for (const auto& w : doc.at("warnings"))
        inJson = inJson || w.at("message").get<std::string>().find(c.said) != std::string::npos;
    EXPECT_TRUE(inJson) << json.out;
    const auto run = Dumpcfg(c.arguments);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
}

// The first case rests on the 16 MB page file of the fixture. The flags and the page filter are
// each given beside a setting that makes them useless, DumpType 2 and CrashDumpEnabled 2, and that
// is advice, not an error: the run still ends with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgPlannedAdvice,
    ::testing::Values(
        AdviceCase{"CompleteDumpInASmallPageFile", L"memory --crash-dump-enabled 1",
                   "diagnose would find: the page file on the boot volume C: has an initial size of 16 MB"},
        AdviceCase{"FlagsIgnoredByAFullDump",
                   L"app a.exe --dump-type 2 --custom-dump-flags MiniDumpWithFullMemory", "used only with DumpType 0"},
        AdviceCase{"CrashControlWaitsForTheRestart", L"memory --auto-reboot off", "takes effect at the next restart"},
        AdviceCase{"FilterPagesWithoutACompleteDump", L"memory --crash-dump-enabled 2 --filter-pages on",
                   "used only with CrashDumpEnabled 1"},
        AdviceCase{"FirstAppCreatesLocalDumps", L"app a.exe --dump-count 3", "EVERY application"}),
    vyrtest::CaseName());

// Two ways to stay silent: a change under LocalDumps, and a CrashControl command whose value is
// already stored. The first --auto-reboot off is an ASSERT because the second one proves nothing
// unless the value was really written.
TEST_F(DumpCfgAdvice, OnlyACrashControlChangeWaitsForTheRestart) {
    const auto run = Dumpcfg(L"user-apps --dump-count 3");
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err.find("restart"), std::string::npos) << run.err;
    ASSERT_EQ(Dumpcfg(L"memory --auto-reboot off").exitCode, 0u);
    const auto unchanged = Dumpcfg(L"memory --auto-reboot off");
    EXPECT_EQ(unchanged.err.find("restart"), std::string::npos) << "nothing changes\n" << unchanged.err;
}

// --json: stdout holds one object with the plan, each key's outcome, the
// warnings and the exit status with its meaning, whatever the outcome.
struct JsonCase {
    const char* name;
    std::wstring arguments;
    std::string file;
    unsigned long exitCode;
    std::string command, outcome;   // the first key's outcome; empty: no key
};

class DumpCfgJson : public DumpCfgAdvice, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(DumpCfgJson, PrintsOneResultObject) {
    const JsonCase& c = GetParam();
    // This 5 decides several outcomes below: --dump-count 5 is "unchanged" and a file with 5
    // "matches", while the 7 in kDrifting gives "drift" with --check and "written" without it.
    Seed(vyrtest::kLocalDumps, {{L"DumpCount", RegValue::Dword(5)}});
    // Without a file's text, {FILE} is where export writes.
    DeleteFileW(FilePath(L"exported.json").c_str());
    // The old exported.json is deleted first because export writes a new file only, so a file left
    // by an earlier run would make the Export case fail. Its path is quoted here by hand.
    const std::wstring file = c.file.empty() ? L"\"" + FilePath(L"exported.json") + L"\"" : WriteFile(c.file);
    const auto run = Dumpcfg(WithFile(c.arguments, file) + L" --json");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    nlohmann::json doc;
    // An ASSERT, because the lookups below need a parsed object. Any stray text on stdout around
    // the object makes the parse throw.
    ASSERT_NO_THROW(doc = nlohmann::json::parse(run.out)) << "stdout is the object alone:\n" << run.out;
    EXPECT_EQ(doc.at("version"), 1);
    EXPECT_EQ(doc.at("command"), c.command);
    EXPECT_EQ(doc.at("exit").at("code"), c.exitCode);
    EXPECT_FALSE(doc.at("exit").at("meaning").get<std::string>().empty()) << doc.dump(2);
    // An empty outcome stands for a run that failed before it had a key to report, so the message
    // has to carry the reason instead.
    if (c.outcome.empty()) {
        EXPECT_TRUE(doc.at("keys").empty()) << doc.dump(2);
        EXPECT_FALSE(doc.at("message").is_null()) << "a failure says why";
    } else {
        ASSERT_FALSE(doc.at("keys").empty()) << doc.dump(2);
        EXPECT_EQ(doc.at("keys")[0].at("outcome"), c.outcome) << doc.dump(2);
    }
}

// A file the tool refuses, marked so for the schema's check of the tests' files.
struct BadFile {
    const char* text;
};

const char kDrifting[] = R"({"version": 1, "userApps": {"dumpCount": 7}})";

// Refusals at three stages must still print the object: a bad option value, a file of the wrong
// version and a path that needs --force. Export without a file name is a usage error here, since
// --json needs standard output for the result object.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCfgJson,
    ::testing::Values(
        JsonCase{"MemoryWritten", L"memory --minidumps-count 4", "", 0, "memory", "written"},
        JsonCase{"MemoryDryRun", L"memory --minidumps-count 4 --dry-run", "", 0, "memory", "would write"},
        JsonCase{"UserAppsUnchanged", L"user-apps --dump-count 5", "", 0, "user-apps", "unchanged"},
        JsonCase{"Stop", L"user-apps --stop", "", 0, "user-apps", "written"},
        JsonCase{"AppWritten", L"app a.exe --dump-count 2", "", 0, "app", "written"},
        JsonCase{"AppRemovedThatIsNotThere", L"app a.exe --remove", "", 0, "app", "unchanged"},
        JsonCase{"ApplyWritten", L"apply {FILE}", kDrifting, 0, "apply", "written"},
        JsonCase{"CheckDrift", L"apply {FILE} --check", kDrifting, kExitDrift, "apply", "drift"},
        JsonCase{"CheckMatches", L"apply {FILE} --check", R"({"version": 1, "userApps": {"dumpCount": 5}})", 0, "apply",
                 "matches"},
        JsonCase{"InvalidFile", L"apply {FILE}", BadFile{R"({"version": 2})"}.text, kExitInvalidFile, "apply", ""},
        JsonCase{"UsageError", L"memory --crash-dump-enabled x", "", kExitUsage, "memory", ""},
        JsonCase{"RefusedPath", L"memory --dump-file MEMORY.DMP", "", kExitUsage, "memory", ""},
        JsonCase{"Export", L"export {FILE}", "", 0, "export", "exported"},
        JsonCase{"ExportToStandardOutput", L"export", "", kExitUsage, "export", ""}),
    vyrtest::CaseName());

// The first half follows one value through the plan: it was not stored, so "before" is null, not
// 0, and "after" holds 3. The second half makes the registry refuse access and checks that the
// same kind of object reports it.
TEST_F(DumpCfgAdvice, JsonCarriesThePlanAndAWin32FailureWithItsMeaning) {
    const auto run = Dumpcfg(L"memory --crash-dump-enabled 3 --json");
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    const auto& plan = doc.at("plan").at(0);
    EXPECT_EQ(plan.at("key"), kCrashControlShown);
    EXPECT_EQ(plan.at("values").at(0).at("name"), "CrashDumpEnabled");
    EXPECT_EQ(plan.at("values").at(0).at("after").at("data"), 3);
    EXPECT_TRUE(plan.at("values").at(0).at("before").is_null());

    vyrtest::RestrictKey(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, KEY_SET_VALUE);
    const auto denied = Dumpcfg(L"memory --crash-dump-enabled 2 --json");
    // Lifted before the checks, so that a failed expectation can't leave the key restricted for
    // later tests.
    vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    // Win32 error N ends the process with 1000 + N, as the tool's help says, so access denied, 5,
    // gives 1005 both here and in the object's exit code.
    EXPECT_EQ(denied.exitCode, Win32Exit(5)) << denied.err;
    const auto failed = nlohmann::json::parse(denied.out);
    EXPECT_EQ(failed.at("exit").at("code"), Win32Exit(5));
    // rfind with start position 0 can match only at the beginning, so this tests that the meaning
    // starts with the error's number in decimal and hex; the text after it is left open.
    EXPECT_EQ(failed.at("exit").at("meaning").get<std::string>().rfind("Win32 error 5 (0x00000005)", 0), 0u)
        << failed.dump(2);
}

} // namespace
