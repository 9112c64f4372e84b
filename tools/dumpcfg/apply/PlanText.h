#pragma once

#include "tools/dumpcfg/apply/Plan.h"

#include <string>
#include <vector>

namespace dumpcfg {

// Each value outside the fields and each key below, as the plan leaves them.
std::vector<OtherStep> OtherRows(const KeyPlan& plan);

// "Would write HKLM\...:" (dry run) or "Plan for HKLM\...:" and one row a value.
std::wstring PlanTable(const KeyPlan& plan, bool dryRun);

// apply --check: "drift HKLM\...\Value: before -> after", one line a value
// the file names that differs, and the key's own existence.
std::wstring DriftLines(const KeyPlan& plan);

} // namespace dumpcfg
