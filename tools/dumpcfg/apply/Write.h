#pragma once

#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/apply/Rollback.h"

#include <string>
#include <vector>

namespace dumpcfg {

// What became of one key in a run.
struct KeyOutcome {
    enum class State { Unchanged, Written, Failed };
    std::wstring shown;
    State state = State::Unchanged;
    std::wstring operation;   // Failed: the step that failed
    unsigned long code = 0;   // Failed: its code
};

// What a run of plans did, in order.
struct WriteResult {
    std::vector<KeyOutcome> keys;   // up to and with the key that failed
    // After a failure: the failed key's rollback, then each drifting key's before it, last to first.
    std::vector<RollbackOutcome> rollbacks;
    // The application whose subkey made LocalDumps exist, when nothing else
    // of the run set LocalDumps itself; empty otherwise.
    std::wstring localDumpsCreatedFor;
    bool localDumpsCreated = false;
    // Keys that changed between their snapshot and their write, by another
    // writer: each was read again and planned again from what it held then.
    std::vector<std::wstring> replanned;
    unsigned long code = 0;   // the failure's code; 0 when every key stands as planned

    bool Failed() const { return code != 0; }
    bool RolledBack() const;
};

// Writes each key whose plan drifts, in order: through the DLL where the plan
// calls it, then the tool's own exact writes and deletions. Each key is read
// again first; when it no longer holds its snapshot, it is planned again from
// what it holds, so that no older state is written back. When a key fails,
// every key written so far and the failed one are restored from their
// snapshots, and later keys are left alone.
WriteResult WritePlans(const std::vector<KeyPlan>& plans);

// The run's exit: success, or the failure's code with whether the rollback held.
Failure WriteFailure(const WriteResult& result);

} // namespace dumpcfg
