// Where the message modules come from. A module by bare name is found in the
// application's folder, the current folder and on PATH, where a
// less-privileged user can put one with texts of their own; the lookup asks
// only fixed places.
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"
#include "base/error/ErrorDescription.h"
#include "tests/support/ImportPatch.h"
#include "tests/support/Isolation.h"
#include "tests/support/OwnProcess.h"
#include "base/error/ProductLocale.h"
#include "tests/support/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

const std::string kPlanted = "Planted text.";
const std::string kProductText = "Файл конфигурации не найден.";
const std::string kProductFallback = "0x06000001 (100663297)";

std::string Utf8(const std::wstring& text) {
    std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.pop_back();
    return out;
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length);
}

std::wstring Folder(const std::wstring& name) {
    const std::wstring path = vyrtest::WorkDirectory() + L"\\" + name;
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

void Copy(const std::wstring& builtFile, const std::wstring& to) {
    ASSERT_TRUE(CopyFileW(vyrtest::BesideExecutable(builtFile).c_str(), to.c_str(), FALSE)) << Utf8(to);
}

struct Load {
    std::wstring name;
    DWORD flags;
};
std::vector<Load> g_loads;
decltype(&LoadLibraryExW) g_realLoad = nullptr;

HMODULE WINAPI RecordingLoad(LPCWSTR name, HANDLE file, DWORD flags) {
    g_loads.push_back({name, flags});
    return g_realLoad(name, file, flags);
}

struct PlaceCase {
    const char* name;
    uint32_t code;
    std::wstring path;   // {system} or {program} stand for those folders
};

class ModulePlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ModulePlaces, AreFullPathsMappedAsImageResources) {
    const PlaceCase& c = GetParam();
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "LoadLibraryExW",
                               reinterpret_cast<const void*>(&RecordingLoad));
    ASSERT_TRUE(patch.Installed());
    g_realLoad = patch.Original<decltype(&LoadLibraryExW)>();
    g_loads.clear();
    VyrBase::GetErrorDescription(c.code);

    std::wstring expected = c.path;
    if (expected.rfind(L"{system}", 0) == 0) expected = SystemFolder() + expected.substr(8);
    if (expected.rfind(L"{program}", 0) == 0) expected = vyrtest::BesideExecutable(expected.substr(10));
    ASSERT_EQ(g_loads.size(), 1u);
    EXPECT_EQ(lstrcmpiW(g_loads[0].name.c_str(), expected.c_str()), 0)
        << Utf8(g_loads[0].name) << " instead of " << Utf8(expected);
    EXPECT_EQ(g_loads[0].flags, static_cast<DWORD>(LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

INSTANTIATE_TEST_SUITE_P(
    Families, ModulePlaces,
    ::testing::Values(PlaceCase{"Product", 0x06000001, L"{program}\\VyrError.dll"},
                      PlaceCase{"DirectoryService", 0x80005000, L"{system}\\ActiveDS.dll"},
                      PlaceCase{"NtStatus", 0xC0020001, L"{system}\\NtDll.dll"},
                      PlaceCase{"Wmi", 0x80041001, L"{system}\\wbem\\wmiutils.dll"}),
    vyrtest::CaseName());

std::vector<std::wstring> g_libraries;
decltype(&LoadLibraryW) g_realLoadLibrary = nullptr;

HMODULE WINAPI RecordingLoadLibrary(LPCWSTR name) {
    g_libraries.push_back(name);
    return g_realLoadLibrary(name);
}

// The registry functions for the product's locale are bound once per
// process: this is the first lookup of the test's own process.
class RunTimeBinding : public ::testing::Test {
protected:
    void SetUp() override {
        vyrtest::RunInAProcessOfItsOwn();
        if (IsSkipped()) return;
    }
};

TEST_F(RunTimeBinding, TakesAdvapi32FromTheSystemFolder) {
    vyrtest::ImportPatch patch(GetModuleHandleW(nullptr), "kernel32.dll", "LoadLibraryW",
                               reinterpret_cast<const void*>(&RecordingLoadLibrary));
    ASSERT_TRUE(patch.Installed());
    g_realLoadLibrary = patch.Original<decltype(&LoadLibraryW)>();
    EXPECT_EQ(VyrBase::GetMessageLanguage(), 0x0419u);
    ASSERT_EQ(g_libraries.size(), 1u);
    EXPECT_EQ(lstrcmpiW(g_libraries[0].c_str(), (SystemFolder() + L"\\Advapi32.dll").c_str()), 0) << Utf8(g_libraries[0]);
    EXPECT_EQ(VyrBase::GetAdvapi32Module(), GetModuleHandleW(L"advapi32.dll"));
}

// The lookup in a program copied into a folder of its own, started with the
// planted module in its current folder and in a folder on PATH.
class PlantedModules : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = Folder(L"app");
        const std::wstring current = Folder(L"current");
        const std::wstring onPath = Folder(L"on-path");
        Copy(L"describe_child.exe", app_ + L"\\describe_child.exe");
        Copy(L"planted_messages.dll", current + L"\\VyrError.dll");
        Copy(L"planted_messages.dll", onPath + L"\\VyrError.dll");
        wchar_t path[32767];
        const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
        SetEnvironmentVariableW(L"PATH", (onPath + L";" + std::wstring(path, length)).c_str());
        current_ = current;
    }

    std::string Describe(const wchar_t* code) const {
        const auto child = vyrtest::RunChild(L"\"" + app_ + L"\\describe_child.exe\" " + code, 60000, current_);
        EXPECT_EQ(child.exitCode, 0u) << child.err;
        std::string out = child.out;
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    std::wstring app_;
    std::wstring current_;
};

TEST_F(PlantedModules, WithoutTheProductModuleBesideTheProgramTheTextFallsBack) {
    EXPECT_EQ(Describe(L"0x06000001"), kProductFallback);
}

TEST_F(PlantedModules, TheProductModuleBesideTheProgramIsTheOneUsed) {
    Copy(L"VyrError.dll", app_ + L"\\VyrError.dll");
    EXPECT_EQ(Describe(L"0x06000001"), kProductText);
}

TEST_F(PlantedModules, ASystemModuleBesideTheProgramIsNeverUsed) {
    Copy(L"planted_messages.dll", app_ + L"\\ActiveDS.dll");
    // Wine's own ActiveDS.dll has no text for the code.
    EXPECT_EQ(Describe(L"0x00005000"), "0x00005000 (20480)");
}

// The lookup in a DLL of its own, loaded from a folder of the test's choosing:
// the module beside that DLL comes first, then the one beside the program.
size_t (*LoadProbe(const std::wstring& folder))(uint32_t, wchar_t*, size_t) {
    Copy(L"describe_probe.dll", folder + L"\\describe_probe.dll");
    HMODULE probe = LoadLibraryW((folder + L"\\describe_probe.dll").c_str());
    EXPECT_NE(probe, nullptr);
    if (probe == nullptr) return nullptr;
    return reinterpret_cast<size_t (*)(uint32_t, wchar_t*, size_t)>(
        reinterpret_cast<void (*)()>(GetProcAddress(probe, "DescribeCode")));
}

std::string ProbeDescription(size_t (*describe)(uint32_t, wchar_t*, size_t), uint32_t code) {
    wchar_t text[256] = {};
    describe(code, text, 256);
    return Utf8(text);
}

TEST(ModuleBesideTheDll, ComesBeforeTheProgramsOwn) {
    const std::wstring folder = Folder(L"dll");
    Copy(L"planted_messages.dll", folder + L"\\VyrError.dll");
    auto describe = LoadProbe(folder);
    ASSERT_NE(describe, nullptr);
    EXPECT_EQ(ProbeDescription(describe, 0x06000001), kPlanted);
}

TEST(ModuleBesideTheDll, WhenAbsentTheProgramsOwnIsUsed) {
    auto describe = LoadProbe(Folder(L"dll-alone"));
    ASSERT_NE(describe, nullptr);
    EXPECT_EQ(ProbeDescription(describe, 0x06000001), kProductText);
}

// Finding the folder of its own module takes no reference on it: the DLL
// goes when its last user frees it.
TEST(ModuleBesideTheDll, StillUnloadsAfterALookup) {
    const std::wstring path = Folder(L"unload") + L"\\describe_probe.dll";
    Copy(L"describe_probe.dll", path);
    HMODULE probe = LoadLibraryW(path.c_str());
    ASSERT_NE(probe, nullptr);
    auto describe = reinterpret_cast<size_t (*)(uint32_t, wchar_t*, size_t)>(
        reinterpret_cast<void (*)()>(GetProcAddress(probe, "DescribeCode")));
    ASSERT_NE(describe, nullptr);
    EXPECT_EQ(ProbeDescription(describe, 0x06000001), kProductText);
    ASSERT_TRUE(FreeLibrary(probe));
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr) << "a reference left by the lookup keeps the DLL loaded";
}

