#pragma once

#include "util/Exit.h"
#include "Plan.h"

#include <vector>

namespace dumpcfg {

// Writes each key whose plan drifts, in order: through the DLL where the plan
// calls it, then the tool's own exact writes and deletions. After each key it
// says what stands: "written", "unchanged" or "failed" with the code. When a
// key fails, every key written so far and the failed one are restored from
// their snapshots, and the failure is returned.
Failure WritePlans(const std::vector<KeyPlan>& plans);

} // namespace dumpcfg
