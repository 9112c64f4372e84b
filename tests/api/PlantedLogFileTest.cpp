// The log folder is writable by every module of the product, and the default
// folder comes from the environment: what a less-privileged user may put at
// the log file's name, in a folder level, or name as the folder. The setters'
// failures in a child process whose trace writes there; the victim keeps its
// bytes, nothing is created where the user points, and the record still
// reaches the debugger.
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DebugStrings.h"
#include "tests/support/Files.h"
#include "tests/support/HandleDisguise.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/Isolation.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/PipeServer.h"
#include "tests/support/SetterFixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vyrtest::RegValue;

const wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
const std::string kVictim = "victim's own bytes\r\n";
const std::string kRecord = "E> [VyrDumps::Memory::Config::Set] Config.MiniDumps.Dir: NULL or EMPTY\r\n";
const std::string kSeparator = "\r\n" + std::string(68, '*') + "\r\n\r\n";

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
        vyrtest::RunInAProcessOfItsOwn();
        if (IsSkipped()) return;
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
enum class Link { Hard, HostSymbolic, HostToTheSameName };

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
        const std::wstring name(c.name, c.name + std::strlen(c.name));
        // The same name in another folder: a check of the name alone passes it.
        victim = c.link == Link::HostSymbolic ? folder + L"\\..\\" + name + L".victim"
                                              : folder + L"\\..\\" + name + L".other\\VyrDumpConfigApi.log";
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
                      PlantCase{"HostLinkInTempKept", Folder::Temp, Link::HostSymbolic, kKeepFile},
                      PlantCase{"HostLinkToASameNamedFileEmptied", Folder::TracePath, Link::HostToTheSameName, 0},
                      PlantCase{"HostLinkToASameNamedFileInTempKept", Folder::Temp, Link::HostToTheSameName, kKeepFile}),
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


// The same folders on another drive letter: the fixture links.host_side
// makes C:\...\SameFoldersOnAnotherDrive a link to Z:\...\SameFoldersOnAnotherDrive,
// the one folder under both letters. The log file opened on C: ends on Z:,
// every name on the way alike but the drive's: refused, the victim kept.
TEST_F(PlantedLogFile, TheSameFoldersOnAnotherDriveAreRefused) {
    const std::wstring onZ = HostLinkFolder("SameFoldersOnAnotherDrive");
    const std::wstring onC = L"C" + onZ.substr(1);
    const std::wstring victim = onZ + L"\\VyrDumpConfigApi.log";
    ASSERT_EQ(vyrtest::ReadBytes(victim), kVictim) << "the fixture links.host_side makes the link; run through ctest";
    ASSERT_EQ(vyrtest::ReadBytes(onC + L"\\VyrDumpConfigApi.log"), kVictim) << "Wine follows the host's link";
    for (const DWORD params : {DWORD{0}, kKeepFile}) {
        SCOPED_TRACE(params);
        Configure(kFile | kDebugger | params, onC);
        DWORD exitCode = 0;
        const auto strings = vyrtest::DebugStrings(ChildCommand(), exitCode);
        EXPECT_EQ(exitCode, 87u);
        EXPECT_EQ(strings, std::vector<std::string>{kRecord});
        EXPECT_EQ(vyrtest::ReadBytes(victim), kVictim);
    }
}

