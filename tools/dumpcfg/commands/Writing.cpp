#include "commands/Writing.h"

#include "apply/PlanText.h"
#include "apply/Planned.h"
#include "apply/Write.h"
#include "util/Text.h"

namespace dumpcfg {

Failure PlanAndWrite(Report& report, const std::vector<KeyPlan>& plans, bool dryRun) {
    report.dryRun = dryRun;
    report.plans = plans;
    std::wstring text;
    for (const KeyPlan& plan : plans)
        if (plan.Drift() || plans.size() == 1) text += PlanTable(plan, dryRun);
    report.Say(text);
    WarnAboutPlans(report, plans);
    if (dryRun) {
        report.Outcomes(L"would write", L"unchanged");
        report.Say(L"Dry run: nothing written.\n");
        return {};
    }
    const WriteResult result = WritePlans(plans);
    report.written = result;
    const std::wstring written = WrittenText(result);
    if (!written.empty()) report.Say(written);
    const std::wstring errors = WriteErrorText(result);
    if (!errors.empty()) Err(errors);
    if (result.localDumpsCreated)
        report.Warn({Severity::Warning, RootedName(HKEY_LOCAL_MACHINE, kLocalDumpsKey), L"", L"",
                     LocalDumpsCreatedWarning(result.localDumpsCreatedFor, true)});
    return WriteFailure(result);
}

Failure RunSetKey(const KeyDef& key, const DesiredKey& desired, bool dryRun) {
    KeyPlan plan;
    if (Failure failure = PlanKey(key, TakeSnapshot(HKEY_LOCAL_MACHINE, key.path), desired, plan)) return failure;
    return PlanAndWrite(TheReport(), {plan}, dryRun);
}

Failure RunApp(const std::wstring& exeName, const DesiredKey& desired, bool dryRun) {
    KeyPlan plan;
    if (Failure failure = PlanApp(TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey), exeName, desired, plan))
        return failure;
    if (desired.removeKey && !plan.before.exists) {
        Report& report = TheReport();
        report.plans = {plan};
        report.dryRun = dryRun;
        report.Outcomes(L"unchanged", L"unchanged");
        report.Say(L"unchanged " + plan.Shown() + L": there is no such subkey\n");
        return {};
    }
    return PlanAndWrite(TheReport(), {plan}, dryRun);
}

} // namespace dumpcfg
