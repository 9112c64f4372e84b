/*
 * Carries out the commands that change the registry. RunSetKey, RunStop and RunApp go the same
 * way: take the machine lock unless it is a dry run, snapshot the key, make plans from it, and
 * pass them to PlanAndWrite, which shows, warns and writes. The lock comes before the snapshot and
 * is held until the function returns, so the plans are not made from a state read outside it.
 */
#include "tools/dumpcfg/commands/Writing.h"

#include "tools/dumpcfg/apply/Planned.h"
#include "tools/dumpcfg/apply/Write.h"
#include "tools/dumpcfg/output/ReportText.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Text.h"

#include <memory>

namespace dumpcfg {
Failure PlanAndWrite(Report& report, const std::vector<KeyPlan>& plans, bool dryRun) {
    report.dryRun = dryRun;
    report.plans = plans;
    std::wstring text;
    // Keys without a change are left out of a longer run, but a single plan is shown even when
    // nothing changes.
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
    MachineLock lock;
    if (!dryRun)
        if (Failure failure = LockMachine(lock)) return failure;
    KeyPlan plan;
    if (Failure failure = PlanKey(key, TakeSnapshot(HKEY_LOCAL_MACHINE, key.path), desired, plan)) return failure;
    return PlanAndWrite(TheReport(), {plan}, dryRun);
}

Failure RunStop(bool all, bool dryRun) {
    MachineLock lock;
    if (!dryRun)
        if (Failure failure = LockMachine(lock)) return failure;
    // Read once and shared: the subkeys' plans and the one for LocalDumps itself all start from
    // the same state.
    const auto shared = std::make_shared<const KeySnapshot>(TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey));
    const KeySnapshot& localDumps = *shared;
    std::vector<KeyPlan> plans;
    std::vector<std::wstring> going;
    // Without all the list is empty, and only the plan for LocalDumps itself is made.
    for (const std::wstring& name : all ? localDumps.subkeys : std::vector<std::wstring>{}) {
        DesiredKey remove;
        remove.removeKey = true;
        for (const Field& field : AppKey().fields) remove.values[field.name].kind = Desired::Kind::Absent;
        KeyPlan plan;
        if (Failure failure = PlanApp(shared, name, remove, plan)) return failure;
        // One blocked subkey ends the run here, with nothing written yet: writing starts only once
        // all plans are made.
        if (plan.blocked) return plan.blocked;
        going.push_back(name);
        plans.push_back(std::move(plan));
    }
    KeyPlan stop;
    // The snapshot still lists the subkeys the plans above remove, so their names are handed to
    // PlanKey in the plan.
    stop.subkeysGoing = going;
    if (Failure failure = PlanKey(StopKey(), localDumps, {}, stop)) return failure;
    // Last, because a registry key can be deleted only after its subkeys.
    plans.push_back(std::move(stop));

    Report& report = TheReport();
    report.unreached = UnreachedKeys(plans, false);
    if (Failure failure = PlanAndWrite(report, plans, dryRun)) return failure;
    return UnreachedFailure(report.unreached);
}

Failure RunApp(const std::wstring& exeName, const DesiredKey& desired, bool dryRun) {
    MachineLock lock;
    if (!dryRun)
        if (Failure failure = LockMachine(lock)) return failure;
    KeyPlan plan;
    if (Failure failure = PlanApp(TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey), exeName, desired, plan))
        return failure;
    if (plan.blocked) return plan.blocked;
    // Removing a subkey that does not exist succeeds without a write; the plan still goes into the
    // report.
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
