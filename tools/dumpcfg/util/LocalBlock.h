#pragma once

#include <windows.h>

namespace dumpcfg {

// Owns a block the system allocated with LocalAlloc for the caller (a
// security descriptor, a SID's text): freed with LocalFree.
class LocalBlock {
public:
    LocalBlock() = default;
    ~LocalBlock() { LocalFree(block_); }
    LocalBlock(const LocalBlock&) = delete;
    LocalBlock& operator=(const LocalBlock&) = delete;
    // Where the call that allocates it writes its address.
    template <typename T> T** Out() { return reinterpret_cast<T**>(&block_); }
    void* get() const { return block_; }

private:
    void* block_ = nullptr;
};

} // namespace dumpcfg
