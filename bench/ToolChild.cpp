// The tool benchmarks' own registry work under LocalDumps, a whole process
// each time, as dumpcfg.exe is:
//   seed N TAG    LocalDumps with N applications' subkeys holding TAG's values, and nothing else
//   apply N TAG   the baseline of apply: for each subkey one open or create, one read
//                 of its values, the writes that make them TAG's, and the read back
//   read N        the baseline's reads alone: for each subkey one open and one read of its values
//   clean         LocalDumps removed
// TAG is A or B; FOLDER_A and FOLDER_B come after it as the dump folders.
#include "bench/Keys.h"
#include "bench/ToolValues.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

// Every value of the key, enumerated into buffers large enough for these values.
bool ReadValues(HKEY key) {
    wchar_t name[256];
    BYTE data[1024];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = 256, size = sizeof data, type = 0;
        const LSTATUS status = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size);
        if (status == ERROR_NO_MORE_ITEMS) return true;
        if (status != ERROR_SUCCESS) return false;
    }
}

bool WriteValues(HKEY key, const bench::ToolValues& values) {
    const std::wstring& folder = values.folder;
    return RegSetValueExW(key, L"DumpFolder", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                          static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
           RegSetValueExW(key, L"DumpCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values.count),
                          sizeof values.count) == ERROR_SUCCESS &&
           RegSetValueExW(key, L"DumpType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values.type),
                          sizeof values.type) == ERROR_SUCCESS;
}

std::wstring AppKey(int index) { return std::wstring(bench::kLocalDumps) + L"\\" + bench::ToolAppName(index); }

// Subkeys beyond the first count go (they hold no keys of their own), the
// rest get the tag's values.
int Seed(int count, const bench::ToolValues& values) {
    HKEY parent = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, bench::kLocalDumps, 0, KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_64KEY, &parent) ==
        ERROR_SUCCESS) {
        std::set<std::wstring> kept;
        for (int i = 0; i < count; ++i) kept.insert(bench::ToolAppName(i));
        std::vector<std::wstring> going;
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = 256;
            if (RegEnumKeyExW(parent, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (kept.count(std::wstring(name, length)) == 0) going.emplace_back(name, length);
        }
        RegCloseKey(parent);
        for (const std::wstring& subkey : going)
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(bench::kLocalDumps) + L"\\" + subkey).c_str(),
                            KEY_WOW64_64KEY, 0);
    }
    for (int i = 0; i < count; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, AppKey(i).c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 3;
        const bool written = WriteValues(key, values);
        RegCloseKey(key);
        if (!written) return 3;
    }
    return 0;
}

// The same registry writes as apply makes through the DLL, made directly:
// the three values, and CustomDumpFlags deleted (the DLL's record holds 0).
int Apply(int count, const bench::ToolValues& values) {
    for (int i = 0; i < count; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, AppKey(i).c_str(), 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 3;
        bool ok = ReadValues(key) && WriteValues(key, values);
        const LSTATUS deleted = RegDeleteValueW(key, L"CustomDumpFlags");
        ok = ok && (deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) && ReadValues(key);
        RegCloseKey(key);
        if (!ok) return 3;
    }
    return 0;
}

int Read(int count) {
    for (int i = 0; i < count; ++i) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, AppKey(i).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
            ERROR_SUCCESS)
            return 3;
        const bool ok = ReadValues(key);
        RegCloseKey(key);
        if (!ok) return 3;
    }
    return 0;
}

int Run(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wcscmp(argv[1], L"clean") == 0) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, bench::kLocalDumps);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, bench::kLocalDumps, KEY_WOW64_64KEY, 0);
        return 0;
    }
    if (argc < 3) return 2;
    const int count = std::wcstol(argv[2], nullptr, 10);
    if (std::wcscmp(argv[1], L"read") == 0) return Read(count);
    if (argc < 6) return 2;
    const bool a = std::wcscmp(argv[3], L"A") == 0;
    const bench::ToolValues values = bench::ToolValuesOf(a, a ? argv[4] : argv[5]);
    if (std::wcscmp(argv[1], L"seed") == 0) return Seed(count, values);
    if (std::wcscmp(argv[1], L"apply") == 0) return Apply(count, values);
    return 2;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return 2;
    const int code = Run(argc, argv);
    LocalFree(argv);
    return code;
}
