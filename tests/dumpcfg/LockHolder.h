#pragma once

// The machine-wide lock of dumpcfg taken by the test process: as another
// dumpcfg run makes it, or as another account could.
#include "base/win/Handles.h"

#include <windows.h>
#include <sddl.h>

namespace dumpcfgtest {

inline const wchar_t kMachineLock[] = L"Global\\VyrDumpCfg.MachineWrite";
// What a dumpcfg run gives it: the Administrators own it, only they and SYSTEM open it.
inline const wchar_t kDumpcfgLockSecurity[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

// A mutex of that name made with the descriptor (null: the process's
// default), owned by this thread when held; released and closed at the end.
class LockHolder {
public:
    LockHolder(const wchar_t* sddl, bool held) {
        VyrWin::LocalBlock descriptor;
        if (sddl != nullptr &&
            !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.Out(), nullptr))
            return;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
        mutex_.Reset(CreateMutexW(sddl != nullptr ? &attributes : nullptr, held ? TRUE : FALSE, kMachineLock));
        fresh_ = mutex_.Valid() && GetLastError() != ERROR_ALREADY_EXISTS;
        held_ = fresh_ && held;
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Made by this holder, not opened: no run of the tool was left holding it.
    bool Fresh() const { return fresh_; }
    void Release() {
        if (held_) ReleaseMutex(mutex_.Get());
        held_ = false;
    }

private:
    VyrWin::KernelHandle mutex_;
    bool fresh_ = false;
    bool held_ = false;
};

} // namespace dumpcfgtest
