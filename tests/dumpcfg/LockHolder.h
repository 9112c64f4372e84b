#pragma once

// The machine-wide lock of dumpcfg taken by the test process: as another
// dumpcfg run makes it, or as another account could.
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
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (sddl != nullptr &&
            !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
            return;
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        mutex_ = CreateMutexW(sddl != nullptr ? &attributes : nullptr, held ? TRUE : FALSE, kMachineLock);
        fresh_ = mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
        held_ = fresh_ && held;
        LocalFree(descriptor);
    }
    ~LockHolder() {
        Release();
        if (mutex_ != nullptr) CloseHandle(mutex_);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Made by this holder, not opened: no run of the tool was left holding it.
    bool Fresh() const { return fresh_; }
    void Release() {
        if (held_) ReleaseMutex(mutex_);
        held_ = false;
    }

private:
    HANDLE mutex_ = nullptr;
    bool fresh_ = false;
    bool held_ = false;
};

} // namespace dumpcfgtest
