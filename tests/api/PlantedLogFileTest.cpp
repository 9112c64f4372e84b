// The log folder is writable by every module of the product, and the default
// folder comes from the environment: what a less-privileged user may put at
// the log file's name. The setters' failures in a child process whose trace
// writes there; the victim keeps its bytes and the record still reaches the
// debugger.
#include "CaseName.h"
#include "ChildProcess.h"
#include "DebugStrings.h"
#include "Files.h"
#include "ImportPatch.h"
#include "PipeServer.h"
#include "Isolation.h"
#include "SetterFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using vyrtest::RegValue;

const wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
const std::string kVictim = "victim's own bytes\r\n";
const std::string kRecord = "E> [VyrDumps::Memory::Config::Set] Config.MiniDumps.Dir: NULL or EMPTY\r\n";

constexpr DWORD kFile = 0x0001;
constexpr DWORD kDebugger = 0x0008;
constexpr DWORD kKeepFile = 0x0100;

std::wstring ChildCommand() {
    return L"\"" + vyrtest::BesideExecutable(L"setter_child.exe") + L"\" \"" + vyrtest::PrivateRootPath() +
           L"\" memory-empty-dir";
}

// The folder the fixture links.host_side filled from the host: per case a
// folder whose VyrDumpConfigApi.log is a symbolic link to a victim beside it.
std::wstring HostLinkFolder(const std::string& name) {
    std::wstring folder = L"Z:";
    for (const char c : std::string(VYR_HOST_LINKS_DIR) + "/" + name) folder += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return folder;
}

class PlantedLogFile : public vyrtest::SetterTest {
protected:
    void SetUp() override {
        SetterTest::SetUp();
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kTraceKey);
    }
    static void Configure(DWORD params, const std::wstring& tracePath) {
        Seed(kTraceKey, {{L"EnableMask", RegValue::Dword(8)}, {L"ParamsMask", RegValue::Dword(params)}});
        if (!tracePath.empty()) Seed(kTraceKey, {{L"TracePath", RegValue::String(tracePath, REG_SZ)}});
    }
    // Temp names the default folder of the child's log file.
    static void SetChildTemp(const std::wstring& folder) { SetEnvironmentVariableW(L"Temp", folder.c_str()); }
};

enum class Folder { TracePath, Temp };
enum class Link { Hard, HostSymbolic };

struct PlantCase {
    const char* name;
    Folder folder;
    Link link;
    DWORD params;
};

class PlantedLink : public PlantedLogFile, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedLink, LeavesTheTargetAsItWas) {
    const PlantCase& c = GetParam();
    std::wstring folder;
    std::wstring victim;
    if (c.link == Link::Hard) {
        folder = vyrtest::WorkDirectory() + L"\\logs";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        victim = vyrtest::WorkDirectory() + L"\\victim.txt";
        vyrtest::WriteBytes(victim, kVictim);
        ASSERT_TRUE(CreateHardLinkW((folder + L"\\VyrDumpConfigApi.log").c_str(), victim.c_str(), nullptr));
    } else {
        folder = HostLinkFolder(c.name);
        victim = folder + L"\\..\\" + std::wstring(c.name, c.name + std::strlen(c.name)) + L".victim";
        ASSERT_EQ(vyrtest::ReadBytes(victim), kVictim) << "the fixture links.host_side makes the link; run through ctest";
        ASSERT_EQ(vyrtest::ReadBytes(folder + L"\\VyrDumpConfigApi.log"), kVictim) << "Wine follows the host's link";
    }
    Configure(kFile | kDebugger | c.params, c.folder == Folder::TracePath ? folder : std::wstring());
    if (c.folder == Folder::Temp) SetChildTemp(folder);

    DWORD exitCode = 0;
    const auto strings = vyrtest::DebugStrings(ChildCommand(), exitCode);
    EXPECT_EQ(exitCode, 87u);
    EXPECT_EQ(strings, std::vector<std::string>{kRecord});
    EXPECT_EQ(vyrtest::ReadBytes(victim), kVictim);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedLink,
    ::testing::Values(PlantCase{"HardLinkInTheLogFolderEmptied", Folder::TracePath, Link::Hard, 0},
                      PlantCase{"HardLinkInTheLogFolderKept", Folder::TracePath, Link::Hard, kKeepFile},
                      PlantCase{"HardLinkInTempEmptied", Folder::Temp, Link::Hard, 0},
                      PlantCase{"HardLinkInTempKept", Folder::Temp, Link::Hard, kKeepFile},
                      PlantCase{"HostLinkInTheLogFolderEmptied", Folder::TracePath, Link::HostSymbolic, 0},
                      PlantCase{"HostLinkInTempKept", Folder::Temp, Link::HostSymbolic, kKeepFile}),
    vyrtest::CaseName());

