#pragma once

#include "util/Exit.h"
#include "Plan.h"

#include <optional>
#include <string>

namespace dumpcfg {

// memory and user-apps: the values given, the others kept as they stand.
Failure RunSetKey(const KeyDef& key, const DesiredKey& desired, bool dryRun);

// app: one application's subkey of LocalDumps, set or removed; user-apps
// --stop runs RunSetKey with StopKey().
Failure RunApp(const std::wstring& exeName, const DesiredKey& desired, bool dryRun);

// Both keys, every value with its type; an unreadable key is a failure.
Failure RunShow(bool json);

// Both keys in the form apply takes, to the file or to standard output.
Failure RunExport(const std::optional<std::wstring>& file);

// The desired state in the file; with check only the drift (kExitDrift).
Failure RunApply(const std::wstring& file, bool check, bool dryRun, bool force);

// Findings; the exit status names the highest severity.
Failure RunDiagnose(bool json);

} // namespace dumpcfg
