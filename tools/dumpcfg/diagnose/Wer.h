#pragma once

#include "tools/dumpcfg/diagnose/Finding.h"

#include <windows.h>

namespace dumpcfg {

// Windows Error Reporting: what keeps LocalDumps from keeping dumps.

// The keys these checks read besides LocalDumps (HKLM paths).
extern const wchar_t kAeDebugKey[];
extern const wchar_t kWerKey[];
extern const wchar_t kWerPolicyKey[];
extern const wchar_t kWow64LocalDumpsKey[];

// AeDebug in the view: a debugger started with Auto 1 takes the crash first.
void CheckAeDebug(Collector& c, REGSAM view);
// Windows Error Reporting switched off for the machine, or by policy.
void CheckWerDisabledForMachine(Collector& c);
void CheckWerDisabledByPolicy(Collector& c);
// LocalDumps under HKCU, which Windows Error Reporting does not read.
void CheckUserLocalDumps(Collector& c);
// LocalDumps itself, each application's subkey and a 32-bit view copy.
void CheckLocalDumps(Collector& c);

} // namespace dumpcfg
