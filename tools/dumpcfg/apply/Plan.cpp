#include "tools/dumpcfg/apply/Plan.h"

#include "tools/dumpcfg/settings/ReadBack.h"
#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace dumpcfg {
namespace {

const std::wstring& ValueNameOf(const NamedValue& value) { return value.name; }
const std::wstring& TreeNameOf(const KeyTree& tree) { return tree.name; }

// The tree of that name in trees, by their index.
const KeyTree* At(const std::vector<KeyTree>& trees, const NameIndex& index, const std::wstring& name) {
    const size_t at = index.Find(name);
    return at == NameIndex::npos ? nullptr : &trees[at];
}

void StepsBelow(const std::wstring& prefix, const std::vector<KeyTree>& before, const std::vector<KeyTree>& after,
                std::vector<OtherStep>& steps) {
    const std::vector<KeyTree> none;
    const std::vector<NamedValue> noValues;
    const auto walk = [&](const KeyTree* was, const KeyTree* will, const std::wstring& name) {
        const std::wstring path = prefix.empty() ? name : prefix + L"\\" + name;
        if ((was == nullptr) != (will == nullptr)) {
            OtherStep step;
            step.subkey = path;
            step.keyStep = true;
            step.existed = was != nullptr;
            step.exists = will != nullptr;
            steps.push_back(step);
        }
        const std::vector<NamedValue>& had = was != nullptr ? was->values : noValues;
        const std::vector<NamedValue>& has = will != nullptr ? will->values : noValues;
        const NameIndex inHad(had, ValueNameOf), inHas(has, ValueNameOf);
        for (const NamedValue& v : had) {
            const size_t at = inHas.Find(v.name);
            const RawValue* now = at != NameIndex::npos ? &has[at].value : nullptr;
            if (now != nullptr && *now == v.value) continue;
            steps.push_back({path, v.name, false, v.value, now ? std::optional<RawValue>(*now) : std::nullopt});
        }
        for (const NamedValue& v : has)
            if (was == nullptr || !inHad.Contains(v.name)) steps.push_back({path, v.name, false, std::nullopt, v.value});
        StepsBelow(path, was != nullptr ? was->subkeys : none, will != nullptr ? will->subkeys : none, steps);
    };
    const NameIndex inBefore(before, TreeNameOf), inAfter(after, TreeNameOf);
    for (const KeyTree& tree : before) walk(&tree, At(after, inAfter, tree.name), tree.name);
    for (const KeyTree& tree : after)
        if (!inBefore.Contains(tree.name)) walk(nullptr, &tree, tree.name);
}

// The key below as the file asks for it, from what stands.
KeyTree TreeAfter(const KeyTree* before, const DesiredSubkey& asked);

std::vector<KeyTree> TreesAfter(const std::vector<KeyTree>& before, const DesiredOthers& asked) {
    if (!asked.subkeysGiven) return before;
    std::vector<KeyTree> trees;
    const NameIndex inBefore(before, TreeNameOf);
    for (const DesiredSubkey& subkey : asked.subkeys)
        if (!subkey.remove) trees.push_back(TreeAfter(At(before, inBefore, subkey.name), subkey));
    return trees;
}

KeyTree TreeAfter(const KeyTree* before, const DesiredSubkey& asked) {
    KeyTree tree;
    // The registry keeps the case it has.
    tree.name = before != nullptr ? before->name : asked.name;
    tree.link = before != nullptr && before->link;
    // Listed values replace the whole set, and an entry without a value is dropped. With no list,
    // the values that stand are kept.
    if (asked.others.valuesGiven) {
        for (const OtherValue& value : asked.others.values)
            if (value.value) tree.values.push_back({value.name, *value.value});
    } else if (before != nullptr) {
        tree.values = before->values;
    }
    tree.subkeys = TreesAfter(before != nullptr ? before->subkeys : std::vector<KeyTree>(), asked.others);
    return tree;
}

// The key's values outside its fields: as they stand, or as the file lists them.
std::vector<OtherStep> OtherSteps(const KeyDef& def, const KeySnapshot& before, const DesiredOthers& asked) {
    std::vector<OtherStep> steps;
    const NameIndex listed(asked.values, [](const OtherValue& v) -> const std::wstring& { return v.name; });
    const NameIndex stored(before.values, ValueNameOf);
    for (const NamedValue& v : before.values) {
        if (IsField(def, v.name)) continue;
        OtherStep step{{}, v.name, false, v.value, v.value};
        if (asked.valuesGiven) {
            const size_t wanted = listed.Find(v.name);
            step.after = wanted == NameIndex::npos ? std::nullopt : asked.values[wanted].value;
        }
        steps.push_back(step);
    }
    for (const OtherValue& v : asked.values)
        if (v.value && !stored.Contains(v.name)) steps.push_back({{}, v.name, false, std::nullopt, v.value});
    return steps;
}

// A new plan of def: of the one before, only what the caller set for an
// application's subkey stays.
void StartPlan(const KeyDef& def, KeyPlan& plan) {
    KeyPlan fresh;
    fresh.def = &def;
    fresh.app = std::move(plan.app);
    fresh.parentExisted = plan.parentExisted;
    fresh.parent = std::move(plan.parent);
    fresh.subkeysGoing = std::move(plan.subkeysGoing);
    plan = std::move(fresh);
}

// A removal through the DLL the run cannot make: keys below it that were
// not read for a rollback, or a registry link below it.
void BlockUnsafeRemoval(const KeyDef& def, KeyPlan& plan) {
    if (def.writer != Writer::App) return;
    // The keys below go with it; a rollback puts back what was read of them.
    if (!plan.before.subkeys.empty() && !plan.before.treesRead)
        plan.blocked = Win32Failure(L"cannot remove " + plan.Shown() + L": it holds keys of its own (" +
                                        Shown(plan.before.subkeys.front()) + L"), which were not read for a rollback",
                                    ERROR_DIR_NOT_EMPTY);
    const std::wstring link = FindLink(plan.before.trees);
    if (!link.empty())
        plan.blocked = Win32Failure(L"cannot remove " + plan.Shown() + L": " + Shown(link) +
                                        L" below it is a registry link, which is never followed; nothing is removed",
                                    kStoppedOnLink);
}

// The whole key goes through the DLL: every field is named, as it stands
// before; the DLL is called when that changes the machine.
void PlanRemoval(const KeyDef& def, KeyPlan& plan) {
    BlockUnsafeRemoval(def, plan);
    for (const Field& field : def.fields) {
        ValueStep step;
        step.field = &field;
        step.named = true;
        step.before = plan.before.Get(field.name);
        plan.values.push_back(step);
    }
    if (plan.Drift()) plan.calls.insert(0);
}

// What a number or text of the plain form leaves: the DLL's count of 0 or
// empty text deletes; the tool, writing as the DLL would, deletes for 0 alone.
std::optional<RawValue> AfterPlain(const Field& field, const std::optional<RawValue>& value, bool emptyTextDeletes) {
    const auto number = value ? AsNumber(*value) : std::nullopt;
    const auto text = value ? AsText(*value) : std::nullopt;
    const bool removes =
        RemovesWhenEmpty(field.shape) && (number == 0u || (emptyTextDeletes && text && text->empty()));
    return removes ? std::nullopt : value;
}

// A field the command line or the file asks for: what it will hold, what the
// DLL's record is given for it, and whether the DLL is called for it.
void PlanAsked(const Field& field, const Desired& asked, ValueStep& step, KeyPlan& plan) {
    step.named = true;
    step.direct = asked.kind != Desired::Kind::Plain || field.record == kToolWrites;
    if (field.record == kToolWrites && asked.kind == Desired::Kind::Plain) {
        step.after = AfterPlain(field, asked.value, false);
    } else if (!step.direct) {
        step.after = AfterPlain(field, asked.value, true);
        plan.record[field.name] = asked.value;
    } else {
        step.after = asked.value;
        // The DLL is given what Windows takes for an absent value; the tool
        // writes the exact value after it.
        if (field.record != kToolWrites) plan.record[field.name] = field.absentMeans;
    }
    if (!step.direct && step.Changes()) plan.calls.insert(field.record);
}

// One step a field: as it stands, or as asked.
void PlanFields(const KeyDef& def, const DesiredKey& desired, KeyPlan& plan) {
    for (const Field& field : def.fields) {
        ValueStep step;
        step.field = &field;
        step.before = plan.before.Get(field.name);
        step.after = step.before;
        const auto asked = desired.values.find(field.name);
        if (asked != desired.values.end()) PlanAsked(field, asked->second, step, plan);
        plan.values.push_back(step);
    }
}

// The values outside the fields and the keys below; nothing is written below
// a registry link.
void PlanOthers(const KeyDef& def, const DesiredKey& desired, KeyPlan& plan) {
    plan.others = OtherSteps(def, plan.before, desired.others);
    plan.treesAfter = TreesAfter(plan.before.trees, desired.others);
    const std::wstring link = FindLink(plan.before.trees);
    if (plan.TreesChange() && !link.empty())
        plan.blocked = Win32Failure(L"cannot write below " + plan.Shown() + L": " + Shown(link) +
                                        L" is a registry link, which is never followed; nothing is written",
                                    kStoppedOnLink);
}

// The DLL writes every value of its record: those not asked for are read back
// as they stand, and what the DLL makes of them is part of the plan.
Failure PlanRecordsRest(KeyPlan& plan) {
    if (!plan.CallsDll()) return {};
    for (ValueStep& step : plan.values) {
        if (step.named || !plan.Calls(*step.field)) continue;
        // The DLL leaves a folder it is not given alone: nothing to read back.
        if (step.field->shape == Shape::Folder) {
            plan.record[step.field->name] = std::nullopt;
            continue;
        }
        // Absent, it stays absent: the DLL writes it, the tool deletes it again.
        if (step.field->inherits && !step.before) {
            step.direct = true;
            plan.record[step.field->name] = step.field->absentMeans;
            continue;
        }
        std::optional<RawValue> asWritten;
        if (Failure failure = ReadForDll(plan.before, *step.field, step.before, asWritten)) return failure;
        plan.record[step.field->name] = asWritten;
        step.after = asWritten;
    }
    return {};
}

} // namespace

