// A caller built for the MSVC ABI binds to the decorated names and calls
// the operations without glue.
#include "tests/support/ChildProcess.h"
#include "tests/support/SetterFixture.h"

#include <set>
#include <string>

namespace {

using vyrtest::RegValue;

#if defined(VYR_HAVE_MSVC_CALLER)

// Reads the import table of a module that is already mapped, so every offset in it is simply added
// to the module's base address. The result is empty when the module does not import from dll.
// Entries are read as imports by name; an import by ordinal has no name record to read.
std::set<std::string> ImportedNames(HMODULE module, const char* dll) {
    std::set<std::string> names;
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array carries no count here; an entry whose Name is 0 ends it.
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name != 0; ++desc) {
        // DLL names are compared without regard to case, as the loader treats them.
        if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), dll) != 0) continue;
        // OriginalFirstThunk still leads to the names after loading, whereas the loader overwrites
        // the FirstThunk table with the resolved addresses. A zero entry ends the list.
        for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk); thunk->u1.AddressOfData != 0;
             ++thunk)
            names.insert(reinterpret_cast<const char*>(
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData)->Name));
    }
    return names;
}

class MsvcCaller : public vyrtest::SetterTest {};

TEST_F(MsvcCaller, LinksAgainstTheDecoratedNamesAndCallsBothOperations) {
    // Loading also resolves the caller's imports, so a decorated name that the DLL did not export
    // would already make this return null.
    HMODULE caller = LoadLibraryW(vyrtest::BesideExecutable(L"msvc_caller.dll").c_str());
    ASSERT_NE(caller, nullptr) << GetLastError();
    // The sets must be equal, so a missing import fails as much as an additional one. A decorated
    // name encodes the parameter and return types, which means that a changed signature also shows
    // up here.
    EXPECT_EQ(ImportedNames(caller, "VyrDumpConfigApi.dll"),
              (std::set<std::string>{"?Set@Config@Memory@VyrDumps@@SAKAEBU123@@Z",
                                     "?Set@Config@UserApps@VyrDumps@@SAKAEBU123@@Z",
                                     "?Set@DumpFileConfig@Memory@VyrDumps@@SAKAEBU123@@Z",
                                     "?Set@AppConfig@UserApps@VyrDumps@@SAKAEBU123@@Z",
                                     "?Remove@AppConfig@UserApps@VyrDumps@@SAKPEB_W@Z",
                                     "?Stop@Dumps@UserApps@VyrDumps@@SAKXZ"}));
    using CallBoth = unsigned long (*)(const wchar_t*, const wchar_t*);
    // The cast goes through void (*)() because GCC and Clang accept that type as a neutral step,
    // where a direct cast between unlike function types can draw a warning.
    auto call = reinterpret_cast<CallBoth>(reinterpret_cast<void (*)()>(GetProcAddress(caller, "CallBoth")));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call(L"D:\\msvc.dmp", L"D:\\msvc-dumps"), 0u);
    // Only DumpFile comes from the arguments; the other values are fixed inside the caller.
    // Distinct numbers such as 3 and 4 make a field read from the wrong offset visible.
    ExpectValues(vyrtest::kCrashControl, {{L"DumpFile", RegValue::String(L"D:\\msvc.dmp")},
                                          {L"CrashDumpEnabled", RegValue::Dword(3)},
                                          {L"MinidumpDir", RegValue::String(L"D:\\msvc-mini")},
                                          {L"MinidumpsCount", RegValue::Dword(4)},
                                          {L"AutoReboot", RegValue::Dword(1)},
                                          {L"LogEvent", RegValue::Dword(0)}});
    // The same call also fills the second key: its second argument arrives as DumpFolder.
    ExpectValues(vyrtest::kLocalDumps, {{L"DumpFolder", RegValue::String(L"D:\\msvc-dumps")},
                                        {L"DumpCount", RegValue::Dword(6)},
                                        {L"DumpType", RegValue::Dword(2)}});
    // 87 is ERROR_INVALID_PARAMETER, returned here for the empty dump file path.
    EXPECT_EQ(call(L"", L"x"), 87u) << "the record reaches the DLL as laid out";
    FreeLibrary(caller);
}

// Covers the caller's other export, which takes an application name first and a dedicated dump
// file second.
TEST_F(MsvcCaller, CallsTheLaterOperations) {
    HMODULE caller = LoadLibraryW(vyrtest::BesideExecutable(L"msvc_caller.dll").c_str());
    ASSERT_NE(caller, nullptr) << GetLastError();
    using CallLater = unsigned long (*)(const wchar_t*, const wchar_t*);
    auto call = reinterpret_cast<CallLater>(reinterpret_cast<void (*)()>(GetProcAddress(caller, "CallLater")));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call(L"msvc.exe", L"D:\\msvc-dedicated.sys"), 0u);
    // The path is expected as REG_SZ explicitly, unlike DumpFile above, which uses the helper's
    // default type. FilterPages must be missing altogether; a stored 0 would not do.
    ExpectValues(vyrtest::kCrashControl, {{L"DedicatedDumpFile", RegValue::String(L"D:\\msvc-dedicated.sys", REG_SZ)},
                                          {L"DumpFileSize", RegValue::Dword(2048)},
                                          {L"IgnorePagefileSize", RegValue::Dword(1)},
                                          {L"FilterPages", RegValue::Absent()}});
    EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps)) << "removed, then stopped";
    // The backslash makes the application name invalid while the path is well formed, so the 87
    // comes from the name.
    EXPECT_EQ(call(L"bad\\name.exe", L"D:\\x.sys"), 87u) << "the name reaches the DLL as laid out";
    FreeLibrary(caller);
}

#endif

} // namespace
