/*
 * Carries out the plans one key after another and undoes them all if one fails. For a key that
 * drifts, the values in the plan's record go to the DLL first, then the tool makes its own exact
 * writes and deletions on top. Both steps return a Windows error code, 0 for success, and leave in
 * operation the name of the step they were at, which the failure line prints. A failure ends the
 * run and rolls back from the failed key to the first.
 */
#include "Write.h"

#include "Dll.h"
#include "Rollback.h"
#include "util/KeyHandle.h"
#include "util/Text.h"

namespace dumpcfg {
namespace {

// Returns a pointer into holder, or null when the value is missing, absent or not text. The holder
// has to outlive the DLL call that is given its c_str().
const std::wstring* Text(const std::map<std::wstring, std::optional<RawValue>>& record, const wchar_t* name,
                         std::wstring& holder) {
    const auto found = record.find(name);
    if (found == record.end() || !found->second) return nullptr;
    const auto text = AsText(*found->second);
    if (!text) return nullptr;
    holder = *text;
    return &holder;
}

// A missing value and one that does not read as a number both give 0, which for a Count, Switch or
// DumpFlags shape has the DLL remove the value.
DWORD Number(const std::map<std::wstring, std::optional<RawValue>>& record, const wchar_t* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->second) return 0;
    return AsNumber(*found->second).value_or(0);
}

// For these plans the DLL call does the whole job, so WriteDirect leaves them alone.
bool RemovesThroughDll(const KeyPlan& plan) {
    return plan.def->writer == Writer::Stop || (plan.def->writer == Writer::App && plan.removeKey);
}

unsigned long CallMemory(const KeyPlan& plan, std::wstring& operation) {
    const DumpConfigApi& api = LoadDumpConfigApi();
    const auto& r = plan.record;
    // The plan's calls hold record numbers, 0 for Config and 1 for DumpFileConfig. A record that
    // is not among them is not sent, and when the first call fails the second is not made.
    if (plan.calls.count(0) != 0) {
        std::wstring dumpFile, minidumpDir;
        operation = L"VyrDumps::Memory::Config::Set";
        VyrDumps::Memory::Config config{};
        const std::wstring* file = Text(r, L"DumpFile", dumpFile);
        const std::wstring* dir = Text(r, L"MinidumpDir", minidumpDir);
        config.DumpFile = file ? file->c_str() : nullptr;
        config.MiniDumps.Dir = dir ? dir->c_str() : nullptr;
        config.CrashDumpEnabled = Number(r, L"CrashDumpEnabled");
        config.MinidumpsCount = Number(r, L"MinidumpsCount");
        config.AlwaysKeepMemoryDump = Number(r, L"AlwaysKeepMemoryDump") != 0;
        config.AutoReboot = Number(r, L"AutoReboot") != 0;
        config.LogEvent = Number(r, L"LogEvent") != 0;
        config.Overwrite = Number(r, L"Overwrite") != 0;
        config.SendAlert = Number(r, L"SendAlert") != 0;
        if (const unsigned long code = api.setMemory(config)) return code;
    }
    if (plan.calls.count(1) != 0) {
        std::wstring dedicated;
        operation = L"VyrDumps::Memory::DumpFileConfig::Set";
        VyrDumps::Memory::DumpFileConfig config{};
        config.Size = sizeof config;
        const std::wstring* file = Text(r, L"DedicatedDumpFile", dedicated);
        // Null removes the value: only what the plan reads back or is given stays.
        config.DedicatedDumpFile = file ? file->c_str() : nullptr;
        config.DumpFileSize = Number(r, L"DumpFileSize");
        config.IgnorePagefileSize = Number(r, L"IgnorePagefileSize");
        config.FilterPages = Number(r, L"FilterPages");
        if (const unsigned long code = api.setDumpFile(config)) return code;
    }
    return 0;
}

unsigned long CallDll(const KeyPlan& plan, std::wstring& operation) {
    const DumpConfigApi& api = LoadDumpConfigApi();
    if (api.loadError != 0) {
        operation = L"loading VyrDumpConfigApi.dll beside dumpcfg.exe";
        return api.loadError;
    }
    const auto& r = plan.record;
    // Has to live until the function returns: dumpFolder points into it while the DLL reads the
    // path.
    std::wstring folder;
    const std::wstring* dumpFolder = Text(r, L"DumpFolder", folder);
    switch (plan.def->writer) {
    case Writer::Memory: return CallMemory(plan, operation);
    case Writer::UserApps: {
        operation = L"VyrDumps::UserApps::Config::Set";
        const VyrDumps::UserApps::Config config{dumpFolder ? dumpFolder->c_str() : nullptr, Number(r, L"DumpCount"),
                                                Number(r, L"DumpType")};
        return api.setUserApps(config);
    }
    case Writer::App: {
        if (plan.removeKey) {
            operation = L"VyrDumps::UserApps::AppConfig::Remove";
            const unsigned long code = api.removeApp(plan.app.c_str());
            // Gone since the snapshot: what was asked for stands.
            return code == ERROR_FILE_NOT_FOUND ? 0 : code;
        }
        operation = L"VyrDumps::UserApps::AppConfig::Set";
        VyrDumps::UserApps::AppConfig config{};
        config.Size = sizeof config;
        config.ExeName = plan.app.c_str();
        config.DumpFolder = dumpFolder ? dumpFolder->c_str() : nullptr;
        config.DumpCount = Number(r, L"DumpCount");
        config.DumpType = Number(r, L"DumpType");
        config.CustomDumpFlags = Number(r, L"CustomDumpFlags");
        return api.setApp(config);
    }
    case Writer::Stop: operation = L"VyrDumps::UserApps::Dumps::Stop"; return api.stopDumps();
    }
    return ERROR_INVALID_FUNCTION;
}

// The tool's own part of a key: exact values and deletions, and the key
// itself when it should not exist.
unsigned long WriteDirect(const KeyPlan& plan, std::wstring& operation) {
    if (RemovesThroughDll(plan)) return 0;
    // The key is opened only if there is something to do. A direct step counts when its value
    // changes, and also when the DLL writes its record: that call may have stored something where
    // the tool wants another value or none, as with an inherited field that has to be deleted
    // again.
    bool any = plan.removeKey;
    for (const ValueStep& step : plan.values)
        any = any || (step.direct && (plan.Calls(*step.field) || step.Changes()));
    if (!any) return 0;
    const std::wstring& path = plan.before.path;
    const REGSAM view = plan.before.view;
    KeyHandle key;
    operation = L"opening " + plan.Shown() + L" for writing";
    unsigned long status = key.Open(plan.before.root, path, KEY_QUERY_VALUE | KEY_SET_VALUE | view);
    // An absent key is created only when a direct step has a value to store; creating it just to
    // delete from it would leave an empty key behind.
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
    // The count is taken after the deletions above, and the key goes only if it is empty by then.
    // RegDeleteKeyExW would otherwise take along values that are still there, such as one added
    // since the snapshot.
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

// LocalDumps turns local dumps on for every application while it exists, so
// creating it for one application's subkey does more than that.
void WarnOfLocalDumps(const std::vector<KeyPlan>& plans) {
    // A plan that changes LocalDumps itself means the run asked for that key, so its existence
    // needs no warning.
    for (const KeyPlan& plan : plans)
        if (plan.def->writer == Writer::UserApps && plan.Drift()) return;
    for (const KeyPlan& plan : plans) {
        // What qualifies is a subkey that was written, not removed, below a parent that was
        // missing before. One warning covers the run, so the loop ends at the first.
        if (plan.def->writer != Writer::App || plan.removeKey || plan.parentExisted || !plan.Drift()) continue;
        Err(L"warning: " + RootedName(HKEY_LOCAL_MACHINE, kLocalDumpsKey) + L" did not exist and now does, for " +
            Shown(plan.app) + L". While it exists, Windows Error Reporting keeps local dumps of EVERY application "
            L"that crashes, with its defaults (DumpFolder %LOCALAPPDATA%\\CrashDumps, DumpCount 10, DumpType 1 mini), "
            L"not only of " + Shown(plan.app) + L". To undo it: dumpcfg app " + Shown(plan.app) + L" --remove, then "
            L"dumpcfg user-apps --stop.\n");
        return;
    }
}

} // namespace

Failure WritePlans(const std::vector<KeyPlan>& plans) {
    for (size_t i = 0; i < plans.size(); ++i) {
        const KeyPlan& plan = plans[i];
        if (!plan.Drift()) {
            Out(L"unchanged " + plan.Shown() + L"\n");
            continue;
        }
        std::wstring operation;
        unsigned long code = 0;
        // The DLL goes first because the direct step overrides what it wrote; when the DLL fails,
        // the direct step is skipped.
        if (plan.CallsDll()) code = CallDll(plan, operation);
        if (code == 0) code = WriteDirect(plan, operation);
        if (code == 0) {
            Out(L"written " + plan.Shown() + L"\n");
            continue;
        }
        Err(L"failed " + plan.Shown() + L": " + operation + L": " + DescribeError(code) + L"\n");
        // Later keys are untouched; this one and those before it go back.
        bool restored = true;
        // The condition compares before it decrements, so with i = 2 the body sees 2, 1 and 0, and
        // the unsigned index stops there. RollBack stands before && so that it still runs after
        // another rollback has failed. Keys without drift were not written and are passed over.
        for (size_t j = i + 1; j-- > 0;)
            if (plans[j].Drift()) restored = RollBack(plans[j]) && restored;
        return {Win32Exit(code), restored ? L"nothing was changed: what the run wrote is rolled back"
                                          : L"the rollback failed: what stands now is listed above"};
    }
    // Reached only when no key failed; after a rollback the warning would not be true.
    WarnOfLocalDumps(plans);
    return {};
}

} // namespace dumpcfg
