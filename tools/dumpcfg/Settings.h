#pragma once

#include "Registry.h"

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

extern const wchar_t kCrashControlKey[];
extern const wchar_t kLocalDumpsKey[];

// "HKLM\..." as people write the key.
std::wstring DisplayKey(const std::wstring& key);

// Value names of each key, in the order the DLL writes them.
const std::vector<std::wstring>& MemoryValueNames();
const std::vector<std::wstring>& UserAppsValueNames();

// What a number means for the values that encode a choice; empty otherwise.
std::wstring Meaning(const std::wstring& name, DWORD number);

// The settings the DLL's memory operation takes, as stored now; values
// that are absent take Windows' documented defaults, except the count,
// which stays absent (0).
struct MemorySettings {
    std::wstring dumpFile = L"%SystemRoot%\\MEMORY.DMP";
    std::wstring minidumpDir = L"%SystemRoot%\\Minidump";
    DWORD crashDumpEnabled = 7;
    DWORD minidumpsCount = 0;
    bool alwaysKeepMemoryDump = false;
    bool autoReboot = true;
    bool logEvent = true;
    bool overwrite = true;
    bool sendAlert = false;
};

// Absent folder stays absent; absent count stays absent; type defaults to mini (1).
struct UserAppsSettings {
    std::optional<std::wstring> dumpFolder;
    DWORD dumpCount = 0;
    DWORD dumpType = 1;
};

MemorySettings ReadMemorySettings();
UserAppsSettings ReadUserAppsSettings();

// One row of a write plan: what the value becomes, and what it holds now.
struct PlannedValue {
    std::wstring name;
    std::wstring after;    // "REG_DWORD 2 (kernel)", "(removed)", "(left alone)"
    std::wstring before;   // as stored now
    bool changes = false;
};

std::vector<PlannedValue> PlanMemory(const MemorySettings& settings);
std::vector<PlannedValue> PlanUserApps(const UserAppsSettings& settings);

// "REG_DWORD 7 (automatic)", "REG_EXPAND_SZ %SystemRoot%\MEMORY.DMP", "(absent)".
std::wstring DescribeStored(const std::wstring& name, const StoredValue& value);

} // namespace dumpcfg
