#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dumpcfg {

// One value as stored in the 64-bit view of HKEY_LOCAL_MACHINE.
struct StoredValue {
    bool present = false;
    DWORD type = REG_NONE;
    DWORD number = 0;        // REG_DWORD
    std::wstring text;       // REG_SZ, REG_EXPAND_SZ
    size_t size = 0;         // bytes of data
};

// Registry views: the 64-bit one unless the 32-bit view is asked for.
constexpr REGSAM kView64 = KEY_WOW64_64KEY;
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

bool KeyExists(const std::wstring& key);
StoredValue ReadStored(const std::wstring& key, const std::wstring& name);

bool KeyExists(HKEY root, const std::wstring& key, REGSAM view);
StoredValue ReadStored(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view);
std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& key, REGSAM view);
std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& key, REGSAM view);

std::wstring TypeName(DWORD type);
std::wstring Expand(const std::wstring& text);

} // namespace dumpcfg