HMODULE g_probe = nullptr;
std::wstring g_longPath;
decltype(&GetModuleFileNameW) g_realFileName = nullptr;

// The probe's path as GetModuleFileNameW gives a path longer than the
// buffer: its first size - 1 characters and a terminator, the whole size as
// the length, and 122. Buffers from 1024 characters get the real path.
DWORD WINAPI TruncatingFileName(HMODULE module, LPWSTR path, DWORD size) {
    if (module != g_probe || size >= 1024) return g_realFileName(module, path, size);
    const size_t copied = size - 1 < g_longPath.size() ? size - 1 : g_longPath.size();
    std::wmemcpy(path, g_longPath.data(), copied);
    path[copied] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

// A truncated path is no path: its folder (here one holding a planted
// module) is never searched, the lookup asks again with room enough.
TEST(ModuleBesideTheDll, ATruncatedPathIsNotTakenAsWhole) {
    const std::wstring planted = Folder(L"planted");
    Copy(L"planted_messages.dll", planted + L"\\VyrError.dll");
    g_longPath = planted + L"\\" + std::wstring(2000, L'x') + L".dll";
    const std::wstring path = Folder(L"probe") + L"\\describe_probe.dll";
    Copy(L"describe_probe.dll", path);
    g_probe = LoadLibraryW(path.c_str());
    ASSERT_NE(g_probe, nullptr);
    vyrtest::ImportPatch patch(g_probe, "kernel32.dll", "GetModuleFileNameW",
                               reinterpret_cast<const void*>(&TruncatingFileName));
    ASSERT_TRUE(patch.Installed());
    g_realFileName = patch.Original<decltype(&GetModuleFileNameW)>();
    auto describe = reinterpret_cast<size_t (*)(uint32_t, wchar_t*, size_t)>(
        reinterpret_cast<void (*)()>(GetProcAddress(g_probe, "DescribeCode")));
    ASSERT_NE(describe, nullptr);
    EXPECT_EQ(ProbeDescription(describe, 0x06000001), kProductText) << "none beside the probe: the program's own";
}

} // namespace
