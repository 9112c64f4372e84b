#include "tools/dumpcfg/apply/Rollback.h"

#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/KeyHandle.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>

namespace dumpcfg {
namespace {

// The run changes the keys below: a rollback puts them back as read. Else
// they are not the run's, whoever changed them since.
bool TouchesTrees(const KeyPlan& plan) {
    // An application's key that is removed counts even when TreesChange() is false: a key cannot
    // go and leave its subkeys standing.
    return plan.before.treesRead && (plan.TreesChange() || (plan.def->writer == Writer::App && plan.removeKey));
}

// Every value the run may have touched: the plan's, and the others the
// snapshot holds (removing a key through the DLL takes them with it).
std::vector<std::wstring> Touched(const KeyPlan& plan) {
    // A union of three sources in which a name that SameName matches is kept once, in the first
    // spelling met. The last source matters for values the run added: they are not in the
    // snapshot, yet a rollback has to delete them.
    std::vector<std::wstring> names;
    std::transform(plan.values.begin(), plan.values.end(), std::back_inserter(names),
                   [](const ValueStep& step) { return std::wstring(step.field->name); });
    for (const NamedValue& v : plan.before.values)
        if (std::none_of(names.begin(), names.end(), [&](const std::wstring& n) { return SameName(n, v.name); }))
            names.push_back(v.name);
    for (const OtherStep& step : plan.others)
        if (std::none_of(names.begin(), names.end(), [&](const std::wstring& n) { return SameName(n, step.name); }))
            names.push_back(step.name);
    return names;
}

// What stands now against the snapshot, one line a value that differs.
std::wstring Differences(const KeyPlan& plan, const KeySnapshot& now) {
    std::wstring text;
    if (now.error != 0) return L"  cannot read it: " + (now.why.empty() ? L"" : now.why + L": ") + DescribeError(now.error) + L"\n";
    if (now.exists != plan.before.exists)
        text += now.exists ? L"  the key exists now; it did not before\n" : L"  the key is gone; it existed before\n";
    for (const std::wstring& name : Touched(plan)) {
        const auto current = now.Get(name);
        const auto before = plan.before.Get(name);
        if (current == before) continue;
        text += L"  " + Shown(ValueName(name)) + L" holds " + Describe(name, current) + L" (was " + Describe(name, before) + L")\n";
    }
    if (TouchesTrees(plan) && now.exists)
        for (const OtherStep& step : TreeSteps(now.trees, plan.before.trees)) {
            const std::wstring at = Shown(step.subkey) + (step.keyStep ? L"" : L"\\" + Shown(ValueName(step.name)));
            text += step.keyStep ? L"  " + at + (step.existed ? L" exists (it did not)\n" : L" is gone (it existed)\n")
                                 : L"  " + at + L" holds " + Describe(step.name, step.before) + L" (was " +
                                       Describe(step.name, step.after) + L")\n";
        }
    return text;
}

const wchar_t kRemovingParent[] = L"removing the LocalDumps key the run created";

// What stands of the LocalDumps the run created and could not remove.
std::wstring ParentLeft() {
    const KeySnapshot parent = TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey, kView64);
    const std::wstring shown = L"  " + Shown(RootedName(HKEY_LOCAL_MACHINE, kLocalDumpsKey));
    if (parent.error != 0) return shown + L": cannot read it: " + DescribeError(parent.error) + L"\n";
    return parent.exists ? shown + L" exists (it did not)\n" : L"";
}

// The run created LocalDumps for an application's subkey: it goes again when empty.
unsigned long RemoveCreatedParent(const KeyPlan& plan, std::wstring& operation) {
    if (plan.def->writer != Writer::App || plan.parentExisted) return 0;
    operation = kRemovingParent;
    KeyHandle parent;
    unsigned long status = parent.Open(HKEY_LOCAL_MACHINE, kLocalDumpsKey, KEY_QUERY_VALUE | kView64);
    if (status == ERROR_FILE_NOT_FOUND) return 0;
    DWORD values = 0, subkeys = 0;
    if (status == 0) status = parent.Count(values, subkeys);
    if (status != 0 || values != 0 || subkeys != 0) return status;
    status = static_cast<unsigned long>(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kLocalDumpsKey, kView64, 0));
    return status == ERROR_FILE_NOT_FOUND ? 0 : status;
}

// The key opened to be put back, created again when it existed; a key the
// run created that is gone again, with any LocalDumps the run created for
// it: absent as before.
unsigned long OpenToRestore(const KeyPlan& plan, KeyHandle& key, bool& absentAsBefore, std::wstring& operation) {
    const KeySnapshot& before = plan.before;
    const REGSAM access = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | before.view;
    unsigned long status = key.Open(before.root, before.path, access);
    if (status == ERROR_FILE_NOT_FOUND && !before.exists) {
        status = RemoveCreatedParent(plan, operation);
        absentAsBefore = status == 0;
        return status;
    }
    if (status == ERROR_FILE_NOT_FOUND && before.exists) status = key.Create(before.root, before.path, access);
    return status;
}

