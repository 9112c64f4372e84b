#pragma once

#include "tools/dumpcfg/diagnose/DumpSize.h"
#include "tools/dumpcfg/diagnose/Finding.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <windows.h>

#include <optional>
#include <string>

namespace dumpcfg {

// The volume a path is on, and its free space.
struct Volume {
    bool local = false;
    std::wstring root;        // "C:\"
    unsigned long error = 0;  // GetDiskFreeSpaceExW failed
    ULONGLONG freeMiB = 0;
};

// The path expanded; no root when it does not start with a drive letter.
Volume VolumeOf(const std::wstring& path);
// The drive Windows runs from, upper case.
wchar_t BootDrive();
ULONGLONG PhysicalMiB();

// What the kernel dump checks work from, gathered once.
struct KernelFacts {
    const KeySnapshot* crash = nullptr;   // CrashControl
    std::wstring shown;
    DWORD enabled = 0;   // CrashDumpEnabled, 7 when absent
    ULONGLONG ram = 0;   // MB
    Need need;

    // "this machine has 16384 MB of physical memory".
    std::wstring Machine() const;
};

// None when CrashControl asks for no dump (or one of a type the tool does not
// know; the CrashControl findings say so).
std::optional<KernelFacts> GatherKernelFacts(const KeySnapshot& crashControl);

// A file of this size against the need, as a finding: what it is, the
// machine, the rule, and for a shortfall the fix.
void AddJudged(Collector& c, const KernelFacts& facts, ULONGLONG size, const std::wstring& key,
               const std::wstring& value, const std::wstring& data, const std::wstring& what, const std::wstring& fix);

} // namespace dumpcfg
