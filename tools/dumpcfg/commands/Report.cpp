/*
 * Keeps the one report that commands fill during a run and prints it at the end. WarnAboutPlans
 * adds to it what the plans would lead to, before anything is written.
 */
#include "tools/dumpcfg/commands/Report.h"

#include "tools/dumpcfg/apply/Planned.h"
#include "tools/dumpcfg/diagnose/Checks.h"
#include "tools/dumpcfg/output/ResultWriter.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {

Report& TheReport() {
    static Report report;
    return report;
}

void AddJsonFlag(CLI::App& cmd) {
    // Bound to the shared report's own field, so parsing the command line already sets what
    // PrintReport later reads.
    cmd.add_flag("--json", TheReport().json, "Print one result object (JSON) instead of text");
}

void WarnAboutPlans(Report& report, const std::vector<KeyPlan>& plans) {
    const bool crash = ChangesCrashControl(plans);
    for (const Finding& f : DiagnosePlanned(PlannedKeys(plans), ChangedKeys(plans))) {
        Finding said = f;
        said.message = L"diagnose would find: " + said.message;
        report.Warn(said);
    }
    if (crash)
        report.Warn({Severity::Info, RootedName(HKEY_LOCAL_MACHINE, kCrashControlKey), L"", L"",
                     L"Windows reads " + RootedName(HKEY_LOCAL_MACHINE, kCrashControlKey) +
                         L" at start: the change takes effect at the next restart"});
    // Only a dry run needs the plan's word for this: a real run warns in PlanAndWrite after the
    // write, from what was in fact created.
    if (report.dryRun)
        if (const KeyPlan* plan = CreatesLocalDumps(plans))
            report.Warn({Severity::Warning, RootedName(HKEY_LOCAL_MACHINE, kLocalDumpsKey), L"", L"",
                         LocalDumpsCreatedWarning(plan->app, false)});
}

void PrintReport(const Report& report, const Failure& result) {
    if (!report.objectPrinted) CreateWriter(report.json)->Print(report, result);
}

} // namespace dumpcfg
