#pragma once

#include "Settings.h"

#include <optional>
#include <set>
#include <string>

namespace dumpcfg {

// A desired state read from JSON; every value is optional.
struct MemoryDesired {
    std::optional<DWORD> crashDumpEnabled, minidumpsCount;
    std::optional<std::wstring> dumpFile, minidumpDir;
    std::optional<bool> alwaysKeepMemoryDump, autoReboot, logEvent, overwrite, sendAlert;
};

struct UserAppsDesired {
    std::optional<std::wstring> dumpFolder;
    std::optional<DWORD> dumpCount, dumpType;
};

struct DesiredState {
    std::optional<MemoryDesired> memory;
    std::optional<UserAppsDesired> userApps;
};

// Parses and validates the document (schema version 1). On failure the
// error names the field at fault: "memory.dumpFile: must not be empty".
bool ParseDesiredState(const std::string& utf8, DesiredState& state, std::wstring& error);

// The stored settings with the desired values laid over them, and the
// registry value names that the desired state names.
MemorySettings Overlay(MemorySettings settings, const MemoryDesired& desired, std::set<std::wstring>& named);
UserAppsSettings Overlay(UserAppsSettings settings, const UserAppsDesired& desired, std::set<std::wstring>& named);

} // namespace dumpcfg
