#include "commands/Writing.h"

#include "apply/PlanText.h"
#include "apply/Write.h"
#include "util/Text.h"

namespace dumpcfg {
namespace {

Failure WritePlan(const KeyPlan& plan, bool dryRun) {
    Out(PlanTable(plan, dryRun));
    if (dryRun) {
        Out(L"Dry run: nothing written.\n");
        return {};
    }
    return WriteAndReport({plan});
}

} // namespace

Failure WriteAndReport(const std::vector<KeyPlan>& plans) {
    const WriteResult result = WritePlans(plans);
    const std::wstring written = WrittenText(result);
    if (!written.empty()) Out(written);
    const std::wstring errors = WriteErrorText(result);
    if (!errors.empty()) Err(errors);
    return WriteFailure(result);
}

Failure RunSetKey(const KeyDef& key, const DesiredKey& desired, bool dryRun) {
    KeyPlan plan;
    if (Failure failure = PlanKey(key, TakeSnapshot(HKEY_LOCAL_MACHINE, key.path), desired, plan)) return failure;
    return WritePlan(plan, dryRun);
}

Failure RunApp(const std::wstring& exeName, const DesiredKey& desired, bool dryRun) {
    KeyPlan plan;
    if (Failure failure = PlanApp(TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey), exeName, desired, plan))
        return failure;
    if (desired.removeKey && !plan.before.exists) {
        Out(L"unchanged " + plan.Shown() + L": there is no such subkey\n");
        return {};
    }
    return WritePlan(plan, dryRun);
}

} // namespace dumpcfg
