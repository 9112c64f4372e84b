#pragma once

#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/util/Exit.h"

#include <string>
#include <vector>

namespace dumpcfg {

// A key the run was asked to remove and leaves: what holds it and how to
// remove that.
struct Unreached {
    std::wstring key;   // as shown
    std::vector<std::wstring> subkeys, values;   // what holds it, by name
    std::wstring reach;                          // how to remove them
    bool localDumps = false;                     // LocalDumps: every application is still dumped
};

// Each plan whose key stays though it was asked to be gone. fromFile: apply,
// whose file can name the applications too.
std::vector<Unreached> UnreachedKeys(const std::vector<KeyPlan>& plans, bool fromFile);

// kExitStillDumping when LocalDumps stays (every application is still
// dumped), kExitNotReached for another key; no failure when none stays.
Failure UnreachedFailure(const std::vector<Unreached>& keys);

} // namespace dumpcfg
