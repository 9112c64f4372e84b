// Log files on disk: preparation at start, directories created on demand
// with their security descriptor, and a file that cannot be opened.
#include "tests/support/CaseName.h"
#include "tests/support/HandleDisguise.h"
#include "tests/support/ImportPatch.h"
#include "base/trace/LogFile.h"
#include "base/trace/SecurityDescriptor.h"
#include "tests/trace/TraceFixture.h"

#include <sddl.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using vyrtest::RegValue;

const std::string kSeparator = "\r\n" + std::string(68, '*') + "\r\n\r\n";

class LogFiles : public vyrtest::TraceTest {};

TEST_F(LogFiles, StartEmptiesTheFileWithoutTheKeepBit) {
    vyrtest::WriteBytes(LogPath(), "old records\r\n");
    auto engine = FileEngine(TraceParam::File);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "");
}

TEST_F(LogFiles, KeepBitKeepsRecordsAndAddsASeparatorAtEachStart) {
    vyrtest::WriteBytes(LogPath(), "old\r\n");
    auto engine = FileEngine(TraceParam::File | TraceParam::KeepFile);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "old\r\n" + kSeparator);
    vyrtest::TraceW(*engine, 8, L"new");
    EXPECT_TRUE(engine->Reload());
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "old\r\n" + kSeparator + "E> new\r\n" + kSeparator);
    EXPECT_EQ(kSeparator.size(), 74u);
}

TEST_F(LogFiles, SharedFileIsNeverEmptiedNorSeparated) {
    for (uint32_t keep : {uint32_t{0}, TraceParam::KeepFile}) {
        vyrtest::WriteBytes(InWork(L"VyrTrace.log"), "other module\r\n");
        vyrtest::WriteTrace({{L"CommonFileFlag", RegValue::Dword(1)}});
        auto engine = FileEngine(TraceParam::File | keep);
        EXPECT_EQ(vyrtest::ReadBytes(InWork(L"VyrTrace.log")), "other module\r\n");
    }
}

TEST_F(LogFiles, RecordsReachAFileAnotherWriterHoldsOpen) {
    // Another module or process appending to the same file at the same time.
    HANDLE other = CreateFileW(LogPath().c_str(), SYNCHRONIZE | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
    const auto append = [&](const std::string& bytes) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(other, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    };
    append("other\r\n");
    auto engine = FileEngine(TraceParam::File | TraceParam::KeepFile);
    vyrtest::TraceW(*engine, 8, L"while shared");
    append("other again\r\n");
    CloseHandle(other);
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "other\r\n" + kSeparator + "E> while shared\r\nother again\r\n");
}

