#pragma once

#include "tools/dumpcfg/apply/Plan.h"

#include <string>

namespace dumpcfg {

// What a rollback left: the key as it was, or what stands now.
struct RollbackOutcome {
    enum class State {
        AbsentAsBefore,   // the key the run created is gone again
        NothingChanged,   // the key already held what the snapshot holds
        Restored,         // every value is as it was
        Failed,
    };
    std::wstring shown;
    State state = State::Restored;
    std::wstring operation;     // Failed: the step that failed
    unsigned long code = 0;     // Failed: its code
    std::wstring differences;   // Failed: one line a value that differs from the snapshot
    bool Ok() const { return state != State::Failed; }
};

// Puts back every value the plan may have touched as its snapshot holds it,
// deleting those that were absent, and removes the key when the run created
// it.
RollbackOutcome RollBack(const KeyPlan& plan);

} // namespace dumpcfg