// What stands now, read through the rollback's handle, the keys below too
// when the run changed them.
KeySnapshot ReadNow(const KeyPlan& plan, const KeyHandle& key) {
    const KeySnapshot& before = plan.before;
    KeySnapshot now = TakeSnapshot(key.Get(), before.root, before.path, before.view);
    if (TouchesTrees(plan) && now.error == 0) {
        now.error = ReadTreesBelow(key.Get(), before.view, now.trees, now.why);
        now.treesRead = now.error == 0;
    }
    return now;
}

// Each touched value that differs from the snapshot written or deleted again.
unsigned long RestoreValues(const KeyPlan& plan, const KeySnapshot& now, const KeyHandle& key, std::wstring& operation) {
    unsigned long status = 0;
    for (const std::wstring& name : Touched(plan)) {
        const auto wanted = plan.before.Get(name);
        if (now.error == 0 && now.Get(name) == wanted) continue;
        operation = (wanted ? L"writing " : L"deleting ") + Shown(ValueName(name));
        if ((status = key.Set(name, wanted)) != 0) break;
    }
    return status;
}

// The key the run created goes again when it is empty, with any LocalDumps
// the run created for it.
unsigned long RemoveCreatedKey(const KeyPlan& plan, const KeyHandle& key, std::wstring& operation) {
    const KeySnapshot& before = plan.before;
    DWORD values = 0, subkeys = 0;
    operation = L"removing the key the run created";
    unsigned long status = key.Count(values, subkeys);
    if (status == 0 && values == 0 && subkeys == 0)
        status = static_cast<unsigned long>(RegDeleteKeyExW(before.root, before.path.c_str(), before.view, 0));
    if (status == 0) status = RemoveCreatedParent(plan, operation);
    return status;
}

// Puts the open key back as the snapshot holds it; unchanged: it held that
// already. operation names the step a failure comes from.
unsigned long Restore(const KeyPlan& plan, const KeyHandle& key, bool& unchanged, std::wstring& operation) {
    const KeySnapshot& before = plan.before;
    const KeySnapshot now = ReadNow(plan, key);
    unchanged = Differences(plan, now).empty();
    if (unchanged) return 0;
    unsigned long status = RestoreValues(plan, now, key, operation);
    // The keys below as they were, the run's own ones gone again.
    if (status == 0 && TouchesTrees(plan))
        status = now.treesRead ? MakeTrees(key.Get(), before.view, now.trees, before.trees,
                                           RootedName(before.root, before.path), operation)
                               : now.error;
    if (status == 0 && !before.exists) status = RemoveCreatedKey(plan, key, operation);
    return status;
}

RollbackOutcome Ended(const KeyPlan& plan, RollbackOutcome::State state) {
    RollbackOutcome outcome;
    outcome.shown = plan.Shown();
    outcome.state = state;
    return outcome;
}

// A step failed: says exactly what stands, read through a handle of its own.
RollbackOutcome Unrestored(const KeyPlan& plan, unsigned long status, const std::wstring& operation) {
    const KeySnapshot& before = plan.before;
    const KeySnapshot now = TouchesTrees(plan) ? TakeTreeSnapshot(before.root, before.path, before.view)
                                             : TakeSnapshot(before.root, before.path, before.view);
    RollbackOutcome outcome = Ended(plan, RollbackOutcome::State::NothingChanged);
    outcome.differences = Differences(plan, now);
    // The application's subkey may be absent as before while LocalDumps stands.
    if (operation == kRemovingParent) outcome.differences += ParentLeft();
    if (outcome.differences.empty()) return outcome;
    outcome.state = RollbackOutcome::State::Failed;
    outcome.operation = operation;
    outcome.code = status;
    return outcome;
}

} // namespace

RollbackOutcome RollBack(const KeyPlan& plan) {
    KeyHandle key;
    bool absentAsBefore = false;
    std::wstring operation = L"opening it for writing";
    unsigned long status = OpenToRestore(plan, key, absentAsBefore, operation);
    if (absentAsBefore) return Ended(plan, RollbackOutcome::State::AbsentAsBefore);
    if (status == 0 && key.Get() != nullptr) {
        bool unchanged = false;
        status = Restore(plan, key, unchanged, operation);
        if (unchanged) return Ended(plan, RollbackOutcome::State::NothingChanged);
    }
    if (status == 0) return Ended(plan, RollbackOutcome::State::Restored);
    return Unrestored(plan, status, operation);
}

std::wstring RollbackText(const RollbackOutcome& outcome) {
    switch (outcome.state) {
    case RollbackOutcome::State::AbsentAsBefore: return L"rolled back " + outcome.shown + L": it is absent, as it was\n";
    case RollbackOutcome::State::NothingChanged: return L"rolled back " + outcome.shown + L": nothing in it had changed\n";
    case RollbackOutcome::State::Restored: return L"rolled back " + outcome.shown + L": every value is as it was\n";
    case RollbackOutcome::State::Failed: break;
    }
    // Only Failed gets here. The differences are complete lines with their own line ends, so none
    // is added.
    return L"ROLLBACK FAILED for " + outcome.shown + L": " + outcome.operation + L": " + DescribeError(outcome.code) +
           L"\nIt now holds:\n" + outcome.differences;
}

} // namespace dumpcfg
