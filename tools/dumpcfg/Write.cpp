#include "Write.h"

#include "Dll.h"
#include "Rollback.h"
#include "Text.h"

namespace dumpcfg {
namespace {

const std::wstring* Text(const std::map<std::wstring, std::optional<RawValue>>& record, const wchar_t* name,
                         std::wstring& holder) {
    const auto found = record.find(name);
    if (found == record.end() || !found->second) return nullptr;
    const auto text = AsText(*found->second);
    if (!text) return nullptr;
    holder = *text;
    return &holder;
}

DWORD Number(const std::map<std::wstring, std::optional<RawValue>>& record, const wchar_t* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->second) return 0;
    return AsNumber(*found->second).value_or(0);
}

unsigned long CallDll(const KeyPlan& plan, std::wstring& operation) {
    const DumpConfigApi& api = LoadDumpConfigApi();
    if (api.loadError != 0) {
        operation = L"loading VyrDumpConfigApi.dll beside dumpcfg.exe";
        return api.loadError;
    }
    const auto& r = plan.record;
    std::wstring dumpFile, minidumpDir, folder;
    if (plan.def->memory) {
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
        return api.setMemory(config);
    }
    operation = L"VyrDumps::UserApps::Config::Set";
    const std::wstring* dumpFolder = Text(r, L"DumpFolder", folder);
    const VyrDumps::UserApps::Config config{dumpFolder ? dumpFolder->c_str() : nullptr, Number(r, L"DumpCount"),
                                            Number(r, L"DumpType")};
    return api.setUserApps(config);
}

// The tool's own part of a key: exact values and deletions, and the key
// itself when it should not exist.
unsigned long WriteDirect(const KeyPlan& plan, std::wstring& operation) {
    bool any = plan.removeKey;
    for (const ValueStep& step : plan.values)
        any = any || (step.direct && (plan.callsDll || step.Changes()));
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
        if (!step.direct || !(plan.callsDll || step.Changes())) continue;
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

Failure WritePlans(const std::vector<KeyPlan>& plans) {
    for (size_t i = 0; i < plans.size(); ++i) {
        const KeyPlan& plan = plans[i];
        if (!plan.Drift()) {
            Out(L"unchanged " + plan.Shown() + L"\n");
            continue;
        }
        std::wstring operation;
        unsigned long code = 0;
        if (plan.callsDll) code = CallDll(plan, operation);
        if (code == 0) code = WriteDirect(plan, operation);
        if (code == 0) {
            Out(L"written " + plan.Shown() + L"\n");
            continue;
        }
        Err(L"failed " + plan.Shown() + L": " + operation + L": " + DescribeError(code) + L"\n");
        // Later keys are untouched; this one and those before it go back.
        bool restored = true;
        for (size_t j = i + 1; j-- > 0;)
            if (plans[j].Drift()) restored = RollBack(plans[j]) && restored;
        return {Win32Exit(code), restored ? L"nothing was changed: what the run wrote is rolled back"
                                          : L"the rollback failed: what stands now is listed above"};
    }
    return {};
}

} // namespace dumpcfg
