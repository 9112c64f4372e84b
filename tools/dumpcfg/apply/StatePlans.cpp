/*
 * Turns the desired state into the ordered list of plans that a write carries out. It reads the
 * keys, hands the snapshots to the planners and stops at the first failure, which leaves the plans
 * made before it in the caller's vector.
 */
#include "apply/StatePlans.h"

#include "settings/Fields.h"

namespace dumpcfg {

Failure PlanState(const DesiredState& desired, std::vector<KeyPlan>& plans) {
    if (desired.memory) {
        KeyPlan plan;
        if (Failure failure = PlanKey(MemoryKey(), TakeSnapshot(HKEY_LOCAL_MACHINE, kCrashControlKey), *desired.memory, plan))
            return failure;
        plans.push_back(std::move(plan));
    }
    if (desired.userApps || !desired.apps.empty()) {
        // The applications and LocalDumps are planned from this one snapshot, so they agree on
        // what stood there before the run.
        const KeySnapshot localDumps = TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey);
        std::vector<std::wstring> going;
        for (const auto& [name, asked] : desired.apps) {
            KeyPlan plan;
            if (Failure failure = PlanApp(localDumps, name, asked, plan)) return failure;
            if (asked.removeKey) going.push_back(name);
            plans.push_back(std::move(plan));
        }
        if (desired.userApps) {
            KeyPlan plan;
            // Filled in before PlanKey runs, with the subkeys that the plans ahead of this one
            // remove.
            plan.subkeysGoing = going;
            if (Failure failure = PlanKey(UserAppsKey(), localDumps, *desired.userApps, plan)) return failure;
            plans.push_back(std::move(plan));
        }
    }
    return {};
}

} // namespace dumpcfg
