// The DLL's boundary as a loader sees it: exactly these named exports, two
// names per entry point, and imports from system DLLs only.
#include "tests/support/ImportPatch.h"
#include "tests/support/Isolation.h"
#include "VyrDumpConfigApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

// An export directory flattened into two maps. Ordinals in both already include the base, so a
// name leads to its ordinal and from there to an address relative to the module's start.
struct ExportTable {
    DWORD base = 0;
    DWORD functionCount = 0;
    std::map<std::string, DWORD> ordinalByName;
    std::map<DWORD, DWORD> rvaByOrdinal;
};

// A module handle is the address at which the image is mapped, and e_lfanew is the offset from
// there to the NT headers. Nothing is validated, so the module must be loaded as an image.
IMAGE_NT_HEADERS* NtHeaders(HMODULE module) {
    auto* base = reinterpret_cast<BYTE*>(module);
    return reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// Walks the export directory in memory. Every address stored there is relative to the image, so
// base is added before each table is read.
ExportTable ReadExports(HMODULE module) {
    ExportTable table;
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    table.base = exports->Base;
    table.functionCount = exports->NumberOfFunctions;
    auto* functions = reinterpret_cast<DWORD*>(base + exports->AddressOfFunctions);
    auto* names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
    // Entry i belongs to name i and is an index into the function table, not yet an ordinal; the
    // directory's base is added when it is stored. With base 1, index 2 becomes ordinal 3.
    auto* ordinals = reinterpret_cast<WORD*>(base + exports->AddressOfNameOrdinals);
    // Each slot is recorded, named or not, so the map's size equals the function count.
    for (DWORD i = 0; i < exports->NumberOfFunctions; ++i) table.rvaByOrdinal[exports->Base + i] = functions[i];
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        table.ordinalByName[reinterpret_cast<const char*>(base + names[i])] = exports->Base + ordinals[i];
    return table;
}

// Collects the names in lower case, because an import table may spell a DLL in any case and the
// allowed list is compared exactly.
std::set<std::string> ImportedDlls(HMODULE module) {
    std::set<std::string> dlls;
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto& dir = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array carries no count; an entry whose Name is zero ends it.
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name != 0;
         ++desc) {
        std::string name = reinterpret_cast<const char*>(base + desc->Name);
        // The cast to unsigned char matters: tolower is undefined for negative values, which a
        // plain char can hold.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        dlls.insert(name);
    }
    // Delay-loaded DLLs sit in a directory of their own. They are not listed one by one; the
    // marker text is on no allowed list, so their mere presence fails the import test.
    const auto& delay = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    if (delay.VirtualAddress != 0) dlls.insert("(delay-load imports)");
    return dlls;
}

// Each operation under its MSVC name and a plain alias. The first four are
// the original boundary and keep their ordinals; later operations follow.
struct Export {
    const char* decorated;
    const char* plain;
    // Both ordinals must lead to the same function, one through the decorated name and one through
    // the plain one.
    WORD ordinal;
    WORD aliasOrdinal;
    void* (*headerAddress)();   // what the header's declaration binds to, taken at run time
};

// Taken inside a function, where the import library's pointer is read;
// in a static initialiser the linker would give a thunk's address instead.
template <typename F, F f>
void* AddressOf() {
    // The function is a template argument, so every operation gets its own instantiation, and all
    // of them share the one signature that the table can store.
    return reinterpret_cast<void*>(f);
}
#define VYR_ADDRESS(f) &AddressOf<decltype(&f), &f>

