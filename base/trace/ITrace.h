#pragma once

#include <cstdarg>
#include <cstdint>

// Record levels; any other value is accepted and tested against EnableMask.
namespace TraceLevel {
constexpr uint32_t Warning = 4;
constexpr uint32_t Error = 8;
constexpr uint32_t Break = 16;
} // namespace TraceLevel

namespace VyrBase {

// Diagnostic trace of one module. Wide formats take wide strings with %s
// and narrow ones with %S; narrow formats take narrow strings with %s and
// wide ones with %ls.
class ITrace {
public:
    virtual void Trace(uint32_t level, const char* format, ...) = 0;
    virtual void TraceW(uint32_t level, const wchar_t* format, ...) = 0;
    virtual void TraceV(uint32_t level, const char* format, va_list args) = 0;
    virtual void TraceVW(uint32_t level, const wchar_t* format, va_list args) = 0;
    virtual void TraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size,
                           uint32_t flags) = 0;
    virtual ~ITrace() = default;
    virtual bool Reload() = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool IsLevelEnabled(uint32_t level) const = 0;
    virtual bool IsContext(int32_t context) const = 0;
    virtual bool IsTimeEnabled() const = 0;
    virtual bool IsMsecEnabled() const = 0;

protected:
    ITrace() = default;
    ITrace(const ITrace&) = default;
    ITrace& operator=(const ITrace&) = default;
};

} // namespace VyrBase
