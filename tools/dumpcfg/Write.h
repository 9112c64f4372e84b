#pragma once

#include "Settings.h"

#include <string>
#include <vector>

namespace dumpcfg {

// The plan of a write, one row a value: what it becomes and what it holds now.
void PrintPlan(const std::wstring& key, const std::vector<PlannedValue>& plan, bool dryRun);

// Writes the settings through the DLL's plain exports; the DLL's code, with
// its message on stderr when it is not 0.
int WriteMemory(const MemorySettings& settings);
int WriteUserApps(const UserAppsSettings& settings);

} // namespace dumpcfg
