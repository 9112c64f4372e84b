// Log files on disk: preparation at start, directories created on demand
// with their security descriptor, and a file that cannot be opened.
#include "CaseName.h"
#include "ImportPatch.h"
#include "LogFile.h"
#include "SecurityDescriptor.h"
#include "TraceFixture.h"

#include <sddl.h>

#include <iterator>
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

BOOL WINAPI RecordingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    g_created.push_back(path);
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
};

class DirectoryWalk : public Directories, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(DirectoryWalk, CreatesWhatThePathAsks) {
    const WalkCase& c = GetParam();
    const std::wstring path = c.path.find(L"{work}") == 0 ? vyrtest::WorkDirectory() + c.path.substr(6) : c.path;
    EXPECT_EQ(VyrBase::CreateLogDirectories(path.c_str()), c.result);
    // The folders above the work folder exist already; count those below it.
    const std::wstring below = vyrtest::WorkDirectory() + L"\\";
    size_t creates = 0;
    for (const auto& created : g_created)
        if (created.rfind(below, 0) == 0) ++creates;
    EXPECT_EQ(creates, c.creates);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryWalk,
    ::testing::Values(WalkCase{"Empty", L"", false, 0}, WalkCase{"NoBackslash", L"trace.log", false, 0},
                      WalkCase{"DriveWithSlashOnly", L"C:/logs/x.log", false, 0},
                      WalkCase{"TrailingBackslashCreatesTheLast", L"{work}\\p\\q\\", true, 2},
                      WalkCase{"ExistingIsFine", L"{work}\\x.log", true, 0},
                      WalkCase{"EveryLevelCreated", L"{work}\\f\\x.log\\deeper\\y.log", true, 3},
                      WalkCase{"TooLongIsRefused", L"{work}\\" + std::wstring(600, L'd') + L"\\x.log", false, 0},
                      WalkCase{"LongButFitting", L"{work}\\" + std::wstring(150, L'd') + L"\\x.log", true, 1}),
    vyrtest::CaseName());

TEST_F(Directories, AFileInTheWayEndsTheWalkWithFalse) {
    vyrtest::WriteBytes(InWork(L"blocker"), "file, not folder");
    EXPECT_FALSE(VyrBase::CreateLogDirectories((vyrtest::WorkDirectory() + L"\\blocker\\sub\\x.log").c_str()));
}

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

// A name as an administrator may write it, which the platform reads as
// another: the check of the opened file's final name must take it.
struct NameCase {
    const char* name;
    std::wstring written;   // the CommonFileName, below the work folder
    std::wstring stored;    // the file that holds the records
};

class NormalisedNames : public LogFiles, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NormalisedNames, StillTakeTheRecords) {
    const NameCase& c = GetParam();
    std::wstring written = InWork(c.written);
    if (c.written == L"{short}") {
        vyrtest::WriteBytes(InWork(c.stored), "");
        wchar_t shortPath[MAX_PATH];
        const DWORD length = GetShortPathNameW(InWork(c.stored).c_str(), shortPath, MAX_PATH);
        ASSERT_GT(length, 0u);
        written.assign(shortPath, length);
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
                                           NameCase{"ShortName", L"{short}", L"a long shared trace name.log"}),
                         vyrtest::CaseName());

} // namespace