std::vector<OtherStep> TreeSteps(const std::vector<KeyTree>& before, const std::vector<KeyTree>& after) {
    std::vector<OtherStep> steps;
    StepsBelow({}, before, after, steps);
    return steps;
}

std::vector<OtherStep> OtherRows(const KeyPlan& plan) {
    std::vector<OtherStep> rows = plan.others;
    if (plan.before.treesRead && !plan.RemovesThroughDll()) {
        const std::vector<OtherStep> below = TreeSteps(plan.before.trees, plan.treesAfter);
        rows.insert(rows.end(), below.begin(), below.end());
    }
    return rows;
}

bool KeyPlan::OthersChange() const {
    return TreesChange() || std::any_of(others.begin(), others.end(), [](const OtherStep& s) { return s.Changes(); });
}

bool KeyPlan::RemovesThroughDll() const {
    return def->writer == Writer::Stop || (def->writer == Writer::App && removeKey);
}

bool KeyPlan::SubkeysStay() const {
    if (before.subkeys.empty()) return false;
    const std::set<std::wstring, NameOrder> going(subkeysGoing.begin(), subkeysGoing.end());
    return std::any_of(before.subkeys.begin(), before.subkeys.end(),
                       [&](const std::wstring& subkey) { return going.count(subkey) == 0; });
}

