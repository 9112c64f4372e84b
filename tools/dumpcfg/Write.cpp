#include "Write.h"

#include "Dll.h"
#include "Text.h"

namespace dumpcfg {
namespace {

int Report(const wchar_t* operation, unsigned long code) {
    if (code != 0) Err(std::wstring(L"dumpcfg: ") + operation + L" failed: " + DescribeError(code) + L"\n");
    return static_cast<int>(code);
}

int RequireApi(const DumpConfigApi& api) {
    if (api.loadError == 0) return 0;
    Err(L"dumpcfg: cannot load VyrDumpConfigApi.dll beside dumpcfg.exe: " + DescribeError(api.loadError) + L"\n");
    return static_cast<int>(api.loadError);
}

} // namespace

void PrintPlan(const std::wstring& key, const std::vector<PlannedValue>& plan, bool dryRun) {
    std::wstring text = (dryRun ? L"Would write " : L"Writing ") + DisplayKey(key) + L":\n";
    for (const PlannedValue& row : plan) {
        std::wstring name = row.name;
        name.append(name.size() < 22 ? 22 - name.size() : 1, L' ');
        text += L"  " + name + row.after;
        text += row.changes ? L"   (was " + row.before + L")\n" : L"   (unchanged)\n";
    }
    Out(text);
}

int WriteMemory(const MemorySettings& s) {
    const DumpConfigApi& api = LoadDumpConfigApi();
    if (int failed = RequireApi(api)) return failed;
    VyrDumps::Memory::Config config{};
    config.DumpFile = s.dumpFile.c_str();
    config.CrashDumpEnabled = s.crashDumpEnabled;
    config.AlwaysKeepMemoryDump = s.alwaysKeepMemoryDump;
    config.AutoReboot = s.autoReboot;
    config.LogEvent = s.logEvent;
    config.Overwrite = s.overwrite;
    config.SendAlert = s.sendAlert;
    config.MinidumpsCount = s.minidumpsCount;
    config.MiniDumps.Dir = s.minidumpDir.c_str();
    return Report(L"VyrDumps::Memory::Config::Set", api.setMemory(config));
}

int WriteUserApps(const UserAppsSettings& s) {
    const DumpConfigApi& api = LoadDumpConfigApi();
    if (int failed = RequireApi(api)) return failed;
    const VyrDumps::UserApps::Config config{s.dumpFolder ? s.dumpFolder->c_str() : nullptr, s.dumpCount, s.dumpType};
    return Report(L"VyrDumps::UserApps::Config::Set", api.setUserApps(config));
}

} // namespace dumpcfg
