#pragma once

#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <string>
#include <vector>

namespace dumpcfg {

// The keys the plans write, as they stand once written: each value as the
// plan leaves it, the key present or gone, and LocalDumps listing the
// application subkeys that are created or removed.
std::vector<KeySnapshot> PlannedKeys(const std::vector<KeyPlan>& plans);

// Whether a plan that writes changes CrashControl (read by Windows only at
// start).
bool ChangesCrashControl(const std::vector<KeyPlan>& plans);

// The keys the plans that write change, by HKLM path, each once: an
// application's subkey counts as LocalDumps, whose list of subkeys it changes.
std::vector<std::wstring> ChangedKeys(const std::vector<KeyPlan>& plans);

// The application whose new subkey makes LocalDumps exist, when no plan sets
// LocalDumps itself: creating it turns dumps on for every application. Null
// when no plan does that.
const KeyPlan* CreatesLocalDumps(const std::vector<KeyPlan>& plans);

// The warning for it: "did not exist and now does" after the write, "does
// not exist and would be created" for a plan that is not written.
std::wstring LocalDumpsCreatedWarning(const std::wstring& app, bool written);

} // namespace dumpcfg
