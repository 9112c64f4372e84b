#pragma once

#include "util/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

// One setting of an application's dumps as Windows Error Reporting takes
// it: the application's own value, else the global one, else Windows' default.
struct EffectiveValue {
    const wchar_t* name;
    std::optional<RawValue> value;
    const wchar_t* from;   // "own", "global" or "default"
};

// DumpFolder, DumpCount, DumpType and CustomDumpFlags for the application
// whose subkey is app, under the global LocalDumps key.
std::vector<EffectiveValue> EffectiveSettings(const KeySnapshot& global, const KeySnapshot& app);

} // namespace dumpcfg
