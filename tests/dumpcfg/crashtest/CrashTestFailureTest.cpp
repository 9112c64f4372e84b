// dumpcfg test's run where a step of the DLL fails, which no real input
// provokes: one import of the DLL replaced in this process, which runs the
// test in process. The canary and the stand-in for Windows Error Reporting
// under AeDebug see the prefix's real HKLM, so these tests take turns with
// the tool's other tests and put AeDebug back exactly.
#include "tools/dumpcfg/apply/Dll.h"
#include "tools/dumpcfg/crashtest/CrashTest.h"

#include "tests/dumpcfg/DumpCfgFixture.h"
#include "tests/dumpcfg/StandIn.h"
#include "tests/support/Files.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/WaitingProcess.h"

#include <windows.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using dumpcfg::CrashOutcome;
using dumpcfg::CrashTestOptions;
using dumpcfg::CrashTestResult;
using vyrtest::RegValue;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The runs' folders under the temporary folder: dumpcfg-test-*. The tests
// that run dumpcfg test take turns, so a folder that appears is this run's.
std::vector<std::wstring> RunFolders() {
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((std::wstring(temp) + L"dumpcfg-test-*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return found;
    do found.push_back(std::wstring(temp) + data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
}

class CrashRunFailure : public dumpcfgtest::DumpCfg {
protected:
    void SetUp() override {
        DumpCfg::SetUp();
        saved_ = dumpcfgtest::ReadAeDebug();
        dumpcfgtest::RegisterStandIn(vyrtest::BesideExecutable(L"werstandin.exe"), L"configured",
                                     vyrtest::WorkDirectory() + L"\\standin.log");
    }
    void TearDown() override {
        dumpcfgtest::WriteAeDebug(saved_);
        DumpCfg::TearDown();
    }
    std::string Log() const { return ReadFile(L"standin.log"); }

    dumpcfgtest::KeyValues saved_;
};

// The DLL's write of DumpType fails after it has created the run's subkey
// and written its folder: nothing stays, and the canary never runs.
decltype(&RegSetValueExW) g_realSet = nullptr;

LSTATUS WINAPI FailDumpType(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (name != nullptr && std::wstring(name) == L"DumpType") return ERROR_ACCESS_DENIED;
    return g_realSet(key, name, reserved, type, data, size);
}

TEST_F(CrashRunFailure, AFailedSubkeyWriteLeavesTheRegistryAsItWas) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(2)}, {L"DumpCount", RegValue::Dword(3)}});
    Seed(dumpcfgtest::AppKeyPath(L"MyAgent.exe"), {{L"DumpType", RegValue::Dword(0)}});
    const dumpcfgtest::MachineState before = dumpcfgtest::ReadState();
    const std::vector<std::wstring> folders = RunFolders();
    CrashTestResult r;
    dumpcfg::Failure failure;
    {
        ASSERT_EQ(dumpcfg::LoadDumpConfigApi().loadError, 0u);   // the module whose import is replaced
        vyrtest::ImportPatch patch(vyrtest::ProductModule(), "advapi32.dll", "RegSetValueExW",
                                   reinterpret_cast<const void*>(&FailDumpType));
        ASSERT_TRUE(patch.Installed());
        g_realSet = patch.Original<decltype(&RegSetValueExW)>();
        CrashTestOptions options;
        options.image = L"MyAgent.exe";
        failure = dumpcfg::RunCrashTest(options, nullptr, r);
    }
    EXPECT_EQ(failure.exitCode, 1000 + ERROR_ACCESS_DENIED) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(L"AppConfig::Set"), std::wstring::npos) << Narrow(failure.message);
    EXPECT_EQ(dumpcfgtest::ReadState(), before);
    EXPECT_EQ(RunFolders(), folders);
    EXPECT_EQ(r.canary.report.processId, 0u);
    EXPECT_TRUE(Log().empty());
}

