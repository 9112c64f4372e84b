/*
 * Prints plans and write results as text. PlanTable shows a whole plan and DriftLines only its
 * differences; both take the values and subkeys outside the known fields from OtherRows and name
 * them with StepName. A WriteResult is split in two: WrittenText has the keys that went well,
 * WriteErrorText the replanned and failed keys and the rollbacks, so both are needed for the full
 * account.
 */
#include "tools/dumpcfg/output/ReportText.h"

#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

// "a\\b\\Name" below the plan's key, escaped; "(default)" the unnamed value.
std::wstring StepName(const OtherStep& step) {
    // A step about a key has no value name, so its path ends in a backslash: "a\b" is shown as
    // "a\b\".
    const std::wstring value = step.keyStep ? L"" : Shown(ValueName(step.name));
    if (step.subkey.empty()) return value;
    return Shown(step.subkey) + L"\\" + value;
}

std::wstring StepRow(const OtherStep& step) {
    std::wstring name = StepName(step);
    // Fills the name to 22 columns but keeps at least one space: 5 characters get 17 spaces, 22 or
    // more get one, so name and description never touch.
    name.append(name.size() < 22 ? 22 - name.size() : 1, L' ');
    if (step.keyStep) return L"  " + name + (step.exists ? L"the key is created\n" : L"the key is removed\n");
    return L"  " + name + Describe(step.name, step.after) +
           (step.Changes() ? L"   (was " + Describe(step.name, step.before) + L")\n" : L"   (unchanged)\n");
}

} // namespace

std::wstring PlanTable(const KeyPlan& plan, bool dryRun) {
    std::wstring text = (dryRun ? L"Would write " : L"Plan for ") + plan.Shown() + L":\n";
    if (plan.createKey && !plan.before.exists) text += L"  the key is created\n";
    for (const ValueStep& step : plan.values) {
        std::wstring name = step.field->name;
        name.append(name.size() < 22 ? 22 - name.size() : 1, L' ');
        text += L"  " + name + Describe(step.field->name, step.after);
        text += step.Changes() ? L"   (was " + Describe(step.field->name, step.before) + L")\n" : L"   (unchanged)\n";
    }
    for (const OtherStep& step : OtherRows(plan))
        if (step.Changes()) text += StepRow(step);
    // The rest is about removal, which has no meaning for a key that is not there.
    if (!plan.before.exists) return text;
    if (plan.RemovesThroughDll()) {
        // Removing the key also deletes values that are not known fields, so they are gathered
        // here and named in the message.
        std::wstring others;
        for (const NamedValue& v : plan.before.values)
            if (!IsField(*plan.def, v.name))
                others += (others.empty() ? L"" : L", ") + Shown(ValueName(v.name));
        // An application's key goes whatever lies below it; a key of another writer goes only if
        // its subkeys do not stay.
        const bool goes = plan.def->writer == Writer::App || !plan.SubkeysStay();
        if (!goes) {
            text += L"  the key stays: it holds applications' subkeys, which keep dumps on for them\n";
        } else {
            text += L"  the key is removed" + (others.empty() ? std::wstring() : L", and with it " + others) + L"\n";
        }
    } else if (plan.removeKey) {
        // On this path a key that holds other values or subkeys is kept even though removal was
        // asked for.
        text += plan.HoldsOthers() ? L"  the key stays: it holds other values or subkeys\n" : L"  the key is removed\n";
    }
    return text;
}

std::wstring DriftLines(const KeyPlan& plan) {
    std::wstring text;
    for (const ValueStep& step : plan.values)
        if (step.named && step.Changes())
            text += L"drift " + plan.Shown() + L"\\" + step.field->name + L": " + Describe(step.field->name, step.before) +
                    L" -> " + Describe(step.field->name, step.after) + L"\n";
    // When the key is removed through the DLL, its other values and subkeys get no drift lines of
    // their own.
    if (!plan.RemovesThroughDll())
        for (const OtherStep& step : OtherRows(plan)) {
            if (!step.Changes()) continue;
            const std::wstring at = plan.Shown() + L"\\" + StepName(step);
            text += step.keyStep ? L"drift " + at + (step.exists ? L": (absent) -> the key exists\n"
                                                                 : L": the key exists -> (absent)\n")
                                 : L"drift " + at + L": " + Describe(step.name, step.before) + L" -> " +
                                       Describe(step.name, step.after) + L"\n";
        }
    // This line and the last one below need opposite answers from before.exists, so at most one of
    // them is printed.
    if (plan.removeKey && plan.before.exists) {
        text += L"drift " + plan.Shown() + L": the key exists -> (absent)";
        // Tested first: if the plan is blocked, the refusal is what matters, even when the key
        // also holds other things.
        if (plan.blocked) {
            text += L"; apply refuses: " + plan.blocked.message;
        } else if (plan.def->writer != Writer::App && plan.HoldsOthers()) {
            text += L"; apply keeps it: it holds other values or subkeys";
        }
        text += L"\n";
    }
    if (plan.createKey && !plan.before.exists) text += L"drift " + plan.Shown() + L": (absent) -> the key exists\n";
    return text;
}

// Failed keys give no line here; WriteErrorText reports them.
std::wstring WrittenText(const WriteResult& result) {
    std::wstring text;
    for (const KeyOutcome& key : result.keys) {
        if (key.state == KeyOutcome::State::Unchanged) text += L"unchanged " + key.shown + L"\n";
        if (key.state == KeyOutcome::State::Written) text += L"written " + key.shown + L"\n";
    }
    return text;
}

std::wstring RollbackText(const RollbackOutcome& outcome) {
    switch (outcome.state) {
    case RollbackOutcome::State::AbsentAsBefore: return L"rolled back " + outcome.shown + L": it is absent, as it was\n";
    case RollbackOutcome::State::NothingChanged: return L"rolled back " + outcome.shown + L": nothing in it had changed\n";
    case RollbackOutcome::State::Restored: return L"rolled back " + outcome.shown + L": every value is as it was\n";
    case RollbackOutcome::State::Failed: break;
    }
    // Also reached by a state outside the enumeration. No line break follows the differences, so
    // that text must end with its own if more is to be printed after it.
    return L"ROLLBACK FAILED for " + outcome.shown + L": " + outcome.operation + L": " + DescribeError(outcome.code) +
           L"\nIt now holds:\n" + outcome.differences;
}

// Keeps the order of events: keys planned again, then failures, then rollbacks. The text is empty
// when none of these took place.
std::wstring WriteErrorText(const WriteResult& result) {
    std::wstring text;
    for (const std::wstring& key : result.replanned)
        text += L"note: " + key + L" changed since it was read (another writer); it was read again and planned again "
                L"from what it holds now\n";
    for (const KeyOutcome& key : result.keys)
        if (key.state == KeyOutcome::State::Failed)
            text += L"failed " + key.shown + L": " + key.operation + L": " + DescribeError(key.code) + L"\n";
    for (const RollbackOutcome& rollback : result.rollbacks) text += RollbackText(rollback);
    return text;
}

} // namespace dumpcfg
