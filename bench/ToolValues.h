#pragma once

// What the tool benchmarks put under LocalDumps: applications' subkeys by
// number, each holding one tag's values, A or B; every value differs
// between the two.
#include <windows.h>

#include <cwchar>
#include <string>

namespace bench {

inline std::wstring ToolAppName(int index) {
    wchar_t name[32];
    std::swprintf(name, 32, L"BenchApp%05d.exe", index);
    return name;
}

struct ToolValues {
    std::wstring folder;   // DumpFolder, a folder that exists
    DWORD count;           // DumpCount
    DWORD type;            // DumpType
};

inline ToolValues ToolValuesOf(bool a, const std::wstring& folder) { return {folder, a ? 3u : 5u, a ? 1u : 2u}; }

} // namespace bench
