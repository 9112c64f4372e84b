#include "apply/Write.h"

#include "apply/DllCall.h"
#include "apply/Planned.h"
#include "settings/Fields.h"
#include "util/KeyHandle.h"
#include "util/Text.h"

#include <algorithm>

namespace dumpcfg {
namespace {

// The tool's own part of a key: exact values and deletions, and the key
// itself when it should not exist.
unsigned long WriteDirect(const KeyPlan& plan, std::wstring& operation) {
    if (plan.RemovesThroughDll()) return 0;
    bool any = plan.removeKey;
    for (const ValueStep& step : plan.values)
        any = any || (step.direct && (plan.Calls(*step.field) || step.Changes()));
    if (!any) return 0;
    const std::wstring& path = plan.before.path;
    const REGSAM view = plan.before.view;
    KeyHandle key;
    operation = L"opening " + plan.Shown() + L" for writing";
    unsigned long status = key.Open(plan.before.root, path, KEY_QUERY_VALUE | KEY_SET_VALUE | view);
    if (status == ERROR_FILE_NOT_FOUND) {
        bool writes = false;
        for (const ValueStep& step : plan.values) writes = writes || (step.direct && step.after);
        if (!writes) return 0;   // nothing to delete in a key that is not there
        status = key.Create(plan.before.root, path, KEY_QUERY_VALUE | KEY_SET_VALUE | view);
    }
    if (status != 0) return status;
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

} // namespace

bool WriteResult::RolledBack() const {
    bool restored = true;
    for (const RollbackOutcome& rollback : rollbacks) restored = restored && rollback.Ok();
    return restored;
}

WriteResult WritePlans(const std::vector<KeyPlan>& plans) {
    WriteResult result;
    for (size_t i = 0; i < plans.size(); ++i) {
        const KeyPlan& plan = plans[i];
        KeyOutcome outcome;
        outcome.shown = plan.Shown();
        if (!plan.Drift()) {
            result.keys.push_back(outcome);
            continue;
        }
        unsigned long code = 0;
        if (plan.CallsDll()) code = CallDll(plan, outcome.operation);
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
        for (size_t j = i + 1; j-- > 0;)
            if (plans[j].Drift()) result.rollbacks.push_back(RollBack(plans[j]));
        return result;
    }
    if (const KeyPlan* plan = CreatesLocalDumps(plans)) {
        result.localDumpsCreated = true;
        result.localDumpsCreatedFor = plan->app;
    }
    return result;
}

std::wstring WrittenText(const WriteResult& result) {
    std::wstring text;
    for (const KeyOutcome& key : result.keys) {
        if (key.state == KeyOutcome::State::Unchanged) text += L"unchanged " + key.shown + L"\n";
        if (key.state == KeyOutcome::State::Written) text += L"written " + key.shown + L"\n";
    }
    return text;
}

std::wstring WriteErrorText(const WriteResult& result) {
    std::wstring text;
    for (const KeyOutcome& key : result.keys)
        if (key.state == KeyOutcome::State::Failed)
            text += L"failed " + key.shown + L": " + key.operation + L": " + DescribeError(key.code) + L"\n";
    for (const RollbackOutcome& rollback : result.rollbacks) text += RollbackText(rollback);
    return text;
}

Failure WriteFailure(const WriteResult& result) {
    if (!result.Failed()) return {};
    return {Win32Exit(result.code), result.RolledBack() ? L"nothing was changed: what the run wrote is rolled back"
                                                        : L"the rollback failed: what stands now is listed above"};
}

} // namespace dumpcfg
