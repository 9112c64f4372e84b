#pragma once

#include "Diagnose.h"
#include "util/Snapshot.h"

#include <vector>

namespace dumpcfg {

// Whether the kernel can write the dump CrashControl asks for: the page file
// on the boot volume (or the dedicated dump file) against what the dump type
// needs for this machine's memory, and the free space where the files go.
std::vector<Finding> KernelDumpFindings(const KeySnapshot& crashControl);

} // namespace dumpcfg