// One row per operation, and the tests derive their expected counts from the number of rows. The
// six rows use ordinals 1 to 12 without a gap; a new operation needs both names and two unused
// ordinals.
const Export kExports[] = {
    {"?Set@Config@Memory@VyrDumps@@SAKAEBU123@@Z", "VyrDumps::Memory::Config::Set", 1, 3,
     VYR_ADDRESS(VyrDumps::Memory::Config::Set)},
    {"?Set@Config@UserApps@VyrDumps@@SAKAEBU123@@Z", "VyrDumps::UserApps::Config::Set", 2, 4,
     VYR_ADDRESS(VyrDumps::UserApps::Config::Set)},
    {"?Set@DumpFileConfig@Memory@VyrDumps@@SAKAEBU123@@Z", "VyrDumps::Memory::DumpFileConfig::Set", 5, 9,
     VYR_ADDRESS(VyrDumps::Memory::DumpFileConfig::Set)},
    {"?Set@AppConfig@UserApps@VyrDumps@@SAKAEBU123@@Z", "VyrDumps::UserApps::AppConfig::Set", 6, 10,
     VYR_ADDRESS(VyrDumps::UserApps::AppConfig::Set)},
    {"?Remove@AppConfig@UserApps@VyrDumps@@SAKPEB_W@Z", "VyrDumps::UserApps::AppConfig::Remove", 7, 11,
     VYR_ADDRESS(VyrDumps::UserApps::AppConfig::Remove)},
    {"?Stop@Dumps@UserApps@VyrDumps@@SAKXZ", "VyrDumps::UserApps::Dumps::Stop", 8, 12,
     VYR_ADDRESS(VyrDumps::UserApps::Dumps::Stop)},
};

TEST(ExportTable, HasExactlyTheseNamesWithTheirOrdinals) {
    const ExportTable table = ReadExports(vyrtest::ProductModule());
    std::map<std::string, DWORD> expected;
    for (const Export& e : kExports) {
        expected[e.decorated] = e.ordinal;
        expected[e.plain] = e.aliasOrdinal;
    }
    // Comparing whole maps catches an extra name as well as a missing or renumbered one.
    EXPECT_EQ(table.ordinalByName, expected);
    EXPECT_EQ(table.base, 1u);
    // Six rows give 12 functions. This also catches an export that has an ordinal but no name,
    // which the name map cannot show.
    EXPECT_EQ(table.functionCount, 2 * std::size(kExports));
}

TEST(ExportTable, EachOperationHasOneAddressUnderBothNamesAndOrdinals) {
    const ExportTable table = ReadExports(vyrtest::ProductModule());
    // Checked first because the at() lookups below throw for an ordinal that is not in the map.
    ASSERT_EQ(table.rvaByOrdinal.size(), 2 * std::size(kExports));
    HMODULE module = vyrtest::ProductModule();
    const auto byOrdinal = [&](WORD ordinal) {
        // GetProcAddress takes an ordinal in place of a name when it is packed into the low word
        // of the pointer, which MAKEINTRESOURCEA does.
        return reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
    };
    const auto byName = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    std::set<DWORD> addresses;
    for (const Export& e : kExports) {
        EXPECT_EQ(table.rvaByOrdinal.at(e.ordinal), table.rvaByOrdinal.at(e.aliasOrdinal)) << e.plain;
        // The set drops duplicates, so two operations sharing one address would leave it smaller
        // than the table.
        addresses.insert(table.rvaByOrdinal.at(e.ordinal));
        EXPECT_EQ(byName(e.decorated), byOrdinal(e.ordinal)) << e.plain;
        EXPECT_EQ(byName(e.plain), byOrdinal(e.ordinal)) << e.plain;
    }
    EXPECT_EQ(addresses.size(), std::size(kExports)) << "one entry point per operation";
}

TEST(ExportTable, HeaderCallsResolveToTheDecoratedExports) {
    // Through the import library, the header's C++ names bind to the MSVC
    // names; a MinGW caller needs no glue.
    HMODULE module = vyrtest::ProductModule();
    // The header's address is fetched by a call in each round, after loading has filled in the
    // import pointers.
    for (const Export& e : kExports)
        EXPECT_EQ(e.headerAddress(), reinterpret_cast<void*>(GetProcAddress(module, e.decorated))) << e.plain;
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
    // Entries must be in lower case, as ImportedDlls returns them.
    const std::set<std::string> allowed{"advapi32.dll", "kernel32.dll", "msvcrt.dll", "ntdll.dll", "user32.dll"};
    for (const std::string& dll : ImportedDlls(vyrtest::ProductModule()))
        EXPECT_TRUE(allowed.count(dll) == 1) << dll << " is not a Windows system DLL";
}

} // namespace
