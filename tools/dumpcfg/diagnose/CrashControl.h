#pragma once

#include "tools/dumpcfg/diagnose/Finding.h"

namespace dumpcfg {

// CrashControl's values, and whether the kernel dump it asks for fits.
void CheckCrashControl(Collector& c);

} // namespace dumpcfg
