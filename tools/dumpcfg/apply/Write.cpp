#include "tools/dumpcfg/apply/Write.h"

#include "tools/dumpcfg/apply/DllCall.h"
#include "tools/dumpcfg/apply/Planned.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/KeyHandle.h"
#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <set>

namespace dumpcfg {
namespace {

// The tool's own part of a key: exact values and deletions, and the key
// itself when it should not exist.
unsigned long WriteDirect(const KeyPlan& plan, std::wstring& operation) {
    if (plan.RemovesThroughDll()) return 0;
    bool any = plan.removeKey || plan.OthersChange();
    for (const ValueStep& step : plan.values)
        any = any || (step.direct && (plan.Calls(*step.field) || step.Changes()));
    if (!any) return 0;
    const std::wstring& path = plan.before.path;
    const REGSAM view = plan.before.view;
    KeyHandle key;
    operation = L"opening " + plan.Shown() + L" for writing";
    const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_CREATE_SUB_KEY | view;
    unsigned long status = key.Open(plan.before.root, path, access);
    if (status == ERROR_FILE_NOT_FOUND) {
        bool writes = !plan.treesAfter.empty();
        for (const ValueStep& step : plan.values) writes = writes || (step.direct && step.after);
        for (const OtherStep& step : plan.others) writes = writes || step.after;
        if (!writes) return 0;   // nothing to delete in a key that is not there
        status = key.Create(plan.before.root, path, access);
    }
    if (status != 0) return status;
    for (const OtherStep& step : plan.others) {
        if (!step.Changes()) continue;
        operation = (step.after ? L"writing " : L"deleting ") + plan.Shown() + L"\\" + Shown(ValueName(step.name));
        if ((status = key.Set(step.name, step.after)) != 0) return status;
    }
    if (plan.TreesChange() &&
        (status = MakeTrees(key.Get(), view, plan.before.trees, plan.treesAfter, RootedName(plan.before.root, path),
                            operation)) != 0)
        return status;
    for (const ValueStep& step : plan.values) {
        if (!step.direct || !(plan.Calls(*step.field) || step.Changes())) continue;
        operation = (step.after ? L"writing " : L"deleting ") + plan.Shown() + L"\\" + step.field->name;
        if ((status = key.Set(step.field->name, step.after)) != 0) return status;
    }
    if (plan.removeKey && !plan.HoldsOthers()) {
        DWORD values = 0, subkeys = 0;
        operation = L"counting what " + plan.Shown() + L" holds";
        if ((status = key.Count(values, subkeys)) != 0) return status;
        if (values == 0 && subkeys == 0) {
            operation = L"removing " + plan.Shown();
            status = static_cast<unsigned long>(RegDeleteKeyExW(plan.before.root, path.c_str(), view, 0));
            if (status != 0) return status;
        }
    }
    return 0;
}

// What the plans written before a key account for: the applications'
// subkeys they write, and whether one of them may create LocalDumps.
struct Earlier {
    std::set<std::wstring, NameOrder> ownSubkeys;
    bool runMayCreate = false;

