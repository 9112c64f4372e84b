#pragma once

#include "tools/dumpcfg/util/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

// One setting of an application's dumps as Windows Error Reporting takes
// it: the application's own value, else the global one, else Windows' default.
// A value stored with a type Windows does not read there, passed over as absent.
struct IgnoredValue {
    const wchar_t* from;   // "own" or "global"
    RawValue value;
    const wchar_t* needs;  // "a REG_DWORD"
};

struct EffectiveValue {
    const wchar_t* name;
    std::optional<RawValue> value;
    const wchar_t* from;   // "own", "global" or "default"
    std::vector<IgnoredValue> ignored;
};

// DumpFolder, DumpCount, DumpType and CustomDumpFlags, in that order.
struct Effective {
    std::vector<EffectiveValue> values;
    // One of the four by its name.
    const EffectiveValue& Of(const wchar_t* name) const;
};

// What holds for the application whose subkey is app, under the global
// LocalDumps key. A value of the wrong type counts as absent: a number is a
// REG_DWORD of four bytes, the folder a REG_EXPAND_SZ or REG_SZ.
Effective EffectiveSettings(const KeySnapshot& global, const KeySnapshot& app);

} // namespace dumpcfg
