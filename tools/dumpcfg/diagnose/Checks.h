#pragma once

#include "diagnose/Finding.h"

#include <vector>

namespace dumpcfg {

// Every check in its order, each adding what it finds.
std::vector<Finding> Diagnose();

// What diagnose would find, warnings and errors, once the planned keys are
// written: the checks of CrashControl and of LocalDumps, each when the run
// changes that key, reading the planned keys instead of the machine's.
std::vector<Finding> DiagnosePlanned(std::vector<KeySnapshot> planned, bool crashControl, bool localDumps);

} // namespace dumpcfg
