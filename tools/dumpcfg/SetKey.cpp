/*
 * Plans one key under HKLM from a fresh snapshot, prints the plan, then writes it unless this is a
 * dry run.
 */
#include "Commands.h"

#include "Text.h"
#include "Write.h"

namespace dumpcfg {

Failure RunSetKey(const KeyDef& key, const DesiredKey& desired, bool dryRun) {
    KeyPlan plan;
    if (Failure failure = PlanKey(key, TakeSnapshot(HKEY_LOCAL_MACHINE, key.path), desired, plan)) return failure;
    Out(PlanTable(plan, dryRun));
    if (dryRun) {
        Out(L"Dry run: nothing written.\n");
        return {};
    }
    return WritePlans({plan});
}

} // namespace dumpcfg
