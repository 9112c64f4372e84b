#pragma once

#include "Plan.h"

namespace dumpcfg {

// Puts back every value the plan may have touched as its snapshot holds it,
// deleting those that were absent, and removes the key when the run created
// it. Says on stderr what it did; when the restore fails, what stands now.
// True when the key is as it was.
bool RollBack(const KeyPlan& plan);

} // namespace dumpcfg
