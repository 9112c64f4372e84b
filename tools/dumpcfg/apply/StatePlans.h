#pragma once

#include "tools/dumpcfg/apply/Desired.h"
#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/util/Exit.h"

#include <vector>

namespace dumpcfg {

// One plan a key the desired state names, each from one snapshot:
// CrashControl, then the applications' subkeys before LocalDumps itself (a
// subkey the file removes must be gone before the key can go).
Failure PlanState(const DesiredState& desired, std::vector<KeyPlan>& plans);

} // namespace dumpcfg
