#include "tools/dumpcfg/apply/DllCall.h"

#include "tools/dumpcfg/apply/Dll.h"

namespace dumpcfg {
namespace {

// The DLL's records take the fields by their members; these read them from
// the plan's record by the fields' names.
const std::wstring* Text(const std::map<std::wstring, std::optional<RawValue>>& record, const wchar_t* name,
                         std::wstring& holder) {
    const auto found = record.find(name);
    // A field missing from the record and one present without a value both come out as null, as
    // does a value that isn't text.
    if (found == record.end() || !found->second) return nullptr;
    const auto text = AsText(*found->second);
    if (!text) return nullptr;
    holder = *text;
    return &holder;
}

// Gives 0 for a missing field, an empty one or a value that isn't a number, so the DLL can't tell
// these from a real 0.
DWORD Number(const std::map<std::wstring, std::optional<RawValue>>& record, const wchar_t* name) {
    const auto found = record.find(name);
    if (found == record.end() || !found->second) return 0;
    return AsNumber(*found->second).value_or(0);
}

unsigned long CallMemory(const KeyPlan& plan, std::wstring& operation) {
    const DumpConfigApi& api = LoadDumpConfigApi();
    const auto& r = plan.record;
    // Records 0 and 1 are written independently: a plan that changes just a record 1 field skips
    // this call.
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
        // Stops before record 1. If this call succeeds and the next one fails, what this one wrote
        // stays written.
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

} // namespace

// Requires plan.def to be set. Apart from Writer::Memory, the cases don't look at plan.calls, so a
// caller has to ask CallsDll() first: Dumps::Stop would run even for a plan with nothing to do.
unsigned long CallDll(const KeyPlan& plan, std::wstring& operation) {
    const DumpConfigApi& api = LoadDumpConfigApi();
    if (api.loadError != 0) {
        operation = L"loading VyrDumpConfigApi.dll beside dumpcfg.exe";
        return api.loadError;
    }
    const auto& r = plan.record;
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
    // Reached only when the writer matches none of the cases; the nonzero code makes that a
    // failure, with operation left as the caller passed it.
    return ERROR_INVALID_FUNCTION;
}

} // namespace dumpcfg
