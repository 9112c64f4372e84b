#include "settings/Effective.h"

#include <stdexcept>

namespace dumpcfg {

const EffectiveValue& Effective::Of(const wchar_t* name) const {
    for (const EffectiveValue& value : values)
        if (SameName(value.name, name)) return value;
    throw std::logic_error("no effective setting of that name");
}

Effective EffectiveSettings(const KeySnapshot& global, const KeySnapshot& app) {
    // Windows' documented defaults; CustomDumpFlags: MiniDumpWithDataSegs |
    // MiniDumpWithUnloadedModules | MiniDumpWithProcessThreadData.
    const std::pair<const wchar_t*, RawValue> defaults[] = {
        {L"DumpFolder", RawValue::Text(L"%LOCALAPPDATA%\\CrashDumps")},
        {L"DumpCount", RawValue::Dword(10)},
        {L"DumpType", RawValue::Dword(1)},
        {L"CustomDumpFlags", RawValue::Dword(0x121)}};
    Effective settings;
    for (const auto& [name, fallback] : defaults) {
        if (const RawValue* own = app.Find(name)) {
            settings.values.push_back({name, *own, L"own"});
        } else if (const RawValue* shared = global.Find(name)) {
            settings.values.push_back({name, *shared, L"global"});
        } else {
            settings.values.push_back({name, fallback, L"default"});
        }
    }
    return settings;
}

} // namespace dumpcfg
