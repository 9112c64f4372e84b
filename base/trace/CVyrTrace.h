#pragma once

#include "base/trace/ITrace.h"

namespace VyrBase {

class CTraceImpl;

// Facade over the module's trace engine. Tracing never disturbs the caller:
// without an engine every operation is a no-op, and nothing the engine
// throws gets out.
class CVyrTrace : public ITrace {
public:
    explicit CVyrTrace(const wchar_t* moduleName) noexcept;
    ~CVyrTrace() override;

    CVyrTrace(const CVyrTrace&) = delete;
    CVyrTrace& operator=(const CVyrTrace&) = delete;

    void Trace(uint32_t level, const char* format, ...) override;
    void TraceW(uint32_t level, const wchar_t* format, ...) override;
    void TraceV(uint32_t level, const char* format, va_list args) override;
    void TraceVW(uint32_t level, const wchar_t* format, va_list args) override;
    void TraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size,
                   uint32_t flags) override;
    bool Reload() override;
    bool IsEnabled() const override;
    bool IsLevelEnabled(uint32_t level) const override;
    bool IsContext(int32_t context) const override;
    bool IsTimeEnabled() const override;
    bool IsMsecEnabled() const override;

    // Deletes the engine and leaves the facade silent; what exit-time
    // destruction of the module trace does.
    void ReleaseEngine() noexcept;
    // Leaves the facade silent without destroying the engine: for a process
    // that is ending, where the system reclaims what the engine holds.
    void AbandonEngine() noexcept;

protected:
    // Adopts an engine that the caller built (derived engines).
    explicit CVyrTrace(CTraceImpl* engine) noexcept;

private:
    CTraceImpl* engine_;
};

} // namespace VyrBase
