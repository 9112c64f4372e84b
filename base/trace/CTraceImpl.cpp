#include "CTraceImpl.h"

#include "LastErrorGuard.h"

namespace VyrBase {

CTraceImpl::CTraceImpl(const wchar_t* moduleName) {
    Settings.ModuleName = moduleName != nullptr ? moduleName : L"";
}

CTraceImpl::~CTraceImpl() = default;

// No settings source yet: nothing can be read, so nothing changes.
bool CTraceImpl::Reload() { return false; }

bool CTraceImpl::IsEnabled() const {
    return Settings.EnableMask.load(std::memory_order_relaxed) != 0 &&
           (Settings.ParamsMask.load(std::memory_order_relaxed) & TraceParam::Outputs) != 0;
}

bool CTraceImpl::IsLevelEnabled(uint32_t level) const {
    return (level & Settings.EnableMask.load(std::memory_order_relaxed)) != 0;
}

bool CTraceImpl::IsContext(int32_t context) const {
    return context == Settings.ContextMask.load(std::memory_order_relaxed);
}

bool CTraceImpl::IsTimeEnabled() const {
    return (Settings.ParamsMask.load(std::memory_order_relaxed) & TraceParam::Time) != 0;
}

bool CTraceImpl::IsMsecEnabled() const {
    return (Settings.ParamsMask.load(std::memory_order_relaxed) & TraceParam::Msec) != 0;
}

void CTraceImpl::TraceV(uint32_t level, const char* format, va_list args) {
    LastErrorGuard lastError;
    static_cast<void>(args);
    if (!Accepts(level) || format == nullptr || *format == '\0') return;
    // Records have no output yet.
}

void CTraceImpl::TraceVW(uint32_t level, const wchar_t* format, va_list args) {
    LastErrorGuard lastError;
    static_cast<void>(args);
    if (!Accepts(level) || format == nullptr || *format == L'\0') return;
}

void CTraceImpl::TraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size,
                           uint32_t flags) {
    LastErrorGuard lastError;
    static_cast<void>(caption);
    static_cast<void>(flags);
    if (data == nullptr || size == 0 || !Accepts(level)) return;
}

} // namespace VyrBase
