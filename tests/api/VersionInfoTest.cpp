// Every binary carries a version resource with the project's version.
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Loads the version resource of each binary that lies beside the test executable and compares both
// of its forms with the project version: the named strings and the numeric fixed block.
// VerQueryValueW hands out pointers into the loaded buffer, so Query copies the text before
// returning it. A string that is missing comes back empty, which fails the comparison without
// ending the test.
std::wstring Query(const std::vector<BYTE>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
    return static_cast<const wchar_t*>(value);
}

// Casts each character to char, so only ASCII text comes through intact. The file names and
// versions compared here are ASCII.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

struct BinaryCase {
    const char* name;
    const wchar_t* file;
};

class VersionInfo : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(VersionInfo, NamesTheFileAndTheProjectVersion) {
    const std::wstring path = vyrtest::BesideExecutable(GetParam().file);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << GetLastError();
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
    EXPECT_EQ(Narrow(Query(info, L"OriginalFilename")), Narrow(GetParam().file));
    EXPECT_EQ(Narrow(Query(info, L"FileVersion")), VYR_PROJECT_VERSION);
    EXPECT_EQ(Narrow(Query(info, L"ProductVersion")), VYR_PROJECT_VERSION);
    EXPECT_FALSE(Query(info, L"FileDescription").empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // A lone backslash selects the fixed block. The pointer goes into info, which has to stay
    // alive and unchanged while it is used.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two parts: 0x00010002 and 0x00030000 give "1.2.3". The low word of the last
    // one, the fourth part, is left out, so the project version has to have three parts.
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version, VYR_PROJECT_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Binaries, VersionInfo,
                         ::testing::Values(BinaryCase{"Dll", L"VyrDumpConfigApi.dll"}, BinaryCase{"Messages", L"VyrError.dll"},
                                           BinaryCase{"Tool", L"dumpcfg.exe"}),
                         vyrtest::CaseName());

} // namespace
