#pragma once

#include <windows.h>

namespace VyrBase {

// Puts the thread's last-error code back on every way out of a scope.
class LastErrorGuard {
public:
    LastErrorGuard() noexcept : saved_(GetLastError()) {}
    ~LastErrorGuard() { SetLastError(saved_); }

    LastErrorGuard(const LastErrorGuard&) = delete;
    LastErrorGuard& operator=(const LastErrorGuard&) = delete;

private:
    DWORD saved_;
};

} // namespace VyrBase
