/*
 * Resolves each dump setting by walking a table of names and defaults and looking in two registry
 * snapshots, recording where the value came from.
 */
#include "Effective.h"

namespace dumpcfg {

std::vector<EffectiveValue> EffectiveSettings(const KeySnapshot& global, const KeySnapshot& app) {
    // Windows' documented defaults; CustomDumpFlags: MiniDumpWithDataSegs |
    // MiniDumpWithUnloadedModules | MiniDumpWithProcessThreadData.
    const std::pair<const wchar_t*, RawValue> defaults[] = {
        {L"DumpFolder", RawValue::Text(L"%LOCALAPPDATA%\\CrashDumps")},
        {L"DumpCount", RawValue::Dword(10)},
        {L"DumpType", RawValue::Dword(1)},
        {L"CustomDumpFlags", RawValue::Dword(0x121)}};
    std::vector<EffectiveValue> settings;
    for (const auto& [name, fallback] : defaults) {
        // Presence alone decides, whatever the type: an application's DumpCount of 3 beats a
        // global 5 and is marked "own".
        if (const RawValue* own = app.Find(name)) {
            settings.push_back({name, *own, L"own"});
        } else if (const RawValue* shared = global.Find(name)) {
            settings.push_back({name, *shared, L"global"});
        } else {
            settings.push_back({name, fallback, L"default"});
        }
    }
    return settings;
}

} // namespace dumpcfg
