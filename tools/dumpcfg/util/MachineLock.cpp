#include "util/MachineLock.h"

namespace dumpcfg {

const wchar_t kMachineLockName[] = L"Global\\VyrDumpCfg.MachineWrite";

MachineLock::~MachineLock() {
    if (owned_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

unsigned long MachineLock::Take(DWORD timeoutMs, State& state) {
    if (mutex_ == nullptr) {
        mutex_ = CreateMutexW(nullptr, FALSE, kMachineLockName);
        if (mutex_ == nullptr) return GetLastError();
    }
    switch (WaitForSingleObject(mutex_, timeoutMs)) {
    case WAIT_OBJECT_0: owned_ = true; state = State::Held; return 0;
    // The owner died holding it: the mutex is ours now, and whatever it left
    // in the keys is what the next snapshot reads.
    case WAIT_ABANDONED: owned_ = true; state = State::Abandoned; return 0;
    case WAIT_TIMEOUT: state = State::Busy; return timeoutMs == 0 ? 0 : ERROR_TIMEOUT;
    default: break;
    }
    const unsigned long code = GetLastError();
    return code == 0 ? ERROR_INVALID_HANDLE : code;
}

unsigned long MachineLock::TryTake(State& state) { return Take(0, state); }

unsigned long MachineLock::Wait(DWORD timeoutMs, State& state) { return Take(timeoutMs, state); }

} // namespace dumpcfg
