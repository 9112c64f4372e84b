#pragma once

#include <cstdint>

namespace VyrBase {

// A Win32 code, HRESULT or NTSTATUS; 0xFFFFFFFF stands for the thread's
// last error when the description is looked up.
struct ErrorCode {
    explicit ErrorCode(uint32_t value) noexcept : Value(value) {}
    uint32_t Value;
};

} // namespace VyrBase
