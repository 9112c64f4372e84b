/*
 * Works out, for each of four dump settings, which value applies to an application and where it
 * comes from. Values stored with an unsuitable type are kept aside with the level they came from,
 * so a caller can report them.
 */
#include "tools/dumpcfg/settings/Effective.h"

#include <stdexcept>

namespace dumpcfg {

// The reference points into values and lives as long as this object. An unknown name is a
// programming error, hence the exception.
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
        const bool folder = SameName(name, L"DumpFolder");
        const wchar_t* needs = folder ? L"a REG_EXPAND_SZ or REG_SZ" : L"a REG_DWORD";
        const auto readable = [&](const RawValue& v) { return folder ? AsText(v).has_value() : AsNumber(v).has_value(); };
        EffectiveValue effective{name, fallback, L"default", {}};
        // The application's key comes first and the first readable value ends the search. With an
        // own DumpType stored as text and a global 2, the result is 2 from "global", with the own
        // value in ignored.
        for (const auto& [level, from] : {std::pair<const KeySnapshot*, const wchar_t*>{&app, L"own"}, {&global, L"global"}}) {
            const RawValue* stored = level->Find(name);
            if (stored == nullptr) continue;
            if (!readable(*stored)) {
                effective.ignored.push_back({from, *stored, needs});
                continue;
            }
            effective.value = *stored;
            effective.from = from;
            break;
        }
        settings.values.push_back(std::move(effective));
    }
    return settings;
}

} // namespace dumpcfg
