#include "diagnose/Checks.h"

#include "diagnose/CrashControl.h"
#include "diagnose/Wer.h"
#include "util/DriveType.h"

namespace dumpcfg {
namespace {

// The checks in the order their findings are listed: what keeps a crashing
// application's dump from being written first, the kernel's dump last.
using Check = void (*)(Collector&);
const Check kChecks[] = {
    [](Collector& c) { CheckAeDebug(c, kView64); },
    [](Collector& c) { CheckAeDebug(c, kView32); },
    CheckWerDisabledForMachine,
    CheckWerDisabledByPolicy,
    CheckUserLocalDumps,
    CheckLocalDumps,
    CheckCrashControl,
};

} // namespace

std::vector<Finding> Diagnose() {
    const DriveTypeScope drives;
    Collector c;
    for (const Check check : kChecks) check(c);
    return c.findings;
}

std::vector<Finding> DiagnosePlanned(std::vector<KeySnapshot> planned, bool crashControl, bool localDumps) {
    const DriveTypeScope drives;
    Collector c;
    c.Plan(std::move(planned));
    if (localDumps) CheckLocalDumps(c);
    if (crashControl) CheckCrashControl(c);
    std::vector<Finding> found;
    for (Finding& f : c.findings)
        if (f.severity != Severity::Info) found.push_back(std::move(f));
    return found;
}

} // namespace dumpcfg
