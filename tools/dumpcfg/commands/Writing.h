#pragma once

#include "tools/dumpcfg/apply/Desired.h"
#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Exit.h"
#include "tools/dumpcfg/util/MachineLock.h"

#include <string>
#include <vector>

namespace dumpcfg {

// Prints the plans' tables and warnings, then (not for a dry run) writes
// them and says what became of each key: "written" and "unchanged" on
// standard output, a failure and its rollback on standard error.
Failure PlanAndWrite(Report& report, const std::vector<KeyPlan>& plans, bool dryRun);

// memory and user-apps: the values given, the others kept as they stand;
// user-apps --stop runs it with StopKey().
Failure RunSetKey(const KeyDef& key, const DesiredKey& desired, bool dryRun);

// user-apps --stop: the global values through Dumps::Stop; with all, every
// application's subkey first, in one run that rolls back as a whole. Subkeys
// left keep LocalDumps: kExitStillDumping, with what that means.
Failure RunStop(bool all, bool dryRun);

// app: one application's subkey of LocalDumps, set or removed.
Failure RunApp(const std::wstring& exeName, const DesiredKey& desired, bool dryRun);

} // namespace dumpcfg
