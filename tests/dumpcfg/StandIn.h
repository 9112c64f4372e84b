#pragma once

// The stand-in for Windows Error Reporting under AeDebug, for the tests of
// dumpcfg test. Wine reads AeDebug from the prefix's real HKLM (a
// redirection of HKLM in the crashing process does not reach it): whoever
// registers the stand-in takes its turn at the prefix's registry and puts
// AeDebug back exactly, every value with its type and bytes.
#include "RegistryHelpers.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace dumpcfgtest {

inline const wchar_t kAeDebug[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";

struct KeyValues {
    bool exists = false;
    std::vector<std::pair<std::wstring, vyrtest::RegValue>> values;
    bool operator==(const KeyValues& o) const { return exists == o.exists && values == o.values; }
};

inline KeyValues ReadAeDebug() {
    KeyValues k;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAeDebug, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return k;
    k.exists = true;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256, type = 0, size = 0;
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        vyrtest::RegValue value{true, type, std::vector<BYTE>(size)};
        nameLength = 256;
        RegEnumValueW(key, i, name, &nameLength, nullptr, &type, value.data.data(), &size);
        k.values.emplace_back(std::wstring(name, nameLength), value);
    }
    RegCloseKey(key);
    std::sort(k.values.begin(), k.values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return k;
}

inline void WriteAeDebug(const KeyValues& k) {
    for (const auto& [name, value] : ReadAeDebug().values)
        vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, name, vyrtest::RegValue::Absent());
    for (const auto& [name, value] : k.values) vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, name, value);
}

// The postmortem debugger, run automatically, as Windows Error Reporting
// takes every crash; an empty one ends a crash at once.
inline void RegisterDebugger(const std::wstring& debugger) {
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Debugger", vyrtest::RegValue::String(debugger, REG_SZ));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto", vyrtest::RegValue::String(L"1", REG_SZ));
}

// werstandin.exe beside the tests, writing as mode says (configured, other,
// nothing), its log in log.
inline void RegisterStandIn(const std::wstring& standIn, const wchar_t* mode, const std::wstring& log) {
    RegisterDebugger(L"\"" + standIn + L"\" --write " + mode + L" --log \"" + log + L"\" %ld %ld");
}

} // namespace dumpcfgtest
