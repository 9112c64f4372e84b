#pragma once

#include "tools/dumpcfg/diagnose/Kernel.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

// Where Windows keeps its page files (HKLM).
extern const wchar_t kMemoryManagementKey[];

// One line of PagingFiles: "C:\pagefile.sys 1024 4096" (initial and largest
// size in MB), "C:\pagefile.sys 0 0" or "?:\pagefile.sys" (system-managed).
struct PageFile {
    std::wstring entry;
    wchar_t drive = 0;   // upper case; '?' for every drive
    bool systemManaged = true;
    ULONGLONG initialMiB = 0;
};

// The sizes are the last two blank-separated words, so a path may hold blanks.
PageFile ParsePageFile(const std::wstring& entry);

// The lines of a REG_MULTI_SZ, or of a REG_SZ as one (Wine's prefix stores it so).
std::optional<std::vector<std::wstring>> Lines(const RawValue& value);

// Whether one of ExistingPageFiles' lines ("\??\C:\pagefile.sys") is on the drive.
bool HasPageFileOn(const std::vector<std::wstring>& existing, wchar_t drive);

// With no dedicated dump file the kernel writes the dump to the page file on
// the boot volume: that file against the need, and whether Windows created it.
void CheckPageFile(Collector& c, const KernelFacts& facts);

} // namespace dumpcfg
