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

// The tool has a part of its own in the key: values outside the fields, keys
// below, exact field values, or the key's removal.
bool HasDirectPart(const KeyPlan& plan) {
    bool any = plan.removeKey || plan.OthersChange();
    for (const ValueStep& step : plan.values)
        any = any || (step.direct && (plan.Calls(*step.field) || step.Changes()));
    return any;
}

// That part writes something: a key that is not there is created only then.
bool WritesAny(const KeyPlan& plan) {
    bool writes = !plan.treesAfter.empty();
    for (const ValueStep& step : plan.values) writes = writes || (step.direct && step.after);
    for (const OtherStep& step : plan.others) writes = writes || step.after;
    return writes;
}

// The values outside the fields, the keys below, then the exact field values.
unsigned long WriteValues(const KeyPlan& plan, const KeyHandle& key, std::wstring& operation) {
    unsigned long status = 0;
    for (const OtherStep& step : plan.others) {
        if (!step.Changes()) continue;
        operation = (step.after ? L"writing " : L"deleting ") + plan.Shown() + L"\\" + Shown(ValueName(step.name));
        if ((status = key.Set(step.name, step.after)) != 0) return status;
    }
    if (plan.TreesChange() &&
        (status = MakeTrees(key.Get(), plan.before.view, plan.before.trees, plan.treesAfter,
                            RootedName(plan.before.root, plan.before.path), operation)) != 0)
        return status;
    for (const ValueStep& step : plan.values) {
        if (!step.direct || !(plan.Calls(*step.field) || step.Changes())) continue;
        operation = (step.after ? L"writing " : L"deleting ") + plan.Shown() + L"\\" + step.field->name;
        if ((status = key.Set(step.field->name, step.after)) != 0) return status;
    }
    return 0;
}

// The key itself, when it holds nothing once written.
unsigned long RemoveEmptyKey(const KeyPlan& plan, const KeyHandle& key, std::wstring& operation) {
    DWORD values = 0, subkeys = 0;
    operation = L"counting what " + plan.Shown() + L" holds";
    if (const unsigned long status = key.Count(values, subkeys)) return status;
    if (values != 0 || subkeys != 0) return 0;
    operation = L"removing " + plan.Shown();
    return static_cast<unsigned long>(RegDeleteKeyExW(plan.before.root, plan.before.path.c_str(), plan.before.view, 0));
}

// The tool's own part of a key: exact values and deletions, and the key
// itself when it should not exist.
unsigned long WriteDirect(const KeyPlan& plan, std::wstring& operation) {
    if (plan.RemovesThroughDll() || !HasDirectPart(plan)) return 0;
    KeyHandle key;
    operation = L"opening " + plan.Shown() + L" for writing";
    const REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_CREATE_SUB_KEY | plan.before.view;
    unsigned long status = key.Open(plan.before.root, plan.before.path, access);
    if (status == ERROR_FILE_NOT_FOUND) {
        if (!WritesAny(plan)) return 0;   // nothing to delete in a key that is not there
        status = key.Create(plan.before.root, plan.before.path, access);
    }
    if (status != 0) return status;
    if ((status = WriteValues(plan, key, operation)) != 0) return status;
    if (plan.removeKey && !plan.HoldsOthers()) return RemoveEmptyKey(plan, key, operation);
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

// One key of the run, read again first and written when it drifts: its
// outcome. unplanned: it could not be planned again, so nothing of it was
// written.
KeyOutcome WriteKey(KeyPlan& plan, const Earlier& earlier, std::vector<std::wstring>& replanned, bool& unplanned) {
    KeyOutcome outcome;
    outcome.shown = plan.Shown();
    bool again = false;
    unsigned long code = ReadAgain(plan, earlier, again, outcome.operation);
    if (again) replanned.push_back(plan.Shown());
    unplanned = code != 0;
    if (code == 0 && !plan.Drift()) return outcome;
    if (code == 0 && plan.CallsDll()) code = CallDll(plan, outcome.operation);
    if (code == 0) code = WriteDirect(plan, outcome.operation);
    if (code == 0) {
        outcome.state = KeyOutcome::State::Written;
        outcome.operation.clear();
        return outcome;
    }
    outcome.state = KeyOutcome::State::Failed;
    outcome.code = code;
    return outcome;
}

// After a key failed: later keys are untouched; this one and those before it
// go back, last first. A key that could not be planned again was not written.
void RollBackRun(std::vector<KeyPlan>& plans, bool unplanned, std::vector<RollbackOutcome>& rollbacks) {
    if (unplanned) plans.pop_back();
    for (size_t j = plans.size(); j-- > 0;)
        if (plans[j].Drift()) rollbacks.push_back(RollBack(plans[j]));
}

} // namespace

// Also true when there was nothing to roll back, as when the first key could not be planned again.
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
    for (const KeyPlan& next : planned) {
        if (!plans.empty()) earlier.Add(plans.back());
        plans.push_back(next);
        bool unplanned = false;
        result.keys.push_back(WriteKey(plans.back(), earlier, result.replanned, unplanned));
        if (result.keys.back().state != KeyOutcome::State::Failed) continue;
        result.code = result.keys.back().code;
        RollBackRun(plans, unplanned, result.rollbacks);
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
    // The exit code is that of the failed write, even when the rollback failed too; the message
    // alone tells the two cases apart.
    return {Win32Exit(result.code), result.RolledBack() ? L"nothing was changed: what the run wrote is rolled back"
                                                        : L"the rollback failed: what stands now is listed above"};
}

} // namespace dumpcfg
