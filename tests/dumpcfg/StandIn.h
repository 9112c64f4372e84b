#pragma once

// The stand-in for Windows Error Reporting under AeDebug, for the tests of
// dumpcfg test. Wine reads AeDebug from the prefix's real HKLM (a
// redirection of HKLM in the crashing process does not reach it): whoever
// registers the stand-in takes its turn at the prefix's registry and puts
// AeDebug back exactly, every value with its type and bytes.
#include "tests/support/RegistryHelpers.h"
#include "tools/dumpcfg/util/KeyHandle.h"
#include "tools/dumpcfg/util/Snapshot.h"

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
    const dumpcfg::KeySnapshot key = dumpcfg::TakeSnapshot(HKEY_LOCAL_MACHINE, kAeDebug);
    KeyValues k;
    k.exists = key.exists;
    for (const dumpcfg::NamedValue& v : key.values)
        k.values.emplace_back(v.name, vyrtest::RegValue{true, v.value.type, v.value.data});
    std::sort(k.values.begin(), k.values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return k;
}

inline void WriteAeDebug(const KeyValues& k) {
    if (!k.exists) {
        vyrtest::DeleteKeyTree(HKEY_LOCAL_MACHINE, kAeDebug);
        return;
    }
    dumpcfg::KeyHandle key;
    if (key.Create(HKEY_LOCAL_MACHINE, kAeDebug, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY) != 0) return;
    for (const auto& [name, value] : ReadAeDebug().values) key.Set(name, std::nullopt);
    for (const auto& [name, value] : k.values) key.Set(name, dumpcfg::RawValue{value.type, value.data});
}

// The postmortem debugger, run automatically, as Windows Error Reporting
// takes every crash; an empty one ends a crash at once.
inline void RegisterDebugger(const std::wstring& debugger) {
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Debugger", vyrtest::RegValue::String(debugger, REG_SZ));
    vyrtest::WriteValue(HKEY_LOCAL_MACHINE, kAeDebug, L"Auto", vyrtest::RegValue::String(L"1", REG_SZ));
}

// werstandin.exe beside the tests, writing as mode says (configured, other,
// nothing), its log in log; with hold, only once the named event is set.
inline void RegisterStandIn(const std::wstring& standIn, const wchar_t* mode, const std::wstring& log,
                            const std::wstring& hold = {}) {
    RegisterDebugger(L"\"" + standIn + L"\" --write " + mode + L" --log \"" + log + L"\"" +
                     (hold.empty() ? L"" : L" --hold " + hold) + L" %ld %ld");
}

} // namespace dumpcfgtest
