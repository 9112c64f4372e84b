/*
 * Computes how the keys will stand after a run, without writing to the registry. Planned applies
 * one plan to a copy of its snapshot; PlannedKeys does so for each plan and then corrects the
 * subkey list of LocalDumps, which an application's plan changes from below. The questions asked
 * of a set of plans rest on KeyPlan::Drift, so a plan that has nothing to write does not count.
 */
#include "tools/dumpcfg/apply/Planned.h"

#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace dumpcfg {
namespace {

void SetValue(KeySnapshot& key, const std::wstring& name, const std::optional<RawValue>& value) {
    // The old entry is erased before the new one is appended, so a name is not listed twice; an
    // empty value only deletes.
    const auto stored = std::find_if(key.values.begin(), key.values.end(),
                                     [&](const NamedValue& v) { return SameName(v.name, name); });
    if (stored != key.values.end()) key.values.erase(stored);
    if (value) key.values.push_back({name, *value});
}

KeySnapshot Planned(const KeyPlan& plan) {
    KeySnapshot key = plan.before;
    if (!plan.Drift()) return key;
    if (plan.RemovesThroughDll()) {
        for (const Field& field : plan.def->fields) SetValue(key, field.name, std::nullopt);
        if (plan.def->writer == Writer::App || key.subkeys.empty()) {
            key.exists = false;
            key.values.clear();
        }
        return key;
    }
    // The steps of fields nobody asked for count too: when the DLL is called, PlanRecordsRest may
    // have changed their after to what the DLL writes back.
    for (const ValueStep& step : plan.values) SetValue(key, step.field->name, step.after);
    for (const OtherStep& step : plan.others) SetValue(key, step.name, step.after);
    if (key.treesRead) {
        key.trees = plan.treesAfter;
        // Rebuilt from the trees, so that the list of names and the trees agree.
        key.subkeys.clear();
        for (const KeyTree& tree : key.trees) key.subkeys.push_back(tree.name);
    }
    // HoldsOthers is the test Drift uses as well, so a key kept by values or subkeys outside the
    // tool's care stays here too. Where neither branch applies, exists keeps the snapshot's
    // answer.
    if (plan.removeKey && !plan.HoldsOthers()) {
        key.exists = false;
        key.values.clear();
    } else if (plan.createKey || plan.CallsDll() || !key.values.empty()) {
        key.exists = true;
    }
    return key;
}

bool IsLocalDumps(const KeySnapshot& key) { return SameName(key.path, kLocalDumpsKey); }

} // namespace

std::vector<KeySnapshot> PlannedKeys(const std::vector<KeyPlan>& plans) {
    // keys[i] belongs to plans[i]; a LocalDumps added below comes after them all.
    std::vector<KeySnapshot> keys;
    std::transform(plans.begin(), plans.end(), std::back_inserter(keys), Planned);
    // Each drifting application's subkey leaves LocalDumps' list and, unless
    // it goes, comes back at its end: the last plan of a name decides.
    std::vector<const KeyPlan*> apps;
    for (const KeyPlan& plan : plans)
        if (plan.def->writer == Writer::App && plan.Drift()) apps.push_back(&plan);
    if (apps.empty()) return keys;
    auto parent = std::find_if(keys.begin(), keys.end(), IsLocalDumps);
    if (parent == keys.end()) {
        // The snapshot the applications were planned with serves again.
        const auto planned = std::find_if(apps.begin(), apps.end(), [](const KeyPlan* app) { return app->parent != nullptr; });
        keys.push_back(planned != apps.end() ? *(*planned)->parent : TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey));
        // push_back may move the elements, so parent is taken afresh.
        parent = keys.end() - 1;
    }
    std::set<std::wstring, NameOrder> touched;
    std::vector<const KeyPlan*> last;
    // Backwards, so the first insert of a name is its last plan. Plans for a, b, a give last =
    // {second a, b}; the reversed walk below then appends b, a, in plan order again.
    for (auto app = apps.rbegin(); app != apps.rend(); ++app)
        if (touched.insert((*app)->app).second) last.push_back(*app);
    auto& subkeys = parent->subkeys;
    subkeys.erase(std::remove_if(subkeys.begin(), subkeys.end(),
                                 [&](const std::wstring& name) { return touched.count(name) != 0; }),
                  subkeys.end());
    for (auto app = last.rbegin(); app != last.rend(); ++app) {
        if ((*app)->removeKey) continue;
        subkeys.push_back((*app)->app);
        // A subkey cannot stand without its parent, even where the snapshot found LocalDumps
        // absent.
        parent->exists = true;
    }
    return keys;
}

bool ChangesCrashControl(const std::vector<KeyPlan>& plans) {
    return std::any_of(plans.begin(), plans.end(),
                       [](const KeyPlan& plan) { return plan.def->writer == Writer::Memory && plan.Drift(); });
}

std::vector<std::wstring> ChangedKeys(const std::vector<KeyPlan>& plans) {
    std::vector<std::wstring> keys;
    for (const KeyPlan& plan : plans) {
        if (!plan.Drift()) continue;
        const std::wstring path = plan.def->path;
        // Several applications share one path, which is listed where it first turns up.
        if (std::none_of(keys.begin(), keys.end(), [&](const std::wstring& key) { return SameName(key, path); }))
            keys.push_back(path);
    }
    return keys;
}

const KeyPlan* CreatesLocalDumps(const std::vector<KeyPlan>& plans) {
    if (std::any_of(plans.begin(), plans.end(),
                    [](const KeyPlan& plan) { return plan.def->writer == Writer::UserApps && plan.Drift(); }))
        return nullptr;
    const auto creating = std::find_if(plans.begin(), plans.end(), [](const KeyPlan& plan) {
        return plan.def->writer == Writer::App && !plan.removeKey && !plan.parentExisted && plan.Drift();
    });
    // The result points into plans, so it lives no longer than the caller's vector.
    return creating == plans.end() ? nullptr : &*creating;
}

std::wstring LocalDumpsCreatedWarning(const std::wstring& exe, bool written) {
    const std::wstring app = Shown(exe);
    // The undo names the application first: a Writer::Stop plan leaves LocalDumps standing while a
    // subkey stays.
    return RootedName(HKEY_LOCAL_MACHINE, kLocalDumpsKey) +
           (written ? L" did not exist and now does, for " : L" does not exist and would be created, for ") + app +
           L". While it exists, Windows Error Reporting keeps local dumps of EVERY application that crashes, with "
           L"its defaults (DumpFolder %LOCALAPPDATA%\\CrashDumps, DumpCount 10, DumpType 1 mini), not only of " +
           app + L". To undo it: dumpcfg app " + app + L" --remove, then dumpcfg user-apps --stop.";
}

} // namespace dumpcfg
