/*
 * Restores one key to the snapshot in its plan after a run, and reports the outcome on stderr. It
 * opens the key, compares it with the snapshot, rewrites what differs, and removes a key that was
 * absent before. Success is judged by the status codes or, after a failure, by a fresh comparison.
 */
#include "Rollback.h"

#include "Text.h"

namespace dumpcfg {
namespace {

// What stands now against the snapshot, one line a value that differs.
std::wstring Differences(const KeyPlan& plan, const KeySnapshot& now) {
    // An empty result means the key matches the snapshot in existence and in each planned value,
    // type included; RollBack relies on that. An unreadable key gives a line too, so it does not
    // pass as unchanged.
    std::wstring text;
    if (now.error != 0) return L"  cannot read it: " + DescribeError(now.error) + L"\n";
    if (now.exists != plan.before.exists)
        text += now.exists ? L"  the key exists now; it did not before\n" : L"  the key is gone; it existed before\n";
    for (const ValueStep& step : plan.values) {
        const auto current = now.Get(step.field->name);
        if (current == step.before) continue;
        std::wstring name = step.field->name;
        text += L"  " + name + L" holds " + Describe(name, current) + L" (was " + Describe(name, step.before) + L")\n";
    }
    return text;
}

} // namespace

bool RollBack(const KeyPlan& plan) {
    const std::wstring shown = plan.Shown();
    const KeySnapshot& before = plan.before;
    KeyHandle key;
    unsigned long status = key.Open(before.root, before.path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_SET_VALUE | before.view);
    if (status == ERROR_FILE_NOT_FOUND && !before.exists) {
        Err(L"rolled back " + shown + L": it is absent, as it was\n");
        return true;
    }
    // Here the key existed before and is gone now, so it is created again to receive its old
    // values.
    if (status == ERROR_FILE_NOT_FOUND)
        status = key.Create(before.root, before.path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_SET_VALUE | before.view);

    std::wstring operation = L"opening it for writing";
    if (status == 0) {
        const KeySnapshot now = TakeSnapshot(key.get(), before.root, before.path, before.view);
        if (Differences(plan, now).empty()) {
            Err(L"rolled back " + shown + L": nothing in it had changed\n");
            return true;
        }
        for (const ValueStep& step : plan.values) {
            // If the current state could not be read, nothing is skipped and each planned value is
            // written again.
            if (now.error == 0 && now.Get(step.field->name) == step.before) continue;
            operation = (step.before ? L"writing " : L"deleting ") + std::wstring(step.field->name);
            if ((status = key.Set(step.field->name, step.before)) != 0) break;
        }
        if (status == 0 && !before.exists) {
            DWORD values = 0, subkeys = 0;
            operation = L"removing the key the run created";
            status = key.Count(values, subkeys);
            // The key goes only when it is empty, so values or subkeys that others put there
            // meanwhile are not deleted with it.
            if (status == 0 && values == 0 && subkeys == 0)
                status = static_cast<unsigned long>(RegDeleteKeyExW(before.root, before.path.c_str(), before.view, 0));
        }
    }
    if (status == 0) {
        Err(L"rolled back " + shown + L": every value is as it was\n");
        return true;
    }

    // Say exactly what stands, read through a handle of its own.
    const KeySnapshot now = TakeSnapshot(before.root, before.path, before.view);
    // A failed step need not mean a changed key: when opening for writing is denied but the values
    // still match, the rollback counts as done.
    const std::wstring differences = Differences(plan, now);
    if (differences.empty()) {
        Err(L"rolled back " + shown + L": nothing in it had changed\n");
        return true;
    }
    Err(L"ROLLBACK FAILED for " + shown + L": " + operation + L": " + DescribeError(status) + L"\nIt now holds:\n" +
        differences);
    return false;
}

} // namespace dumpcfg
