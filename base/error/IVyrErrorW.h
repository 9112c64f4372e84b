#pragma once

#include <cstdint>

namespace VyrBase {

// An error as wide texts: its code, description, where it was raised, and all of it.
class IVyrErrorW {
public:
    virtual uint32_t GetCode() = 0;
    virtual const wchar_t* GetDescription() = 0;
    // File, Line and Function names and values, each ended by a NUL.
    virtual const wchar_t* GetDebugInfo() = 0;
    // One "Key: value" line per property; valid until the next GetDump or GetText.
    virtual const wchar_t* GetDump() = 0;
    virtual const wchar_t* GetText() = 0;
    virtual ~IVyrErrorW() = default;

protected:
    IVyrErrorW() = default;
    IVyrErrorW(const IVyrErrorW&) = default;
    IVyrErrorW& operator=(const IVyrErrorW&) = default;
};

} // namespace VyrBase
