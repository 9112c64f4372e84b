// The setters' failures as records, in a child process whose module trace
// reads the settings written here: to the log file, and to a real debugger.
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DebugStrings.h"
#include "tests/support/Files.h"
#include "tests/support/Isolation.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/SetterFixture.h"

#include <string>
#include <vector>

namespace {

using vyrtest::RegValue;

// The parent process writes trace settings under its private registry root, then starts a child
// that is given the same root as its HKLM, so the module in the child finds them. SetUp deletes
// the trace key first, so a test that seeds nothing runs its child without settings. Settings have
// to be in place before the child starts, because the trace reads them once per process. Exit code
// and output are then compared as a whole, so an extra record fails a test as surely as a missing
// one.
const wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";

// The program and the root are quoted because their paths may hold spaces. The action is appended
// bare, so it has to be a single word: the child refuses any argument count but the one it
// expects.
std::wstring ChildCommand(const std::wstring& action, const wchar_t* program = L"setter_child.exe") {
    return L"\"" + vyrtest::BesideExecutable(program) + L"\" \"" + vyrtest::PrivateRootPath() + L"\" " + action;
}

class TraceEndToEnd : public vyrtest::SetterTest {
protected:
    void SetUp() override {
        vyrtest::RunInAProcessOfItsOwn();
        if (IsSkipped()) return;
        SetterTest::SetUp();
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTraceKey);
    }
    static void Configure(DWORD params) {
        Seed(kTraceKey, {{L"EnableMask", RegValue::Dword(8)},
                         {L"ParamsMask", RegValue::Dword(params)},
                         {L"TracePath", RegValue::String(vyrtest::WorkDirectory(), REG_SZ)}});
    }
    static std::wstring LogPath() { return vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log"; }
};

struct RecordCase {
    const char* name;
    const wchar_t* action;
    bool denyWrites;
    unsigned long result;
    std::string log;
};

class SetterRecords : public TraceEndToEnd, public ::testing::WithParamInterface<RecordCase> {
protected:
    // Runs also when an ASSERT ended the test early, so a restricted key can't make the writes of
    // a later test fail. Cases that restricted nothing pass through here too.
    void TearDown() override {
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    }
};

TEST_P(SetterRecords, LandInTheLogFile) {
    const RecordCase& c = GetParam();
    Configure(0x0001 | 0x8000);
    // Both keys are restricted, whichever setter the action calls. A restriction that fails ends
    // the test here, before a child that can still write would return 0 where 5 is expected.
    if (c.denyWrites) {
        ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl));
        ASSERT_TRUE(vyrtest::RestrictToReading(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps));
    }
    const auto child = vyrtest::RunChild(ChildCommand(c.action));
    EXPECT_EQ(child.exitCode, c.result);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), c.log);
}

const std::string kModule = "[VyrDumpConfigApi] E> ";

// 87 is ERROR_INVALID_PARAMETER and 5 is ERROR_ACCESS_DENIED. With both strings null the DumpFile
// check returns first, hence a single record. The user-apps action passes a count of 0, which
// deletes DumpCount; finding no such value counts as success and leaves no record. In the rights,
// 0x00000002 is KEY_SET_VALUE, and 0x00000102 adds KEY_WOW64_64KEY.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetterRecords,
    ::testing::Values(
        RecordCase{"EmptyDumpFile", L"memory-empty-file", false, 87,
                   kModule + "[VyrDumps::Memory::Config::Set] Config.DumpFile: NULL or EMPTY\r\n"},
        RecordCase{"BothNullOnlyTheFirstMessage", L"memory-both-null", false, 87,
                   kModule + "[VyrDumps::Memory::Config::Set] Config.DumpFile: NULL or EMPTY\r\n"},
        RecordCase{"EmptyMiniDumpsDir", L"memory-empty-dir", false, 87,
                   kModule + "[VyrDumps::Memory::Config::Set] Config.MiniDumps.Dir: NULL or EMPTY\r\n"},
        RecordCase{"SuccessWritesNothing", L"memory", false, 0, ""},
        RecordCase{"CountDeletionOfAbsentValueIsSilent", L"user-apps", false, 0, ""},
        RecordCase{"MemoryAccessDenied", L"memory", true, 5,
                   kModule + "[Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: "
                             "\"System\\CurrentControlSet\\Control\\CrashControl\", AccessRights: 0x00000002), "
                             "0x00000005\r\n"},
        RecordCase{"UserAppsAccessDenied", L"user-apps", true, 5,
                   kModule + "[Registry::Key::CreateSubKey] RegCreateKeyEx(KeyName: "
                             "\"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps\", AccessRights: "
                             "0x00000102), 0x00000005\r\n"}),
    vyrtest::CaseName());

