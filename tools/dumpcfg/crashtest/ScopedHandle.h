/*
 * Ties a kernel handle's lifetime to an object: the destructor and move assignment both close
 * through Reset, and copying is deleted so that two objects cannot close the same handle.
 */
#pragma once

#include <windows.h>

namespace dumpcfg {

// A kernel handle that closes itself; null and INVALID_HANDLE_VALUE hold nothing.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        // Without this test a self-move would close the handle and then lose it.
        if (this != &other) {
            Reset();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    // Takes over the new handle, which must not be the one already held, since that one is closed
    // first.
    void Reset(HANDLE handle = nullptr) {
        if (valid()) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

} // namespace dumpcfg