    void Add(const KeyPlan& plan) {
        if (plan.def->writer != Writer::App) return;
        ownSubkeys.insert(plan.app);
        runMayCreate = runMayCreate || !plan.parentExisted;
    }
};

// The key as read now against its snapshot; subkeys and the key's coming into
// being that earlier plans of the same run account for do not count.
bool StillAsRead(const KeySnapshot& before, const KeySnapshot& now, const std::set<std::wstring, NameOrder>& ownSubkeys,
                 bool runMayCreate) {
    if (now.error != 0 || before.error != 0) return now.error == before.error;
    if (now.exists != before.exists && !(runMayCreate && now.exists && !before.exists)) return false;
    if (now.values.size() != before.values.size()) return false;
    const NameIndex stored(before.values, [](const NamedValue& v) -> const std::wstring& { return v.name; });
    for (const NamedValue& value : now.values) {
        const size_t was = stored.Find(value.name);
        if (was == NameIndex::npos || before.values[was].value != value.value) return false;
    }
    const auto own = [&](const std::wstring& name) { return ownSubkeys.count(name) != 0; };
    const NameIndex beforeSubkeys(before.subkeys), nowSubkeys(now.subkeys);
    for (const std::wstring& name : now.subkeys)
        if (!own(name) && !beforeSubkeys.Contains(name)) return false;
    for (const std::wstring& name : before.subkeys)
        if (!own(name) && !nowSubkeys.Contains(name)) return false;
    return !before.treesRead || (now.treesRead && SameTrees(before.trees, now.trees));
}

// Reads the key again and plans it again when another writer changed it;
// the failure's code when the new plan cannot be made.
unsigned long ReadAgain(KeyPlan& plan, const Earlier& earlier, bool& replanned, std::wstring& operation) {
    KeySnapshot now = plan.before.treesRead ? TakeTreeSnapshot(plan.before.root, plan.before.path, plan.before.view)
                                            : TakeSnapshot(plan.before.root, plan.before.path, plan.before.view);
    replanned = !StillAsRead(plan.before, now, earlier.ownSubkeys, earlier.runMayCreate && plan.def->writer != Writer::App);
    if (!replanned) return 0;
    if (plan.def->writer == Writer::App) plan.parentExisted = TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey).exists;
    const DesiredKey desired = plan.desired;
    Failure failure = PlanKey(*plan.def, std::move(now), desired, plan);
    if (!failure) failure = plan.blocked;
    if (!failure) return 0;
    operation = L"planning it again: " + failure.message;
    return failure.exitCode > kExitWin32Base ? static_cast<unsigned long>(failure.exitCode - kExitWin32Base)
                                             : static_cast<unsigned long>(ERROR_INVALID_DATA);
}

} // namespace

bool WriteResult::RolledBack() const {
    bool restored = true;
    for (const RollbackOutcome& rollback : rollbacks) restored = restored && rollback.Ok();
    return restored;
}

WriteResult WritePlans(const std::vector<KeyPlan>& planned) {
    WriteResult result;
    std::vector<KeyPlan> plans;
    plans.reserve(planned.size());
    Earlier earlier;
    for (size_t i = 0; i < planned.size(); ++i) {
        if (!plans.empty()) earlier.Add(plans.back());
        plans.push_back(planned[i]);
        KeyPlan& plan = plans.back();
        KeyOutcome outcome;
        outcome.shown = plan.Shown();
        bool replanned = false;
        unsigned long code = ReadAgain(plan, earlier, replanned, outcome.operation);
        if (replanned) result.replanned.push_back(plan.Shown());
        const bool unplanned = code != 0;
        if (code == 0 && !plan.Drift()) {
            result.keys.push_back(outcome);
            continue;
        }
        if (code == 0 && plan.CallsDll()) code = CallDll(plan, outcome.operation);
        if (code == 0) code = WriteDirect(plan, outcome.operation);
        if (code == 0) {
            outcome.state = KeyOutcome::State::Written;
            outcome.operation.clear();
            result.keys.push_back(outcome);
            continue;
        }
        outcome.state = KeyOutcome::State::Failed;
        outcome.code = code;
        result.keys.push_back(outcome);
        result.code = code;
        // Later keys are untouched; this one and those before it go back.
        // A key that could not be planned again was not written.
        if (unplanned) plans.pop_back();
        for (size_t j = plans.size(); j-- > 0;)
            if (plans[j].Drift()) result.rollbacks.push_back(RollBack(plans[j]));
        return result;
    }
    if (const KeyPlan* plan = CreatesLocalDumps(plans)) {
        result.localDumpsCreated = true;
        result.localDumpsCreatedFor = plan->app;
    }
    return result;
}

Failure WriteFailure(const WriteResult& result) {
    if (!result.Failed()) return {};
    return {Win32Exit(result.code), result.RolledBack() ? L"nothing was changed: what the run wrote is rolled back"
                                                        : L"the rollback failed: what stands now is listed above"};
}

} // namespace dumpcfg