// The subkey cannot be removed after the run, or its removal reports
// success and leaves it: the tool says so with the code, names the subkey,
// and the rest of the cleanup still happens.
LSTATUS WINAPI FailDeleteKey(HKEY, LPCWSTR, REGSAM, DWORD) { return ERROR_ACCESS_DENIED; }
LSTATUS WINAPI KeepDeleteKey(HKEY, LPCWSTR, REGSAM, DWORD) { return ERROR_SUCCESS; }

struct StaysCase {
    const char* name;
    decltype(&RegDeleteKeyExW) replacement;
    int exitCode;
};

class CrashRunSubkeyStays : public CrashRunFailure, public ::testing::WithParamInterface<StaysCase> {};

TEST_P(CrashRunSubkeyStays, ASubkeyThatStaysIsReported) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    const std::vector<std::wstring> folders = RunFolders();
    CrashTestResult r;
    dumpcfg::Failure failure;
    {
        ASSERT_EQ(dumpcfg::LoadDumpConfigApi().loadError, 0u);
        vyrtest::ImportPatch patch(vyrtest::ProductModule(), "advapi32.dll", "RegDeleteKeyExW",
                                   reinterpret_cast<const void*>(GetParam().replacement));
        ASSERT_TRUE(patch.Installed());
        failure = dumpcfg::RunCrashTest(CrashTestOptions{}, nullptr, r);
    }
    EXPECT_EQ(r.outcome, CrashOutcome::Configured) << Log();
    EXPECT_EQ(failure.exitCode, GetParam().exitCode) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(L"ROLLBACK FAILED"), std::wstring::npos) << Narrow(failure.message);
    EXPECT_NE(failure.message.find(r.canaryName), std::wstring::npos) << Narrow(failure.message);
    EXPECT_TRUE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, dumpcfgtest::AppKeyPath(r.canaryName)));
    EXPECT_TRUE(r.leftBehind.empty());
    EXPECT_EQ(RunFolders(), folders);
}

const StaysCase kStaysCases[] = {
    {"RemovalFails", &FailDeleteKey, 1000 + ERROR_ACCESS_DENIED},
    {"RemovalSaysDoneAndLeavesIt", &KeepDeleteKey, 1000 + ERROR_CAN_NOT_COMPLETE},
};

INSTANTIATE_TEST_SUITE_P(Table, CrashRunSubkeyStays, ::testing::ValuesIn(kStaysCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The folders the run makes, as it asks for them.
struct MadeFolder {
    std::wstring path;
    bool withDescriptor = false;
    std::wstring dacl;   // as SDDL
    bool protectedDacl = false;
};
std::vector<MadeFolder> g_made;
decltype(&CreateDirectoryW) g_realCreateDirectory = nullptr;

BOOL WINAPI RecordCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    MadeFolder made;
    made.path = path;
    if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr) {
        made.withDescriptor = true;
        LPWSTR text = nullptr;
        if (ConvertSecurityDescriptorToStringSecurityDescriptorW(attributes->lpSecurityDescriptor, SDDL_REVISION_1,
                                                                 DACL_SECURITY_INFORMATION, &text, nullptr)) {
            made.dacl = text;
            LocalFree(text);
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        made.protectedDacl = GetSecurityDescriptorControl(attributes->lpSecurityDescriptor, &control, &revision) &&
                             (control & SE_DACL_PROTECTED) != 0;
    }
    g_made.push_back(made);
    return g_realCreateDirectory(path, attributes);
}

std::wstring MySid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[512];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    const std::wstring sid = text != nullptr ? text : L"";
    LocalFree(text);
    return sid;
}