// A folder the text turns into a local drive path: the drive alone gets its
// backslash, and a slash after the drive separates like a backslash. The
// records land there, not in the default folder (Temp, the work folder).
struct BuiltFolderCase {
    const char* name;
    std::wstring tracePath;   // "{work}" for the work folder
    std::wstring log;
};

class BuiltFolder : public TraceEndToEnd, public ::testing::WithParamInterface<BuiltFolderCase> {
protected:
    void TearDown() override { DeleteFileW(Log().c_str()); }
    std::wstring Log() const { return Place(GetParam().log); }
    static std::wstring Place(std::wstring text) {
        const size_t at = text.find(L"{work}");
        if (at == std::wstring::npos) return text;
        return text.substr(0, at) + vyrtest::WorkDirectory() + text.substr(at + 6);
    }
};

TEST_P(BuiltFolder, TakesTheRecords) {
    const std::string record = kModule + "[VyrDumps::Memory::Config::Set] Config.MiniDumps.Dir: NULL or EMPTY\r\n";
    DeleteFileW(Log().c_str());
    std::wstring tracePath = Place(GetParam().tracePath);
    if (tracePath.size() > 2 && tracePath[2] == L'\\') tracePath[2] = L'/';
    Seed(kTraceKey, {{L"EnableMask", RegValue::Dword(8)},
                     {L"ParamsMask", RegValue::Dword(0x0001 | 0x8000)},
                     {L"TracePath", RegValue::String(tracePath, REG_SZ)}});
    SetEnvironmentVariableW(L"Temp", vyrtest::WorkDirectory().c_str());
    const auto child = vyrtest::RunChild(ChildCommand(L"memory-empty-dir"));
    EXPECT_EQ(child.exitCode, 87u);
    EXPECT_EQ(vyrtest::ReadBytes(Log()), record);
    EXPECT_EQ(GetFileAttributesW(LogPath().c_str()), INVALID_FILE_ATTRIBUTES) << "the default folder";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltFolder,
    ::testing::Values(BuiltFolderCase{"DriveAlone", L"C:", L"C:\\VyrDumpConfigApi.log"},
                      // The work folder written "C:/..." after its drive.
                      BuiltFolderCase{"SlashAfterTheDrive", L"{work}\\slashed/below", L"{work}\\slashed\\below\\VyrDumpConfigApi.log"}),
    vyrtest::CaseName());

TEST_F(TraceEndToEnd, RecordsReachARealDebugger) {
    Configure(0x0008);
    DWORD exitCode = 0;
    const auto strings = vyrtest::DebugStrings(ChildCommand(L"memory-empty-dir"), exitCode);
    EXPECT_EQ(exitCode, 87u);
    // One string for one record, and without the module name that the log file puts in front of
    // "E>".
    EXPECT_EQ(strings, std::vector<std::string>{"E> [VyrDumps::Memory::Config::Set] Config.MiniDumps.Dir: NULL or EMPTY\r\n"});
    EXPECT_EQ(GetFileAttributesW(LogPath().c_str()), INVALID_FILE_ATTRIBUTES) << "no log file without the file bit";
}

// The setter's result doesn't depend on tracing: it is still 87 with no settings to read.
TEST_F(TraceEndToEnd, NoTraceKeyNoRecordNoFile) {
    DWORD exitCode = 0;
    const auto strings = vyrtest::DebugStrings(ChildCommand(L"memory-empty-file"), exitCode);
    EXPECT_EQ(exitCode, 87u);
    EXPECT_TRUE(strings.empty());
}

// The engine allocated a console of its own. FreeLibrary destroys the engine,
// which frees the console; a process that ends holds the loader lock while
// the module goes, and the engine is left to the system then.
struct ExitCase {
    // The reports are the child's whole standard output in order: "traced" after the failing call,
    // "FreeConsole" from the patched import while FreeLibrary runs, "unloaded" once it has
    // returned.
    const char* name;
    const wchar_t* how;
    std::string reports;
};

class ModuleExit : public TraceEndToEnd, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ModuleExit, FreesTheConsoleOnlyOnFreeLibrary) {
    Seed(kTraceKey, {{L"EnableMask", RegValue::Dword(8)}, {L"ParamsMask", RegValue::Dword(0x0010)}});
    const auto child = vyrtest::RunChild(ChildCommand(GetParam().how, L"exit_child.exe"));
    // Exit codes 3 to 7 tell which step failed in the child: 3 arguments or redirection, 4 loading
    // the DLL, 5 finding the export, 6 patching the import, 7 an unexpected setter result.
    EXPECT_EQ(child.exitCode, 0u) << child.err;
    EXPECT_EQ(child.out, GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleExit,
                         ::testing::Values(ExitCase{"FreeLibrary", L"free-library", "traced\nFreeConsole\nunloaded\n"},
                                           ExitCase{"ProcessEnd", L"exit-process", "traced\n"}),
                         vyrtest::CaseName());

} // namespace
