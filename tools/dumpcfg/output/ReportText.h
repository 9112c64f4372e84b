#pragma once

#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/apply/Rollback.h"
#include "tools/dumpcfg/apply/Write.h"

#include <string>

namespace dumpcfg {

// "Would write HKLM\...:" (dry run) or "Plan for HKLM\...:" and one row a value.
std::wstring PlanTable(const KeyPlan& plan, bool dryRun);

// apply --check: "drift HKLM\...\Value: before -> after", one line a value
// the file names that differs, and the key's own existence.
std::wstring DriftLines(const KeyPlan& plan);

// Standard output's part: "written HKLM\..." or "unchanged HKLM\..." a key.
std::wstring WrittenText(const WriteResult& result);
// "rolled back HKLM\...: every value is as it was", or "ROLLBACK FAILED for
// ..." with what stands now.
std::wstring RollbackText(const RollbackOutcome& outcome);
// Standard error's part: the failed key and the rollback.
std::wstring WriteErrorText(const WriteResult& result);

} // namespace dumpcfg
