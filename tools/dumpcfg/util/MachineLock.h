#pragma once

#include "tools/dumpcfg/util/Exit.h"

#include "base/win/Handles.h"

#include <windows.h>

#include <string>

namespace dumpcfg {

// The name every dumpcfg run that changes the machine takes: one writer at a
// time, from its snapshot to its last write (and rollback).
extern const wchar_t kMachineLockName[];

// A machine-wide named mutex in the Global namespace, released on destruction.
// Made for SYSTEM and the Administrators only; one that another account made
// first is refused, never waited on: its maker could hold it forever.
class MachineLock {
public:
    enum class State {
        Free,        // not held by this process
        Held,        // this process holds it
        Busy,        // another run holds it: Wait next
        Abandoned,   // held now; the run that held it before ended without releasing it
    };

    MachineLock() = default;
    ~MachineLock();
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    // Takes the lock when it is free: Held, Abandoned or Busy; 0 or the code.
    unsigned long TryTake(State& state);
    // Waits for a Busy lock up to timeoutMs: Held or Abandoned; ERROR_TIMEOUT after that.
    unsigned long Wait(DWORD timeoutMs, State& state);
    bool Owned() const { return owned_; }
    // Why the object of that name was refused, when a code says so; else empty.
    const std::wstring& Refusal() const { return refusal_; }

private:
    unsigned long Open();
    unsigned long Take(DWORD timeoutMs, State& state);
    VyrWin::KernelHandle mutex_;
    bool owned_ = false;
    std::wstring refusal_;
};

// Takes the machine-wide lock before a run that writes takes its snapshot:
// says on standard error when it waits for another run (at most 5 minutes),
// or takes over from one that ended holding it.
Failure LockMachine(MachineLock& lock);

} // namespace dumpcfg
