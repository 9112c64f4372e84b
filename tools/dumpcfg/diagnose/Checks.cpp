#include "tools/dumpcfg/diagnose/Checks.h"

#include "tools/dumpcfg/diagnose/CrashControl.h"
#include "tools/dumpcfg/diagnose/PageFiles.h"
#include "tools/dumpcfg/diagnose/Wer.h"
#include "base/win/DriveType.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <algorithm>

namespace dumpcfg {

bool DiagnoseCheck::Reads(const std::vector<std::wstring>& changed) const {
    return std::any_of(reads.begin(), reads.end(), [&](const CheckedKey& key) {
        return key.root == HKEY_LOCAL_MACHINE && key.view == kView64 &&
               std::any_of(changed.begin(), changed.end(), [&](const std::wstring& path) { return SameName(path, key.path); });
    });
}

const std::vector<DiagnoseCheck>& DiagnoseChecks() {
    // What keeps a crashing application's dump from being written first, the
    // kernel's dump last. LocalDumps stands for its applications' subkeys too.
    static const std::vector<DiagnoseCheck> checks = {
        {[](Collector& c) { CheckAeDebug(c, kView64); }, {{HKEY_LOCAL_MACHINE, kAeDebugKey, kView64}}},
        {[](Collector& c) { CheckAeDebug(c, kView32); }, {{HKEY_LOCAL_MACHINE, kAeDebugKey, kView32}}},
        {CheckWerDisabledForMachine, {{HKEY_LOCAL_MACHINE, kWerKey, kView64}}},
        {CheckWerDisabledByPolicy, {{HKEY_LOCAL_MACHINE, kWerPolicyKey, kView64}}},
        {CheckUserLocalDumps, {{HKEY_CURRENT_USER, kLocalDumpsKey, kView64}}},
        {CheckLocalDumps, {{HKEY_LOCAL_MACHINE, kLocalDumpsKey, kView64}, {HKEY_LOCAL_MACHINE, kWow64LocalDumpsKey, kView64}}},
        {CheckCrashControl, {{HKEY_LOCAL_MACHINE, kCrashControlKey, kView64}, {HKEY_LOCAL_MACHINE, kMemoryManagementKey, kView64}}},
    };
    return checks;
}

std::vector<const DiagnoseCheck*> ChecksReading(const std::vector<std::wstring>& changed) {
    std::vector<const DiagnoseCheck*> reading;
    for (const DiagnoseCheck& check : DiagnoseChecks())
        if (check.Reads(changed)) reading.push_back(&check);
    return reading;
}

std::vector<Finding> Diagnose() {
    const VyrWin::DriveTypeScope drives;
    Collector c;
    for (const DiagnoseCheck& check : DiagnoseChecks()) check.run(c);
    return c.findings;
}

std::vector<Finding> DiagnosePlanned(std::vector<KeySnapshot> planned, const std::vector<std::wstring>& changed) {
    const VyrWin::DriveTypeScope drives;
    Collector c;
    c.Plan(std::move(planned));
    for (const DiagnoseCheck* check : ChecksReading(changed)) check->run(c);
    std::vector<Finding> found;
    for (Finding& f : c.findings)
        if (f.severity != Severity::Info) found.push_back(std::move(f));
    return found;
}

} // namespace dumpcfg
