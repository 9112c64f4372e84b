#pragma once

#include "tools/dumpcfg/diagnose/Finding.h"

#include <windows.h>

#include <optional>
#include <string>

namespace dumpcfg {

constexpr ULONGLONG kMiB = 1024 * 1024;

// "512 MB".
std::wstring MiB(ULONGLONG mib);

// What the dump type needs of the file the kernel writes it to, in MB:
// below errorBelow no dump is written; below warnBelow it may not fit.
struct Need {
    std::wstring dump;   // "a complete memory dump"
    ULONGLONG errorBelow = 0, warnBelow = 0;
    std::wstring rule;
};

// The need of CrashDumpEnabled's dump type (with FilterPages: the active
// dump) on a machine of ram MB; none for a type that writes no dump.
std::optional<Need> NeedFor(DWORD enabled, bool activeDump, ULONGLONG ram);

// A file of size MB against the need: Error when no dump is written, Warning
// when it may not fit, Info when it is large enough.
Severity Judge(ULONGLONG size, const Need& need);

} // namespace dumpcfg
