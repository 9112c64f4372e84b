#pragma once

#include "TraceSettings.h"

#include <cstdarg>
#include <cstdint>

namespace VyrBase {

// Trace engine of one module: settings, gating queries and records.
// The settings start all zero (the engine is off) until they are read.
class CTraceImpl {
public:
    explicit CTraceImpl(const wchar_t* moduleName);
    virtual ~CTraceImpl();

    CTraceImpl(const CTraceImpl&) = delete;
    CTraceImpl& operator=(const CTraceImpl&) = delete;

    virtual bool Reload();
    virtual bool IsEnabled() const;
    virtual bool IsLevelEnabled(uint32_t level) const;
    virtual bool IsContext(int32_t context) const;
    virtual bool IsTimeEnabled() const;
    virtual bool IsMsecEnabled() const;

    void TraceV(uint32_t level, const char* format, va_list args);
    void TraceVW(uint32_t level, const wchar_t* format, va_list args);
    void TraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size,
                   uint32_t flags);

protected:
    TraceSettings Settings;

private:
    bool Accepts(uint32_t level) const { return IsEnabled() && IsLevelEnabled(level); }
};

} // namespace VyrBase