// The work folder: under the temporary folder, a name of 128 random bits
// that differs from run to run, and a protected DACL for SYSTEM, the
// Administrators and this account alone (Wine shows its own defaults when
// a folder's descriptor is read back: the descriptor is read as given).
TEST_F(CrashRunFailure, TheWorkFolderIsProtectedAndNamedAtRandom) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<std::wstring> names;
    for (int run = 0; run < 2; ++run) {
        g_made.clear();
        CrashTestResult r;
        dumpcfg::Failure failure;
        {
            vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "CreateDirectoryW",
                                       reinterpret_cast<const void*>(&RecordCreateDirectory));
            ASSERT_TRUE(patch.Installed());
            g_realCreateDirectory = patch.Original<decltype(&CreateDirectoryW)>();
            failure = dumpcfg::RunCrashTest(CrashTestOptions{}, nullptr, r);
        }
        EXPECT_FALSE(failure) << Narrow(failure.message);
        EXPECT_EQ(r.outcome, CrashOutcome::Configured) << Log();
        ASSERT_GE(g_made.size(), 1u);
        const MadeFolder& work = g_made[0];
        ASSERT_EQ(work.path.rfind(std::wstring(temp) + L"dumpcfg-test-", 0), 0u) << Narrow(work.path);
        const std::wstring name = work.path.substr(std::wcslen(temp) + std::wcslen(L"dumpcfg-test-"));
        EXPECT_EQ(name.size(), 32u) << Narrow(name);
        EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef"), std::wstring::npos) << Narrow(name);
        names.push_back(name);
        EXPECT_TRUE(work.withDescriptor);
        EXPECT_TRUE(work.protectedDacl);
        EXPECT_EQ(work.dacl, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + MySid() + L")") << Narrow(work.dacl);
        EXPECT_TRUE(r.leftBehind.empty());
        EXPECT_EQ(GetFileAttributesW(work.path.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_NE(names[0], names[1]);
}

// A process older than the canary that the process list gives as the
// canary's child (its parent once had the canary's id): neither waited for
// nor ended. Ids are not reused at will here, so the list is made to say it:
// the toolhelp walk of this process is replaced to add that entry once.
decltype(&Process32NextW) g_realNext = nullptr;
DWORD g_olderProcess = 0;
std::wstring g_standInLog;
bool g_added = false;

// The canary's id, as the stand-in logged it when the crash started it.
DWORD CanaryInLog() {
    const std::string log = vyrtest::ReadBytes(g_standInLog);
    const std::string said = "crash of process ";
    const size_t at = log.find(said);
    return at == std::string::npos ? 0 : std::strtoul(log.c_str() + at + said.size(), nullptr, 10);
}

BOOL WINAPI NextWithAnOlderChild(HANDLE snapshot, LPPROCESSENTRY32W entry) {
    if (g_realNext(snapshot, entry)) return TRUE;
    const DWORD canary = CanaryInLog();
    if (g_added || canary == 0) return FALSE;
    g_added = true;
    entry->th32ProcessID = g_olderProcess;
    entry->th32ParentProcessID = canary;
    wcscpy_s(entry->szExeFile, L"cmd.exe");
    return TRUE;
}

TEST_F(CrashRunFailure, AProcessOlderThanTheCanaryIsNoChildOfIt) {
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    // Older than the canary: cmd waiting on a pipe this test holds.
    HANDLE writeEnd = nullptr;
    PROCESS_INFORMATION older{};
    ASSERT_TRUE(vyrtest::StartWaitingCmd(older, writeEnd)) << GetLastError();
    Sleep(100);   // its creation time before the canary's
    g_olderProcess = older.dwProcessId;
    g_standInLog = vyrtest::WorkDirectory() + L"\\standin.log";
    g_added = false;
    CrashTestResult r;
    dumpcfg::Failure failure;
    {
        vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "Process32NextW",
                                   reinterpret_cast<const void*>(&NextWithAnOlderChild));
        ASSERT_TRUE(patch.Installed());
        g_realNext = patch.Original<decltype(&Process32NextW)>();
        CrashTestOptions options;
        options.timeoutSeconds = 5;
        failure = dumpcfg::RunCrashTest(options, nullptr, r);
    }
    EXPECT_TRUE(g_added) << "the process list was not walked";
    EXPECT_FALSE(failure) << Narrow(failure.message);
    EXPECT_EQ(r.outcome, CrashOutcome::Configured) << Log();
    EXPECT_TRUE(r.canary.ended);
    EXPECT_EQ(WaitForSingleObject(older.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the older process was ended";
    CloseHandle(writeEnd);   // the line it waits for ends
    EXPECT_EQ(WaitForSingleObject(older.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(older.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(older.hThread);
    CloseHandle(older.hProcess);
}

// In place, the dump is proved the canary's through the handle that read
// it; the name may mean another file by the time the run deletes it (the
// real DumpFolder may be a link, or writable by others). Right after the
// proof's open, another program moves the canary's dump aside and puts a
// file of its own under its name: that file stays, and the dump moved out
// of the folder stays too.
decltype(&CreateFileW) g_realCreateFile = nullptr;
std::wstring g_dumpPrefix, g_aside;
bool g_swapped = false;

HANDLE WINAPI SwapAfterOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                            DWORD flags, HANDLE templateFile) {
    HANDLE handle = g_realCreateFile(path, access, share, attributes, disposition, flags, templateFile);
    const std::wstring name = path != nullptr ? path : L"";
    if (g_swapped || handle == INVALID_HANDLE_VALUE || name.rfind(g_dumpPrefix, 0) != 0 || name.size() < 4 ||
        name.compare(name.size() - 4, 4, L".dmp") != 0)
        return handle;
    g_swapped = true;
    if (MoveFileW(name.c_str(), g_aside.c_str())) {
        HANDLE other = g_realCreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(other, "another program's", 17, &written, nullptr);
        CloseHandle(other);
    }
    return handle;
}

TEST_F(CrashRunFailure, InPlaceTheFileProvedIsTheFileDeleted) {
    const std::wstring folder = vyrtest::WorkDirectory() + L"\\in-place";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    Seed(vyrtest::kLocalDumps, {{L"DumpType", RegValue::Dword(1)}});
    Seed(dumpcfgtest::AppKeyPath(L"MyAgent.exe"), {{L"DumpFolder", RegValue::String(folder, REG_EXPAND_SZ)}});
    g_dumpPrefix = folder + L"\\MyAgent.exe.";
    g_aside = vyrtest::WorkDirectory() + L"\\moved-aside.dmp";
    g_swapped = false;
    CrashTestResult r;
    dumpcfg::Failure failure;
    {
        vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW",
                                   reinterpret_cast<const void*>(&SwapAfterOpen));
        ASSERT_TRUE(patch.Installed());
        g_realCreateFile = patch.Original<decltype(&CreateFileW)>();
        CrashTestOptions options;
        options.image = L"MyAgent.exe";
        options.inPlace = true;
        failure = dumpcfg::RunCrashTest(options, nullptr, r);
    }
    EXPECT_TRUE(g_swapped) << "the dump was never opened";
    EXPECT_FALSE(failure) << Narrow(failure.message);
    EXPECT_EQ(r.outcome, CrashOutcome::Configured) << Log();
    const std::wstring dump = folder + L"\\MyAgent.exe." + std::to_wstring(r.canary.report.processId) + L".dmp";
    EXPECT_EQ(vyrtest::ReadBytes(dump), "another program's");
    EXPECT_EQ(vyrtest::ReadBytes(g_aside).rfind("MDMP", 0), 0u);
    // Wine's handle keeps the name it was opened under, so the move is not
    // seen from it and nothing is reported; where it is seen, it is the dump.
    EXPECT_LE(r.leftBehind.size(), 1u);
    for (const dumpcfg::LeftBehind& left : r.leftBehind) EXPECT_EQ(left.path, dump);
    DeleteFileW(dump.c_str());
    DeleteFileW(g_aside.c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace
