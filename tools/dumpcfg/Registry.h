#pragma once

#include <windows.h>

#include <string>

namespace dumpcfg {

// One value as stored in the 64-bit view of HKEY_LOCAL_MACHINE.
struct StoredValue {
    bool present = false;
    DWORD type = REG_NONE;
    DWORD number = 0;        // REG_DWORD
    std::wstring text;       // REG_SZ, REG_EXPAND_SZ
    size_t size = 0;         // bytes of data
};

bool KeyExists(const std::wstring& key);
StoredValue ReadStored(const std::wstring& key, const std::wstring& name);
std::wstring TypeName(DWORD type);

} // namespace dumpcfg
