#include "Plan.h"

#include "Text.h"

namespace dumpcfg {

bool KeyPlan::HoldsOthers() const {
    if (!before.subkeys.empty()) return true;
    for (const NamedValue& v : before.values) {
        bool known = false;
        for (const Field& f : def->fields) known = known || SameName(v.name, f.name);
        if (!known) return true;
    }
    return false;
}

bool KeyPlan::Drift() const {
    for (const ValueStep& step : values)
        if (step.named && step.Changes()) return true;
    return removeKey && before.exists && !HoldsOthers();
}

Failure PlanKey(const KeyDef& def, KeySnapshot snapshot, const DesiredKey& desired, KeyPlan& plan) {
    plan = KeyPlan{};
    plan.def = &def;
    if (snapshot.error != 0) return Win32Failure(L"cannot read " + snapshot.Shown(), snapshot.error);
    plan.before = std::move(snapshot);
    plan.removeKey = desired.removeKey;

    for (const Field& field : def.fields) {
        ValueStep step;
        step.field = &field;
        step.before = plan.before.Get(field.name);
        step.after = step.before;
        const auto asked = desired.values.find(field.name);
        if (asked != desired.values.end()) {
            step.named = true;
            step.direct = asked->second.kind != Desired::Kind::Plain;
            if (!step.direct) {
                // The DLL's count of 0 deletes, as the plain form of the file says.
                const auto number = asked->second.value ? AsNumber(*asked->second.value) : std::nullopt;
                step.after = field.shape == Shape::Count && number == 0u ? std::nullopt : asked->second.value;
                plan.record[field.name] = asked->second.value;
            } else {
                step.after = asked->second.value;
                // The DLL is given what Windows takes for an absent value; the tool
                // writes the exact value after it.
                plan.record[field.name] = field.absentMeans;
            }
            if (!step.direct && step.Changes()) plan.callsDll = true;
        }
        plan.values.push_back(step);
    }

    if (!plan.callsDll) return {};
    // The DLL writes every value of its record: those not asked for are read back
    // as they stand, and what the DLL makes of them is part of the plan.
    for (ValueStep& step : plan.values) {
        if (step.named) continue;
        // The DLL leaves a folder it is not given alone: nothing to read back.
        if (step.field->shape == Shape::Folder) {
            plan.record[step.field->name] = std::nullopt;
            continue;
        }
        std::optional<RawValue> asWritten;
        if (Failure failure = ReadForDll(plan.before, *step.field, step.before, asWritten)) return failure;
        plan.record[step.field->name] = asWritten;
        step.after = asWritten;
    }
    return {};
}

std::wstring PlanTable(const KeyPlan& plan, bool dryRun) {
    std::wstring text = (dryRun ? L"Would write " : L"Plan for ") + plan.Shown() + L":\n";
    for (const ValueStep& step : plan.values) {
        std::wstring name = step.field->name;
        name.append(name.size() < 22 ? 22 - name.size() : 1, L' ');
        text += L"  " + name + Describe(step.field->name, step.after);
        text += step.Changes() ? L"   (was " + Describe(step.field->name, step.before) + L")\n" : L"   (unchanged)\n";
    }
    if (plan.removeKey && plan.before.exists)
        text += plan.HoldsOthers() ? L"  the key stays: it holds other values or subkeys\n"
                                   : L"  the key is removed\n";
    return text;
}

} // namespace dumpcfg