TEST_F(LogFiles, WithoutTheFileBitNothingIsTouched) {
    vyrtest::WriteBytes(LogPath(), "old\r\n");
    auto engine = FileEngine(TraceParam::Debugger);
    vyrtest::TraceW(*engine, 8, L"debugger only");
    EXPECT_EQ(vyrtest::ReadBytes(LogPath()), "old\r\n");
    EXPECT_EQ(GetFileAttributesW(InWork(L"absent.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Records every descriptor CreateDirectoryW is given.
std::vector<std::wstring> g_created;
std::vector<std::vector<BYTE>> g_descriptors;
decltype(&CreateDirectoryW) g_realCreateDirectory = nullptr;

// When set: a folder of this path made by another writer just before the
// walk's own create, between the walk's check and its create.
std::wstring g_madeMeanwhile;

BOOL WINAPI RecordingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    g_created.push_back(path);
    if (!g_madeMeanwhile.empty() && g_madeMeanwhile == path) {
        g_realCreateDirectory(path, nullptr);
        g_madeMeanwhile.clear();
    }
    const auto* sd = attributes != nullptr ? static_cast<const BYTE*>(attributes->lpSecurityDescriptor) : nullptr;
    g_descriptors.emplace_back();
    if (sd != nullptr) {
        const DWORD size = GetSecurityDescriptorLength(const_cast<BYTE*>(sd));
        g_descriptors.back().assign(sd, sd + size);
    }
    return g_realCreateDirectory(path, attributes);
}

class Directories : public LogFiles {
protected:
    void SetUp() override {
        LogFiles::SetUp();
        g_created.clear();
        g_descriptors.clear();
        g_madeMeanwhile.clear();
        ASSERT_TRUE(patch_.Installed());
        g_realCreateDirectory = patch_.Original<decltype(&CreateDirectoryW)>();
    }
    vyrtest::ImportPatch patch_{GetModuleHandleW(nullptr), "kernel32.dll", "CreateDirectoryW",
                                reinterpret_cast<const void*>(&RecordingCreateDirectory)};
};

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"(bad sid)";
    std::wstring result = text;
    LocalFree(text);
    return result;
}

struct AceRow {
    const char* sid;
    DWORD mask;
    BYTE flags;
};

// LocalSystem and the administrators own everything; CREATOR OWNER gives a
// file's creator full control of it; OWNER RIGHTS takes from the folder's
// owner the implicit right to change its DACL; everyone else, sandboxed apps included,
// may list the folder and add files to it (not subfolders, not delete, not
// change permissions), and may read and append to the files in it, never
// rewrite or truncate them.
const AceRow kLogDirectoryAces[] = {
    {"S-1-5-18", GENERIC_ALL, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
    {"S-1-5-32-544", GENERIC_ALL, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
    {"S-1-3-0", GENERIC_ALL, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE},
    {"S-1-3-4", 0x001200AB, 0},
    {"S-1-1-0", 0x001200AB, 0},
    {"S-1-1-0", 0x0012008D, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE},
    {"S-1-15-2-1", 0x001200AB, 0},
    {"S-1-15-2-1", 0x0012008D, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE},
};

// The descriptor of a log directory, parsed back. Wine keeps no descriptor
// on a directory (reading one back gives its defaults), so what the system
// grants from it cannot be shown here, only what the trace asks for.
void ExpectLogDirectoryDescriptor(PSECURITY_DESCRIPTOR sd) {
    ASSERT_TRUE(IsValidSecurityDescriptor(sd));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
    EXPECT_NE(control & SE_SELF_RELATIVE, 0);
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing inherited from the parent";
    PSID owner = nullptr, group = nullptr;
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &owner, &defaulted));
    EXPECT_EQ(owner, nullptr);
    ASSERT_TRUE(GetSecurityDescriptorGroup(sd, &group, &defaulted));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(vyrtest::Narrow(SidText(group)), "S-1-5-32-544");
    EXPECT_FALSE(defaulted);
    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    // 8 for the header, and per entry 8 and its SID (12 or 16 bytes).
    EXPECT_EQ(dacl->AclSize, 180);
    ASSERT_EQ(dacl->AceCount, std::size(kLogDirectoryAces));
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
        EXPECT_EQ(allowed->Header.AceFlags, kLogDirectoryAces[i].flags) << "entry " << i;
        EXPECT_EQ(allowed->Mask, kLogDirectoryAces[i].mask) << "entry " << i;
        EXPECT_EQ(vyrtest::Narrow(SidText(&allowed->SidStart)), kLogDirectoryAces[i].sid) << "entry " << i;
    }
}

TEST(SecurityDescriptor, GrantsOthersReadAndAppendOnlyEntryByEntry) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(VyrBase::BuildSecurityDescriptor(VyrBase::kLogDirectoryAccessCount, VyrBase::kLogDirectoryAccess,
                                               nullptr, VyrBase::kBuiltinAdministrators, &sd),
              0u);
    ExpectLogDirectoryDescriptor(sd);
    HeapFree(GetProcessHeap(), 0, sd);
}

TEST_F(Directories, MissingDirectoriesThreeDeepAreCreatedWithTheirDescriptor) {
    const std::wstring dir = vyrtest::WorkDirectory() + L"\\a\\b\\c";
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(8)},
                         {L"ParamsMask", RegValue::Dword(TraceParam::File)},
                         {L"TracePath", RegValue::String(dir, REG_SZ)}});
    VyrBase::CTraceImpl engine(L"VyrDumpConfigApi");
    vyrtest::TraceW(engine, 8, L"deep");
    EXPECT_EQ(vyrtest::ReadBytes(dir + L"\\VyrDumpConfigApi.log"), "E> deep\r\n");
    ASSERT_GE(g_created.size(), 3u);
    const std::vector<std::wstring> lastThree(g_created.end() - 3, g_created.end());
    EXPECT_EQ(lastThree, (std::vector<std::wstring>{vyrtest::WorkDirectory() + L"\\a", vyrtest::WorkDirectory() + L"\\a\\b", dir}));
    for (const auto& descriptor : g_descriptors) {
        ASSERT_FALSE(descriptor.empty());
        ExpectLogDirectoryDescriptor(const_cast<BYTE*>(descriptor.data()));
    }
}

