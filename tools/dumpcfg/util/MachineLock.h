#pragma once

#include <windows.h>

namespace dumpcfg {

// The name every dumpcfg run that changes the machine takes: one writer at a
// time, from its snapshot to its last write (and rollback).
extern const wchar_t kMachineLockName[];

// A machine-wide named mutex in the Global namespace, released on destruction.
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

private:
    unsigned long Take(DWORD timeoutMs, State& state);
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

} // namespace dumpcfg