// The folder that Wine serves \\127.0.0.1\NAME from: the prefix's
// dosdevices\unc\127.0.0.1\NAME, reached through the host's drive.
std::wstring ShareFolder(const std::wstring& name) {
    wchar_t prefix[1024];
    const DWORD length = GetEnvironmentVariableW(L"WINEPREFIX", prefix, 1024);
    if (length == 0 || length >= 1024) return {};
    std::wstring folder = L"Z:";
    for (DWORD i = 0; i < length; ++i) folder += prefix[i] == L'/' ? L'\\' : prefix[i];
    for (const wchar_t* level : {L"\\dosdevices\\unc", L"\\127.0.0.1"}) {
        folder += level;
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    return folder + L"\\" + name;
}

// Names below a folder, recursively; the folder itself is not listed.
void ListInto(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& names) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        names.push_back(prefix + name);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ListInto(folder + L"\\" + name, prefix + name + L"\\", names);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

std::string Entries(const std::wstring& folder) {
    std::vector<std::wstring> names;
    ListInto(folder, L"", names);
    std::string text;
    for (const auto& name : names) text += std::string(name.begin(), name.end()) + ";";
    return text;
}

// A folder level that is a link to another folder (on Windows any user may
// make a missing level such as C:\ProgramData\Vyr a junction before the
// installer comes): nothing is created at the link's target, no log written.
struct LinkedLevelCase {
    const char* name;
    Folder folder;
};

class LinkedLevel : public PlantedLogFile, public ::testing::WithParamInterface<LinkedLevelCase> {};

TEST_P(LinkedLevel, CreatesNothingAtItsTarget) {
    const LinkedLevelCase& c = GetParam();
    const std::wstring base = HostLinkFolder(c.name);
    const std::wstring target = base + L"\\..\\" + std::wstring(c.name, c.name + std::strlen(c.name)) + L".target";
    ASSERT_NE(GetFileAttributesW((base + L"\\J\\Vyr").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the fixture links.host_side makes the link; run through ctest";
    ASSERT_EQ(Entries(target), "");
    const std::wstring folder = base + L"\\J\\Vyr\\Logs\\Deeper";
    Configure(kFile | kDebugger, c.folder == Folder::TracePath ? folder : std::wstring());
    if (c.folder == Folder::Temp) SetChildTemp(folder);

    DWORD exitCode = 0;
    const auto strings = vyrtest::DebugStrings(ChildCommand(), exitCode);
    EXPECT_EQ(exitCode, 87u);
    EXPECT_EQ(strings, std::vector<std::string>{kRecord});
    EXPECT_EQ(Entries(target), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkedLevel,
                         ::testing::Values(LinkedLevelCase{"LinkedLevelInTheLogFolder", Folder::TracePath},
                                           LinkedLevelCase{"LinkedLevelInTemp", Folder::Temp}),
                         vyrtest::CaseName());

// What a user may name as the default folder instead of one on a local
// drive: a pipe, whose server would learn who calls and could act as the
// caller; a share, where a privileged caller would authenticate; a relative
// folder, which lands in whatever folder the caller works in. None is ever
// opened or created; the records go to the next default folder, Tmp.
enum class Named { Pipe, LongFormPipe, Share, Relative };

struct NamedFolderCase {
    const char* name;
    Named kind;
};

class FolderNamedByTemp : public PlantedLogFile, public ::testing::WithParamInterface<NamedFolderCase> {};

TEST_P(FolderNamedByTemp, IsNeverReachedAndTheRecordsGoToTheNextDefault) {
    const NamedFolderCase& c = GetParam();
    const std::wstring unique = L"vyr-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::wstring(c.name, c.name + std::strlen(c.name));
    const std::wstring fallback = vyrtest::WorkDirectory() + L"\\fallback";
    ASSERT_TRUE(CreateDirectoryW(fallback.c_str(), nullptr));
    SetEnvironmentVariableW(L"Tmp", fallback.c_str());

    std::unique_ptr<vyrtest::PipeServer> server;
    std::wstring share;
    std::wstring temp;
    switch (c.kind) {
    case Named::Pipe:
    case Named::LongFormPipe:
        server = std::make_unique<vyrtest::PipeServer>(L"\\\\.\\pipe\\" + unique + L"\\VyrDumpConfigApi.log");
        ASSERT_TRUE(server->Listening());
        temp = (c.kind == Named::Pipe ? L"\\\\.\\pipe\\" : L"\\\\?\\pipe\\") + unique;
        break;
    case Named::Share:
        share = ShareFolder(unique);
        ASSERT_FALSE(share.empty()) << "WINEPREFIX names the prefix";
        ASSERT_TRUE(CreateDirectoryW(share.c_str(), nullptr)) << GetLastError();
        ASSERT_NE(GetFileAttributesW((L"\\\\127.0.0.1\\" + unique).c_str()), INVALID_FILE_ATTRIBUTES)
            << "Wine serves the share from the prefix";
        temp = L"\\\\127.0.0.1\\" + unique + L"\\x";
        break;
    case Named::Relative:
        temp = L"logs";   // the child works in the work folder, as this process does
        break;
    }
    SetChildTemp(temp);
    Configure(kFile | kDebugger, L"");

    DWORD exitCode = 0;
    const auto strings = vyrtest::DebugStrings(ChildCommand(), exitCode);
    EXPECT_EQ(exitCode, 87u);
    EXPECT_EQ(strings, std::vector<std::string>{kRecord});
    EXPECT_EQ(vyrtest::ReadBytes(fallback + L"\\VyrDumpConfigApi.log"), kRecord);
    if (server != nullptr) {
        server->Stop();
        EXPECT_EQ(server->Connections(), 0) << "the pipe was opened";
    }
    if (!share.empty()) {
        EXPECT_EQ(Entries(share), "") << "created on the share";
        std::vector<std::wstring> names;
        ListInto(share, share + L"\\", names);
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            if (!DeleteFileW(name->c_str())) RemoveDirectoryW(name->c_str());
        RemoveDirectoryW(share.c_str());
    }
    EXPECT_EQ(GetFileAttributesW((vyrtest::WorkDirectory() + L"\\logs").c_str()), INVALID_FILE_ATTRIBUTES)
        << "created relative to the current folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderNamedByTemp,
                         ::testing::Values(NamedFolderCase{"Pipe", Named::Pipe},
                                           NamedFolderCase{"LongFormPipe", Named::LongFormPipe},
                                           NamedFolderCase{"Share", Named::Share},
                                           NamedFolderCase{"Relative", Named::Relative}),
                         vyrtest::CaseName());

// Every write of the DLL, with the kind of handle it went to.
std::vector<DWORD> g_writtenTypes;
decltype(&WriteFile) g_realWriteFile = nullptr;

BOOL WINAPI RecordingWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    g_writtenTypes.push_back(GetFileType(file));
    return g_realWriteFile(file, data, size, written, overlapped);
}

// A pipe named as the default folder is never opened, not even to be
// refused: the records go to the next default folder. The server listens
// before the DLL runs and counts a client that comes and goes at once, so a
// single open would show.
TEST_F(PlantedLogFile, APipeNamedByTempIsNeverWrittenTo) {
    vyrtest::ImportPatch patch(vyrtest::ProductModule(), "kernel32.dll", "WriteFile",
                               reinterpret_cast<const void*>(&RecordingWriteFile));
    ASSERT_TRUE(patch.Installed());
    g_realWriteFile = patch.Original<decltype(&WriteFile)>();
    const std::wstring pipeFolder = L"\\\\.\\pipe\\vyr-test-" + std::to_wstring(GetCurrentProcessId());
    Configure(kFile | kKeepFile, L"");
    SetChildTemp(pipeFolder);
    SetEnvironmentVariableW(L"Tmp", vyrtest::WorkDirectory().c_str());
    vyrtest::PipeServer server(pipeFolder + L"\\VyrDumpConfigApi.log");
    ASSERT_TRUE(server.Listening());

    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"D:\\memory.dmp";
    EXPECT_EQ(VyrDumps::Memory::Config::Set(memory), 87u);
    server.Stop();
    EXPECT_EQ(server.Connections(), 0) << "the open reached the pipe";
    EXPECT_EQ(server.Received(), "");
    EXPECT_EQ(g_writtenTypes, (std::vector<DWORD>{FILE_TYPE_DISK, FILE_TYPE_DISK}))
        << "the separator and the record, each to a file on a disk";
    EXPECT_EQ(vyrtest::ReadBytes(vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log"), kSeparator + kRecord);
}

// The log file's own open sent to a pipe, which no path the trace takes can
// name any more: the handle is refused by its own type, before any write.
std::wstring g_redirectFrom;
std::wstring g_redirectTo;
decltype(&CreateFileW) g_realOpen = nullptr;

HANDLE WINAPI RedirectingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (CompareStringOrdinal(path, -1, g_redirectFrom.c_str(), -1, TRUE) == CSTR_EQUAL) path = g_redirectTo.c_str();
    return g_realOpen(path, access, share, security, disposition, flags, templateFile);
}

// With the keep bit the start writes its separator into whatever it opened.
// A pipe opened for appending takes no bytes anyway (for a pipe that right
// creates an instance), so what matters is that nothing but a file on a disk
// is ever written to; the level a server may impersonate at is held by
// OpenFlags below.
TEST_F(PlantedLogFile, APipeReachedAtTheLogFilesNameIsNeverWrittenTo) {
    vyrtest::ImportPatch writes(vyrtest::ProductModule(), "kernel32.dll", "WriteFile",
                                reinterpret_cast<const void*>(&RecordingWriteFile));
    vyrtest::ImportPatch opens(vyrtest::ProductModule(), "kernel32.dll", "CreateFileW",
                               reinterpret_cast<const void*>(&RedirectingCreateFile));
    ASSERT_TRUE(writes.Installed() && opens.Installed());
    g_realWriteFile = writes.Original<decltype(&WriteFile)>();
    g_realOpen = opens.Original<decltype(&CreateFileW)>();
    g_redirectFrom = vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log";
    g_redirectTo = L"\\\\.\\pipe\\vyr-test-" + std::to_wstring(GetCurrentProcessId()) + L"\\VyrDumpConfigApi.log";
    Configure(kFile | kKeepFile, vyrtest::WorkDirectory());
    vyrtest::PipeServer server(g_redirectTo);
    ASSERT_TRUE(server.Listening());

    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"D:\\memory.dmp";
    EXPECT_EQ(VyrDumps::Memory::Config::Set(memory), 87u);
    server.Stop();
    EXPECT_GE(server.Connections(), 1) << "the open reached the pipe";
    EXPECT_EQ(server.Received(), "");
    EXPECT_EQ(g_writtenTypes, std::vector<DWORD>{}) << "no write to a handle that is no file on a disk";
}

// What the log file's handle shows, replaced in the DLL's import table where
// Wine cannot show it (HandleDisguise.h): a file squatted at the log's name by
// a second account is simulated. The log is in the default folder, as a
// service's would be, and holds the squatter's line.
struct HandleCase {
    const char* name;
    vyrtest::Disguise shows;
    const char* owner;   // a SID string, for Disguise::Owner
    DWORD params;
    bool accepted;
};

const std::string kForged = "forged line\r\n";

class LogFileHandle : public PlantedLogFile, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(LogFileHandle, IsRefusedBeforeAnythingIsEmptiedOrWritten) {
    const HandleCase& c = GetParam();
    const std::wstring log = vyrtest::WorkDirectory() + L"\\VyrDumpConfigApi.log";
    vyrtest::HandleDisguise disguise(vyrtest::ProductModule(), L"\\\\?\\" + log, c.shows, c.owner);
    ASSERT_TRUE(disguise.Installed());
    vyrtest::WriteBytes(log, kForged);
    Configure(c.params, L"");
    SetChildTemp(vyrtest::WorkDirectory());

    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"D:\\memory.dmp";
    EXPECT_EQ(VyrDumps::Memory::Config::Set(memory), 87u);
    const bool kept = (c.params & kKeepFile) != 0;
    EXPECT_EQ(vyrtest::ReadBytes(log), !c.accepted ? kForged : kept ? kForged + kSeparator + kRecord : kRecord);
}

const char kAnotherAccount[] = "S-1-5-21-1111111111-2222222222-3333333333-1001";

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFileHandle,
    ::testing::Values(HandleCase{"TheCallersOwnFile", vyrtest::Disguise::None, nullptr, kFile | kKeepFile, true},
                      HandleCase{"TheCallersOwnFileEmptied", vyrtest::Disguise::None, nullptr, kFile, true},
                      HandleCase{"AReparsePoint", vyrtest::Disguise::ReparsePoint, nullptr, kFile | kKeepFile, false},
                      HandleCase{"NoDiskFile", vyrtest::Disguise::NoDiskFile, nullptr, kFile | kKeepFile, false},
                      HandleCase{"SquattedByAnotherAccount", vyrtest::Disguise::Owner, kAnotherAccount, kFile | kKeepFile, false},
                      HandleCase{"SquattedByAnotherAccountNotEmptied", vyrtest::Disguise::Owner, kAnotherAccount, kFile, false},
                      HandleCase{"OwnedByTheUsers", vyrtest::Disguise::Owner, "S-1-5-32-545", kFile | kKeepFile, false},
                      HandleCase{"OwnedByEveryone", vyrtest::Disguise::Owner, "S-1-1-0", kFile | kKeepFile, false},
                      HandleCase{"OwnedByLocalSystem", vyrtest::Disguise::Owner, "S-1-5-18", kFile | kKeepFile, true},
                      HandleCase{"OwnedByTheAdministrators", vyrtest::Disguise::Owner, "S-1-5-32-544", kFile | kKeepFile, true},
                      HandleCase{"OwnedByTrustedInstaller", vyrtest::Disguise::Owner,
                                 "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", kFile | kKeepFile, true}),
    vyrtest::CaseName());

// What every open of the log file asks for, seen through the DLL's import
// table: Wine's pipe server impersonates at any level the client names, so
// the level is checked where the client names it.
struct Open {
    std::wstring path;
    DWORD access;
    DWORD disposition;
    DWORD flags;
};
std::vector<Open> g_opens;
decltype(&CreateFileW) g_realCreateFile = nullptr;

HANDLE WINAPI RecordingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE templateFile) {
    g_opens.push_back({path, access, disposition, flags});
    return g_realCreateFile(path, access, share, security, disposition, flags, templateFile);
}

struct OpenCase {
    const char* name;
    bool fileExists;
    std::vector<DWORD> dispositions;   // the start's opens of the log file, then the record's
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

    // The log file's opens; the others are its folder levels, proved before a
    // new file is made below them.
    std::vector<Open> files;
    std::vector<Open> levels;
    for (const Open& open : g_opens) (open.path == log ? files : levels).push_back(open);
    std::vector<DWORD> dispositions;
    for (const Open& open : files) dispositions.push_back(open.disposition);
    EXPECT_EQ(dispositions, GetParam().dispositions);
    ASSERT_FALSE(files.empty());
    // The start empties the file on the checked handle, which needs write
    // access; its owner is read on the handle.
    EXPECT_EQ(files.front().access, static_cast<DWORD>(SYNCHRONIZE | FILE_APPEND_DATA | READ_CONTROL | FILE_WRITE_DATA));
    EXPECT_EQ(files.back().access, static_cast<DWORD>(SYNCHRONIZE | FILE_APPEND_DATA | READ_CONTROL));
    for (const Open& open : files)
        EXPECT_EQ(open.flags, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                                                 SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
    EXPECT_EQ(levels.empty(), GetParam().fileExists) << "levels proved only before a file is made";
    for (const Open& open : levels) {
        EXPECT_EQ(log.rfind(open.path + L"\\", 0), 0u) << "a level of the log file's path";
        EXPECT_EQ(open.access, static_cast<DWORD>(FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE)) << "no write access";
        EXPECT_EQ(open.disposition, static_cast<DWORD>(OPEN_EXISTING));
        EXPECT_EQ(open.flags, static_cast<DWORD>(FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT |
                                                 SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFlags,
                         ::testing::Values(OpenCase{"ExistingFile", true, {OPEN_EXISTING, OPEN_EXISTING}},
                                           OpenCase{"NewFile", false, {OPEN_EXISTING, CREATE_NEW, OPEN_EXISTING}}),
                         vyrtest::CaseName());

} // namespace
