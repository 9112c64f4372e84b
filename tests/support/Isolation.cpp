#include "tests/support/Isolation.h"

#include "base/win/Handles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>

namespace vyrtest {
namespace {

bool g_registryIsolation = true;
std::wstring g_rootPath;
std::wstring g_workDir;
// Open while it stands in for HKLM.
VyrWin::RegKey g_root;

std::wstring UniqueName() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    wchar_t name[96];
    std::swprintf(name, 96, L"vyrtest-%lu-%llx", GetCurrentProcessId(),
                  static_cast<unsigned long long>(counter.QuadPart));
    return name;
}

// Everything below dir; dir itself stays when keepDir.
void RemoveTree(const std::wstring& dir, bool keepDir = false) {
    WIN32_FIND_DATAW data;
    const VyrWin::FindHandle find(FindFirstFileW((dir + L"\\*").c_str(), &data));
    if (find.Valid()) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = dir + L"\\" + name;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find.Get(), &data));
    }
    if (!keepDir) RemoveDirectoryW(dir.c_str());
}

class IsolationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::wstring unique = UniqueName();

        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        ASSERT_GT(length, 0u);
        g_workDir = std::wstring(temp, length) + unique;
        ASSERT_TRUE(CreateDirectoryW(g_workDir.c_str(), nullptr)) << GetLastError();
        ASSERT_TRUE(SetCurrentDirectoryW(g_workDir.c_str()));

        if (!g_registryIsolation) return;
        g_rootPath = L"Software\\VyrDumpConfigApiTests\\" + unique;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, g_rootPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  g_root.Out(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, g_root.Get()), ERROR_SUCCESS);
    }

    void TearDown() override {
        if (g_root.Valid()) {
            RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
            g_root.Close();
            RegDeleteTreeW(HKEY_CURRENT_USER, g_rootPath.c_str());
            RegDeleteKeyW(HKEY_CURRENT_USER, g_rootPath.c_str());
        }
        if (!g_workDir.empty()) {
            wchar_t temp[MAX_PATH + 1];
            GetTempPathW(MAX_PATH + 1, temp);
            SetCurrentDirectoryW(temp);
            RemoveTree(g_workDir);
        }
    }
};

// Every test starts in an empty work folder, whatever the tests before it
// in this process left there.
class FreshWorkFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        if (!g_workDir.empty()) RemoveTree(g_workDir, true);
    }
};

} // namespace

void DisableRegistryIsolation() { g_registryIsolation = false; }

const std::wstring& PrivateRootPath() { return g_rootPath; }

const std::wstring& WorkDirectory() { return g_workDir; }

void InstallIsolation() {
    ::testing::AddGlobalTestEnvironment(new IsolationEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshWorkFolder);
}

RealLocalMachine::RealLocalMachine() { RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr); }

RealLocalMachine::~RealLocalMachine() {
    if (g_root.Valid()) RegOverridePredefKey(HKEY_LOCAL_MACHINE, g_root.Get());
}

} // namespace vyrtest