// A link whose target does not exist yet: opening it must not create it.
TEST_F(PlantedLogFile, ADanglingHostLinkDoesNotCreateItsTarget) {
    const std::wstring folder = HostLinkFolder("DanglingHostLink");
    const std::wstring target = folder + L"\\..\\DanglingHostLink.created";
    ASSERT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the fixture links.host_side makes the link and no target; run through ctest";
    Configure(kFile | kDebugger, folder);
    DWORD exitCode = 0;
    const auto strings = vyrtest::DebugStrings(ChildCommand(), exitCode);
    EXPECT_EQ(exitCode, 87u);
    EXPECT_EQ(strings, std::vector<std::string>{kRecord});
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES);
}


// Every write of the DLL, with the kind of handle it went to.
std::vector<DWORD> g_writtenTypes;
decltype(&WriteFile) g_realWriteFile = nullptr;

BOOL WINAPI RecordingWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    g_writtenTypes.push_back(GetFileType(file));
    return g_realWriteFile(file, data, size, written, overlapped);
}

// With the keep bit the start writes its separator into whatever it opened.
// A pipe opened for appending takes no bytes anyway (for a pipe that right
// creates an instance), so what matters is that nothing but a file on a disk
// is ever written to; the level a server may impersonate at is held by
// OpenFlags below.
TEST_F(PlantedLogFile, APipeNamedByTempIsNeverWrittenTo) {
    vyrtest::ImportPatch patch(vyrtest::ProductModule(), "kernel32.dll", "WriteFile",
                               reinterpret_cast<const void*>(&RecordingWriteFile));
    ASSERT_TRUE(patch.Installed());
    g_realWriteFile = patch.Original<decltype(&WriteFile)>();
    const std::wstring pipeFolder = L"\\\\.\\pipe\\vyr-test-" + std::to_wstring(GetCurrentProcessId());
    Configure(kFile | kKeepFile, L"");
    SetChildTemp(pipeFolder);
    vyrtest::PipeServer server(pipeFolder + L"\\VyrDumpConfigApi.log");

    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"D:\\memory.dmp";
    EXPECT_EQ(VyrDumps::Memory::Config::Set(memory), 87u);
    server.Stop();
    EXPECT_GE(server.Connections(), 1) << "the open reached the pipe";
    EXPECT_EQ(server.Received(), "");
    EXPECT_EQ(g_writtenTypes, std::vector<DWORD>{}) << "no write to a handle that is no file on a disk";
}

// What every open of the log file asks for, seen through the DLL's import
// table: Wine's pipe server impersonates at any level the client names, so
// the level is checked where the client names it.
struct Open {
    DWORD access;
    DWORD disposition;
    DWORD flags;
};
std::vector<Open> g_opens;
decltype(&CreateFileW) g_realCreateFile = nullptr;

HANDLE WINAPI RecordingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile) {
    g_opens.push_back({access, disposition, flags});
    return g_realCreateFile(path, access, share, security, disposition, flags, templateFile);
}

struct OpenCase {
    const char* name;
    bool fileExists;
    std::vector<DWORD> dispositions;   // the start's opens, then the record's
};

class OpenFlags : public PlantedLogFile, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFlags, AllowIdentificationOnlyFollowNoReparsePointAndCreateOnlyWhereNothingStands) {
    vyrtest::ImportPatch patch(vyrtest::ProductModule(), "kernel32.dll", "CreateFileW",
                               reinterpret_cast<const void*>(&RecordingCreateFile));
    ASSERT_TRUE(patch.Installed());
    g_realCreateFile = patch.Original<decltype(&CreateFileW)>();
    g_opens.clear();
    const std::wstring log = vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log";
    if (GetParam().fileExists) vyrtest::WriteBytes(log, "old\r\n");
    Configure(kFile, vyrtest::WorkDirectory());

    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"D:\\memory.dmp";
    EXPECT_EQ(VyrDumps::Memory::Config::Set(memory), 87u);
    EXPECT_EQ(vyrtest::ReadBytes(log), kRecord);

    std::vector<DWORD> dispositions;
    for (const Open& open : g_opens) dispositions.push_back(open.disposition);
    EXPECT_EQ(dispositions, GetParam().dispositions);
    ASSERT_FALSE(g_opens.empty());
    // The start empties the file on the checked handle, which needs write access.
    EXPECT_EQ(g_opens.front().access, static_cast<DWORD>(SYNCHRONIZE | FILE_APPEND_DATA | FILE_WRITE_DATA));
    EXPECT_EQ(g_opens.back().access, static_cast<DWORD>(SYNCHRONIZE | FILE_APPEND_DATA));
    for (const Open& open : g_opens)
        EXPECT_EQ(open.flags, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                                                 SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFlags,
                         ::testing::Values(OpenCase{"ExistingFile", true, {OPEN_EXISTING, OPEN_EXISTING}},
                                           OpenCase{"NewFile", false, {OPEN_EXISTING, CREATE_NEW, OPEN_EXISTING}}),
                         vyrtest::CaseName());

} // namespace