bool KeyPlan::HoldsOthers() const {
    if (SubkeysStay()) return true;
    return std::any_of(before.values.begin(), before.values.end(), [&](const NamedValue& v) { return !IsField(*def, v.name); });
}

bool KeyPlan::Drift() const {
    // Unnamed steps don't count, even if the DLL would write them back differently: nobody asked
    // for that change.
    if (std::any_of(values.begin(), values.end(), [](const ValueStep& step) { return step.named && step.Changes(); }))
        return true;
    // A removal through the DLL leaves treesAfter empty, so comparing the trees here would report
    // a change that the plan doesn't describe. The key's existence decides below instead.
    if (!RemovesThroughDll() && OthersChange()) return true;
    // While an application's subkey stays, the key stays too, and just the named values tested
    // above can make a difference.
    if (def->writer == Writer::Stop) return before.exists && !SubkeysStay();
    if (def->writer == Writer::App && removeKey) return before.exists;
    if (createKey && !before.exists) return true;
    return removeKey && before.exists && !HoldsOthers();
}

bool KeyPlan::Stays() const {
    if (!before.exists) return false;
    if (def->writer == Writer::Stop) return SubkeysStay();
    return removeKey && !RemovesThroughDll() && HoldsOthers();
}

std::vector<std::wstring> KeyPlan::SubkeysLeft() const {
    std::vector<std::wstring> names;
    const std::set<std::wstring, NameOrder> going(subkeysGoing.begin(), subkeysGoing.end());
    std::copy_if(before.subkeys.begin(), before.subkeys.end(), std::back_inserter(names),
                 [&](const std::wstring& subkey) { return going.count(subkey) == 0; });
    return names;
}

std::vector<std::wstring> KeyPlan::OtherValuesLeft() const {
    std::vector<std::wstring> names;
    if (def->writer == Writer::Stop) return names;
    for (const NamedValue& v : before.values)
        if (!IsField(*def, v.name)) names.push_back(v.name);
    return names;
}

bool KeyPlan::Differs() const {
    return Drift() || (removeKey && before.exists);
}

Failure PlanKey(const KeyDef& def, KeySnapshot snapshot, const DesiredKey& desired, KeyPlan& plan) {
    StartPlan(def, plan);
    if (snapshot.error != 0) return ReadFailure(snapshot);
    plan.before = std::move(snapshot);
    plan.removeKey = desired.removeKey;
    plan.createKey = desired.createKey;
    plan.desired = desired;

    if (plan.RemovesThroughDll()) {
        PlanRemoval(def, plan);
        return {};
    }
    PlanFields(def, desired, plan);
    PlanOthers(def, desired, plan);
    // An application's subkey turns dumps on for it, values or not.
    if (plan.createKey && !plan.before.exists) plan.calls.insert(0);
    return PlanRecordsRest(plan);
}

Failure PlanApp(const std::shared_ptr<const KeySnapshot>& localDumps, const std::wstring& exeName,
                const DesiredKey& desired, KeyPlan& plan) {
    if (localDumps->error != 0) return ReadFailure(*localDumps);
    plan = KeyPlan{};
    plan.app = exeName;
    plan.parentExisted = localDumps->exists;
    plan.parent = localDumps;
    return PlanKey(AppKey(), TakeTreeSnapshot(HKEY_LOCAL_MACHINE, AppPath(exeName)), desired, plan);
}

Failure PlanApp(const KeySnapshot& localDumps, const std::wstring& exeName, const DesiredKey& desired, KeyPlan& plan) {
    return PlanApp(std::make_shared<const KeySnapshot>(localDumps), exeName, desired, plan);
}

} // namespace dumpcfg