TEST_F(Directories, SlashesAfterTheRootAreSeparatorsToo) {
    const std::wstring work = vyrtest::WorkDirectory();
    EXPECT_TRUE(VyrBase::CreateLogDirectories((work + L"\\logs/trace/x.log").c_str()));
    EXPECT_NE(GetFileAttributesW((work + L"\\logs\\trace").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(g_created.back(), work + L"\\logs\\trace");
}

struct WalkCase {
    const char* name;
    std::wstring path;
    bool result;
    size_t creates;
    size_t padTo = 0;   // when set, "{pad}" grows until the path has this many units
    // When set: every CreateDirectoryW call of the walk, in order ("{work}" stands for the work folder).
    std::optional<std::vector<std::wstring>> calls = std::nullopt;
};

// "{work}" stands for the work folder, "{work/}" for it written with slashes.
std::wstring InWorkPath(const std::wstring& text) {
    size_t at = text.find(L"{work/}");
    if (at != std::wstring::npos) {
        std::wstring slashed = vyrtest::WorkDirectory();
        std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
        return text.substr(0, at) + slashed + text.substr(at + 7);
    }
    at = text.find(L"{work}");
    return at == std::wstring::npos ? text : text.substr(0, at) + vyrtest::WorkDirectory() + text.substr(at + 6);
}

// Wine reports no final path longer than about MAX_PATH (GetFinalPathNameByHandleW
// fails with 234 whatever the buffer), so it cannot prove a folder level that
// long; Windows can. For the walk's long cases the path a handle was opened
// with stands in for its final path, as Windows would report it.
std::map<HANDLE, std::wstring> g_openedPaths;
decltype(&CreateFileW) g_realOpenLevel = nullptr;
decltype(&GetFinalPathNameByHandleW) g_realFinalPath = nullptr;

HANDLE WINAPI RememberingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                    DWORD flags, HANDLE templateFile) {
    HANDLE handle = g_realOpenLevel(path, access, share, sa, disposition, flags, templateFile);
    if (handle != INVALID_HANDLE_VALUE) g_openedPaths[handle] = path;
    return handle;
}

DWORD WINAPI LongFinalPath(HANDLE handle, LPWSTR out, DWORD units, DWORD flags) {
    const DWORD length = g_realFinalPath(handle, out, units, flags);
    const auto opened = g_openedPaths.find(handle);
    if (length != 0 || GetLastError() != ERROR_MORE_DATA || opened == g_openedPaths.end() ||
        (flags & VOLUME_NAME_NT) != 0)
        return length;
    const std::wstring path = L"\\\\?\\" + opened->second;
    if (path.size() >= units) return static_cast<DWORD>(path.size() + 1);
    std::copy(path.begin(), path.end(), out);
    out[path.size()] = L'\0';
    return static_cast<DWORD>(path.size());
}

// The walk's working copy, in units.
constexpr size_t kWorkingCopy = 520;

class DirectoryWalk : public Directories, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(DirectoryWalk, CreatesWhatThePathAsks) {
    const WalkCase& c = GetParam();
    std::wstring path = InWorkPath(c.path);
    std::unique_ptr<vyrtest::ImportPatch> opens, finalPaths;
    if (c.padTo != 0) {
        g_openedPaths.clear();
        opens = std::make_unique<vyrtest::ImportPatch>(GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW",
                                                      reinterpret_cast<const void*>(&RememberingCreateFile));
        finalPaths = std::make_unique<vyrtest::ImportPatch>(GetModuleHandleW(nullptr), "kernel32.dll",
                                                           "GetFinalPathNameByHandleW",
                                                           reinterpret_cast<const void*>(&LongFinalPath));
        ASSERT_TRUE(opens->Installed() && finalPaths->Installed());
        g_realOpenLevel = opens->Original<decltype(&CreateFileW)>();
        g_realFinalPath = finalPaths->Original<decltype(&GetFinalPathNameByHandleW)>();
    }
    if (c.padTo != 0) {
        const size_t at = path.find(L"{pad}");
        ASSERT_NE(at, std::wstring::npos);
        const size_t rest = path.size() - 5;
        ASSERT_LT(rest, c.padTo);
        ASSERT_LE(c.padTo - rest, 200u) << "a folder name the file system takes";
        path.replace(at, 5, std::wstring(c.padTo - rest, L'p'));
        ASSERT_EQ(path.size(), c.padTo);
    }
    EXPECT_EQ(VyrBase::CreateLogDirectories(path.c_str()), c.result);
    if (c.calls) {
        std::vector<std::string> expected, made;
        for (const auto& call : *c.calls) expected.push_back(vyrtest::Narrow(InWorkPath(call)));
        for (const auto& created : g_created) made.push_back(vyrtest::Narrow(created));
        EXPECT_EQ(made, expected);
        return;
    }
    // The folders above the work folder exist already; count those below it.
    const std::wstring below = vyrtest::WorkDirectory() + L"\\";
    size_t creates = 0;
    for (const auto& created : g_created) {
        if (created.rfind(below, 0) == 0) ++creates;
        // Each is the path up to one of its separators, terminated within the copy.
        EXPECT_LT(created.size(), kWorkingCopy);
        EXPECT_EQ(path.compare(0, created.size(), created), 0) << vyrtest::Narrow(created);
        EXPECT_TRUE(created.size() < path.size() && path[created.size()] == L'\\') << vyrtest::Narrow(created);
    }
    EXPECT_EQ(creates, c.creates);
    if (c.result && c.creates > 0) {
        EXPECT_NE(GetFileAttributesW(g_created.back().c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryWalk,
    ::testing::Values(WalkCase{"Empty", L"", false, 0}, WalkCase{"NoBackslash", L"trace.log", false, 0},
                      WalkCase{"TrailingBackslashCreatesTheLast", L"{work}\\p\\q\\", true, 2},
                      WalkCase{"ExistingIsFine", L"{work}\\x.log", true, 0},
                      WalkCase{"EveryLevelCreated", L"{work}\\f\\x.log\\deeper\\y.log", true, 3},
                      WalkCase{"TooLongIsRefused", L"{work}\\" + std::wstring(600, L'd') + L"\\x.log", false, 0},
                      WalkCase{"LongButFitting", L"{work}\\" + std::wstring(150, L'd') + L"\\x.log", true, 1},
                      // A path longer than the working copy creates nothing, even where its folders would fit.
                      WalkCase{"WholeWorkingCopy", L"{work}\\" + std::wstring(150, L'd') + L"\\" + std::wstring(150, L'e') +
                                   L"\\{pad}\\x.log", true, 3, kWorkingCopy},
                      WalkCase{"OneUnitBeyondTheWorkingCopy", L"{work}\\" + std::wstring(150, L'd') + L"\\" +
                                   std::wstring(150, L'e') + L"\\{pad}\\x.log", false, 0, kWorkingCopy + 1},
                      WalkCase{"SeparatorAtIndex519", L"{work}\\" + std::wstring(150, L'd') + L"\\" + std::wstring(150, L'e') +
                                   L"\\{pad}\\", true, 3, kWorkingCopy},
                      WalkCase{"SeparatorAtIndex520", L"{work}\\" + std::wstring(150, L'd') + L"\\" + std::wstring(150, L'e') +
                                   L"\\{pad}\\", false, 0, kWorkingCopy + 1},
                      // The root is a local drive's, "X:\" or "\\?\X:\", and never itself
                      // created; nothing else is walked: no share, device, pipe
                      // or relative path sees a CreateDirectoryW.
                      WalkCase{"LongFormDrive", L"\\\\?\\{work}\\n\\m\\x.log", true, 0, 0,
                               std::vector<std::wstring>{L"\\\\?\\{work}\\n", L"\\\\?\\{work}\\n\\m"}},
                      // A slash after the drive is a separator like a backslash.
                      WalkCase{"SlashAfterTheDrive", L"{work/}/s/t/x.log", true, 0, 0,
                               std::vector<std::wstring>{L"{work}\\s", L"{work}\\s\\t"}},
                      WalkCase{"SlashedLongForm", L"\\\\?\\C:/logs/x.log", false, 0, 0, std::vector<std::wstring>{}},
                      WalkCase{"Share", L"\\\\127.0.0.1\\share\\x\\y.log", false, 0, 0, std::vector<std::wstring>{}},
                      WalkCase{"ShareAfterItsServer", L"\\\\127.0.0.1\\share\\", false, 0, 0, std::vector<std::wstring>{}},
                      WalkCase{"LongFormShare", L"\\\\?\\UNC\\127.0.0.1\\share\\x\\y.log", false, 0, 0,
                               std::vector<std::wstring>{}},
                      WalkCase{"Pipe", L"\\\\.\\pipe\\vyr\\x\\y.log", false, 0, 0, std::vector<std::wstring>{}},
                      WalkCase{"LongFormPipe", L"\\\\?\\pipe\\vyr\\x\\y.log", false, 0, 0, std::vector<std::wstring>{}},
                      WalkCase{"DeviceFormDrive", L"\\\\.\\{work}\\n\\x.log", false, 0, 0, std::vector<std::wstring>{}},
                      WalkCase{"Relative", L"logs\\x\\y.log", false, 0, 0, std::vector<std::wstring>{}},
                      WalkCase{"DriveRelative", L"C:logs\\x\\y.log", false, 0, 0, std::vector<std::wstring>{}},
                      WalkCase{"RootRelative", L"\\logs\\x\\y.log", false, 0, 0, std::vector<std::wstring>{}},
                      // What passes is walked as the file's open will meet it.
                      WalkCase{"DotsResolved", L"{work}\\a\\..\\b\\.\\x.log", true, 0, 0,
                               std::vector<std::wstring>{L"{work}\\b"}},
                      WalkCase{"TrailingDotsDropped", L"{work}\\t.\\x.log", true, 0, 0, std::vector<std::wstring>{L"{work}\\t"}}),
    vyrtest::CaseName());

std::vector<std::wstring> g_opened;
decltype(&CreateFileW) g_realCreateFile = nullptr;

HANDLE WINAPI RecordingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                                  DWORD flags, HANDLE templateFile) {
    g_opened.push_back(path);
    return g_realCreateFile(path, access, share, sa, disposition, flags, templateFile);
}

// The log file's own open takes nothing but a path below a local drive's
// root, whoever calls it: no pipe, share or device is ever opened.
TEST_F(Directories, OnlyALocalDrivePathIsOpened) {
    vyrtest::ImportPatch opens(GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW",
                               reinterpret_cast<const void*>(&RecordingCreateFile));
    ASSERT_TRUE(opens.Installed());
    g_realCreateFile = opens.Original<decltype(&CreateFileW)>();
    for (const wchar_t* path : {L"\\\\.\\pipe\\vyr\\x.log", L"\\\\?\\pipe\\vyr\\x.log", L"\\\\127.0.0.1\\share\\x.log",
                                L"\\\\?\\UNC\\127.0.0.1\\share\\x.log", L"\\\\.\\NUL", L"x.log", L"C:x.log", L"\\x.log"}) {
        g_opened.clear();
        g_created.clear();
        for (bool shared : {false, true}) {
            const HANDLE file = VyrBase::OpenLogFile(path, shared, false);
            EXPECT_EQ(file, INVALID_HANDLE_VALUE) << vyrtest::Narrow(path);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
        EXPECT_EQ(g_opened, std::vector<std::wstring>{}) << vyrtest::Narrow(path);
        EXPECT_EQ(g_created, std::vector<std::wstring>{}) << vyrtest::Narrow(path);
    }
    const HANDLE local = VyrBase::OpenLogFile(LogPath().c_str(), false, true);
    EXPECT_NE(local, INVALID_HANDLE_VALUE);
    if (local != INVALID_HANDLE_VALUE) CloseHandle(local);
    EXPECT_FALSE(g_opened.empty());
}

// Wine maps no drive letter to a share: the drive's type comes from the import table.
UINT WINAPI EveryDriveIsRemote(LPCWSTR) { return DRIVE_REMOTE; }

// The walk asks the drive's type itself, whoever built the path.
TEST_F(Directories, ANetworkDriveIsRefusedByTheWalkItself) {
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "GetDriveTypeW",
                               reinterpret_cast<const void*>(&EveryDriveIsRemote));
    ASSERT_TRUE(patch.Installed());
    EXPECT_FALSE(VyrBase::CreateLogDirectories(InWork(L"remote\\below\\x.log").c_str()));
    EXPECT_EQ(g_created, std::vector<std::wstring>{});
    EXPECT_EQ(GetFileAttributesW(InWork(L"remote").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Directories, AFileInTheWayEndsTheWalkWithFalse) {
    vyrtest::WriteBytes(InWork(L"blocker"), "file, not folder");
    EXPECT_FALSE(VyrBase::CreateLogDirectories((vyrtest::WorkDirectory() + L"\\blocker\\sub\\x.log").c_str()));
}

// What a folder level's handle shows, replaced in the import table where Wine
// cannot show it (HandleDisguise.h): a second account's folder is simulated.
struct LevelCase {
    const char* name;
    vyrtest::Disguise shows;
    const char* owner;   // the level's owner as a SID string, for Disguise::Owner
    bool exists;         // the level is there before the walk; otherwise the walk creates it
    bool isFile;         // a file stands at the level's name
    bool result;
    std::vector<std::wstring> calls;   // CreateDirectoryW, "{work}" for the work folder
    bool madeMeanwhile = false;        // another writer makes the level between the check and the create
};

class FolderLevels : public Directories, public ::testing::WithParamInterface<LevelCase> {
protected:
    void SetUp() override {
        Directories::SetUp();
        ASSERT_TRUE(disguise_.Installed());
    }
    vyrtest::HandleDisguise disguise_{GetModuleHandleW(nullptr), L"\\\\?\\" + InWork(L"level"), GetParam().shows,
                                      GetParam().owner};
};

TEST_P(FolderLevels, AreProvedBeforeAnythingIsCreatedBelowThem) {
    const LevelCase& c = GetParam();
    if (c.isFile) {
        vyrtest::WriteBytes(InWork(L"level"), "a file");
    } else if (c.exists) {
        ASSERT_TRUE(CreateDirectoryW(InWork(L"level").c_str(), nullptr));
    }
    g_created.clear();
    if (c.madeMeanwhile) g_madeMeanwhile = InWork(L"level");
    EXPECT_EQ(VyrBase::CreateLogDirectories(InWork(L"level\\below\\x.log").c_str()), c.result);
    std::vector<std::string> expected, made;
    for (const auto& call : c.calls) expected.push_back(vyrtest::Narrow(InWorkPath(call)));
    for (const auto& created : g_created) made.push_back(vyrtest::Narrow(created));
    EXPECT_EQ(made, expected);
    EXPECT_EQ(GetFileAttributesW(InWork(L"level\\below").c_str()) != INVALID_FILE_ATTRIBUTES, c.result);
}

const char kAnotherAccount[] = "S-1-5-21-1111111111-2222222222-3333333333-1001";

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLevels,
    ::testing::Values(
        LevelCase{"AnOrdinaryFolder", vyrtest::Disguise::None, nullptr, true, false, true, {L"{work}\\level\\below"}},
        LevelCase{"AReparsePoint", vyrtest::Disguise::ReparsePoint, nullptr, true, false, false, {}},
        LevelCase{"NoDiskFile", vyrtest::Disguise::NoDiskFile, nullptr, true, false, false, {}},
        LevelCase{"AFile", vyrtest::Disguise::None, nullptr, false, true, false, {}},
        LevelCase{"AnotherAccountsFolder", vyrtest::Disguise::Owner, kAnotherAccount, true, false, false, {}},
        LevelCase{"TheUsersFolder", vyrtest::Disguise::Owner, "S-1-5-32-545", true, false, false, {}},
        LevelCase{"LocalSystemsFolder", vyrtest::Disguise::Owner, "S-1-5-18", true, false, true, {L"{work}\\level\\below"}},
        LevelCase{"TheAdministratorsFolder", vyrtest::Disguise::Owner, "S-1-5-32-544", true, false, true,
                  {L"{work}\\level\\below"}},
        LevelCase{"TrustedInstallersFolder", vyrtest::Disguise::Owner,
                  "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", true, false, true,
                  {L"{work}\\level\\below"}},
        // Made by the walk itself: its owner is not asked.
        LevelCase{"CreatedByTheWalk", vyrtest::Disguise::Owner, kAnotherAccount, false, false, true,
                  {L"{work}\\level", L"{work}\\level\\below"}},
        LevelCase{"CreatedByTheWalkButAReparsePoint", vyrtest::Disguise::ReparsePoint, nullptr, false, false, false,
                  {L"{work}\\level"}},
        // Missing at the check, made by another account before the create:
        // theirs, so its owner is asked at the create.
        LevelCase{"AnotherAccountsFolderMadeMeanwhile", vyrtest::Disguise::Owner, kAnotherAccount, false, false, false,
                  {L"{work}\\level"}, true},
        LevelCase{"TheAdministratorsFolderMadeMeanwhile", vyrtest::Disguise::Owner, "S-1-5-32-544", false, false, true,
                  {L"{work}\\level", L"{work}\\level\\below"}, true}),
    vyrtest::CaseName());

std::vector<std::string> g_debugger;
void WINAPI RecordDebugString(LPCSTR text) { g_debugger.emplace_back(text); }

TEST_F(LogFiles, AnUnopenablePathLosesOnlyTheFileOutput) {
    vyrtest::ImportPatch debugger(GetModuleHandleW(nullptr), "kernel32.dll", "OutputDebugStringA",
                                  reinterpret_cast<const void*>(&RecordDebugString));
    ASSERT_TRUE(debugger.Installed());
    g_debugger.clear();
    // A folder where the file should be: no open can succeed.
    CreateDirectoryW(LogPath().c_str(), nullptr);
    auto engine = FileEngine(TraceParam::File | TraceParam::Debugger);
    vyrtest::TraceW(*engine, 8, L"still seen");
    EXPECT_EQ(g_debugger, std::vector<std::string>{"E> still seen\r\n"});
}

// A path as an administrator may write it, which the platform reads as
// another: the check of the opened file's final path must take it.
struct NameCase {
    const char* name;
    std::wstring written;   // the CommonFileName, below the work folder
    std::wstring stored;    // the file that holds the records
};

class NormalisedNames : public LogFiles, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NormalisedNames, StillTakeTheRecords) {
    const NameCase& c = GetParam();
    std::wstring written = InWork(c.written);
    const size_t folder = c.stored.find(L'\\');
    if (folder != std::wstring::npos) {
        ASSERT_TRUE(CreateDirectoryW(InWork(c.stored.substr(0, folder)).c_str(), nullptr));
    }
    if (c.written == L"{shortfolder}") {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW(InWork(c.stored.substr(0, folder)).c_str(), &entry);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        FindClose(find);
        ASSERT_NE(entry.cAlternateFileName[0], L'\0') << "the platform gives a short name";
        written = InWork(std::wstring(entry.cAlternateFileName) + c.stored.substr(folder));
    }
    if (c.written == L"{short}") {
        vyrtest::WriteBytes(InWork(c.stored), "");
        // The file's own 8.3 name from its folder's entry. GetShortPathNameW would
        // also list the folders above, where other test processes come and go,
        // and Wine then misses an entry now and then.
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW(InWork(c.stored).c_str(), &entry);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        FindClose(find);
        written = InWork(entry.cAlternateFileName);
        ASSERT_NE(vyrtest::Narrow(written), vyrtest::Narrow(InWork(c.stored))) << "the platform gives a short name";
    }
    vyrtest::WriteTrace({{L"EnableMask", RegValue::Dword(8)},
                         {L"ParamsMask", RegValue::Dword(TraceParam::File | TraceParam::KeepFile)}},
                        {{L"CommonFileFlag", RegValue::Dword(1)}, {L"CommonFileName", RegValue::String(written, REG_SZ)}});
    VyrBase::CTraceImpl engine(L"VyrDumpConfigApi");
    vyrtest::TraceW(engine, 8, L"kept");
    EXPECT_EQ(vyrtest::ReadBytes(InWork(c.stored)), "[VyrDumpConfigApi] E> kept\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalisedNames,
                         ::testing::Values(NameCase{"AsWritten", L"shared.log", L"shared.log"},
                                           NameCase{"OtherCase", L"SHARED.LOG", L"shared.log"},
                                           NameCase{"TrailingDot", L"shared.log.", L"shared.log"},
                                           NameCase{"TrailingBlank", L"shared.log ", L"shared.log"},
                                           NameCase{"ShortName", L"{short}", L"a long shared trace name.log"},
                                           // The same in a folder level: the whole path is compared.
                                           NameCase{"ShortFolderName", L"{shortfolder}", L"a long folder name\\shared.log"},
                                           NameCase{"FolderInOtherCase", L"LOGS\\shared.log", L"logs\\shared.log"},
                                           NameCase{"TrailingDotInAFolder", L"logs.\\shared.log", L"logs\\shared.log"},
                                           NameCase{"DotsInThePath", L"x\\..\\logs\\.\\shared.log", L"logs\\shared.log"},
                                           NameCase{"SlashesInThePath", L"logs/shared.log", L"logs\\shared.log"}),
                         vyrtest::CaseName());

} // namespace
