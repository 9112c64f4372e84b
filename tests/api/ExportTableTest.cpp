// The DLL's boundary as a loader sees it: exactly four named exports, two
// names per entry point, and imports from system DLLs only.
#include "ImportPatch.h"
#include "Isolation.h"
#include "VyrDumpConfigApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

struct ExportTable {
    DWORD base = 0;
    DWORD functionCount = 0;
    std::map<std::string, DWORD> ordinalByName;
    std::map<DWORD, DWORD> rvaByOrdinal;
};

IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    return reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

ExportTable ReadExports(HMODULE module) {
    ExportTable table;
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    table.base = exports->Base;
    table.functionCount = exports->NumberOfFunctions;
    auto* functions = reinterpret_cast<DWORD*>(base + exports->AddressOfFunctions);
    auto* names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
    auto* ordinals = reinterpret_cast<WORD*>(base + exports->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) table.rvaByOrdinal[exports->Base + i] = functions[i];
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        table.ordinalByName[reinterpret_cast<const char*>(base + names[i])] = exports->Base + ordinals[i];
    return table;
}

std::set<std::string> ImportedDlls(HMODULE module) {
    std::set<std::string> dlls;
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name != 0;
         ++desc) {
        std::string name = reinterpret_cast<const char*>(base + desc->Name);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        dlls.insert(name);
    }
    const auto& delay = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    if (delay.VirtualAddress != 0) dlls.insert("(delay-load imports)");
    return dlls;
}

const char kMemoryDecorated[] = "?Set@Config@Memory@VyrDumps@@SAKAEBU123@@Z";
const char kUserAppsDecorated[] = "?Set@Config@UserApps@VyrDumps@@SAKAEBU123@@Z";
const char kMemoryPlain[] = "VyrDumps::Memory::Config::Set";
const char kUserAppsPlain[] = "VyrDumps::UserApps::Config::Set";

TEST(ExportTable, HasExactlyTheFourNamesWithTheirOrdinals) {
    const ExportTable table = ReadExports(vyrtest::ProductModule());
    const std::map<std::string, DWORD> expected{
        {kMemoryDecorated, 1}, {kUserAppsDecorated, 2}, {kMemoryPlain, 3}, {kUserAppsPlain, 4}};
    EXPECT_EQ(table.ordinalByName, expected);
    EXPECT_EQ(table.base, 1u);
    EXPECT_EQ(table.functionCount, 4u);
}

TEST(ExportTable, EachOperationHasOneAddressUnderBothNamesAndOrdinals) {
    const ExportTable table = ReadExports(vyrtest::ProductModule());
    ASSERT_EQ(table.rvaByOrdinal.size(), 4u);
    EXPECT_EQ(table.rvaByOrdinal.at(1), table.rvaByOrdinal.at(3));
    EXPECT_EQ(table.rvaByOrdinal.at(2), table.rvaByOrdinal.at(4));
    EXPECT_NE(table.rvaByOrdinal.at(1), table.rvaByOrdinal.at(2));

    HMODULE module = vyrtest::ProductModule();
    const auto byOrdinal = [&](WORD ordinal) {
        return reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
    };
    const auto byName = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    EXPECT_EQ(byName(kMemoryDecorated), byOrdinal(1));
    EXPECT_EQ(byName(kMemoryPlain), byOrdinal(1));
    EXPECT_EQ(byName(kUserAppsDecorated), byOrdinal(2));
    EXPECT_EQ(byName(kUserAppsPlain), byOrdinal(2));
}

TEST(ExportTable, HeaderCallsResolveToTheDecoratedExports) {
    // Through the import library, the header's C++ names bind to the MSVC
    // names; a MinGW caller needs no glue.
    HMODULE module = vyrtest::ProductModule();
    EXPECT_EQ(reinterpret_cast<void*>(&VyrDumps::Memory::Config::Set),
              reinterpret_cast<void*>(GetProcAddress(module, kMemoryDecorated)));
    EXPECT_EQ(reinterpret_cast<void*>(&VyrDumps::UserApps::Config::Set),
              reinterpret_cast<void*>(GetProcAddress(module, kUserAppsDecorated)));
}

// A copy under another name is a module of its own, so its entry point runs
// again; the process's own load of the DLL happened before main.
TEST(Loading, LeavesTheCallersLastErrorAsItWas) {
    wchar_t original[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(vyrtest::ProductModule(), original, MAX_PATH), 0u);
    const std::wstring copy = vyrtest::WorkDirectory() + L"\\VyrDumpConfigApiCopy.dll";
    ASSERT_TRUE(CopyFileW(original, copy.c_str(), TRUE)) << GetLastError();
    constexpr DWORD kCallersCode = 0x20001234;
    SetLastError(kCallersCode);
    HMODULE loaded = LoadLibraryW(copy.c_str());
    const DWORD after = GetLastError();
    ASSERT_NE(loaded, nullptr) << after;
    EXPECT_NE(loaded, vyrtest::ProductModule());
    EXPECT_EQ(after, kCallersCode);
    EXPECT_TRUE(FreeLibrary(loaded));
}

TEST(ImportTable, ListsOnlyWindowsSystemDlls) {
    const std::set<std::string> allowed{"advapi32.dll", "kernel32.dll", "msvcrt.dll", "ntdll.dll", "user32.dll"};
    for (const std::string& dll : ImportedDlls(vyrtest::ProductModule()))
        EXPECT_TRUE(allowed.count(dll) == 1) << dll << " is not a Windows system DLL";
}

} // namespace
