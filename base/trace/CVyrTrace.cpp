#include "base/trace/CVyrTrace.h"

#include "base/trace/CTraceImpl.h"

#include <windows.h>

#include <new>

namespace VyrBase {

CVyrTrace::CVyrTrace(const wchar_t* moduleName) noexcept : engine_(nullptr) {
    try {
        // A throwing constructor frees the engine's memory on the way out.
        engine_ = new CTraceImpl(moduleName);
    } catch (...) {
        // The assignment never ran, so engine_ is still null.
        OutputDebugStringA("Exception raised in CVyrTrace::CVyrTrace()\n");
    }
}

// The engine must come from new, since ReleaseEngine deletes it; null gives a silent facade.
CVyrTrace::CVyrTrace(CTraceImpl* engine) noexcept : engine_(engine) {}

CVyrTrace::~CVyrTrace() { ReleaseEngine(); }

void CVyrTrace::ReleaseEngine() noexcept {
    delete engine_;
    // Cleared because the destructor calls this again after an early release.
    engine_ = nullptr;
}

void CVyrTrace::AbandonEngine() noexcept { engine_ = nullptr; }

void CVyrTrace::Trace(uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(level, format, args);
    va_end(args);
}

void CVyrTrace::TraceW(uint32_t level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    TraceVW(level, format, args);
    va_end(args);
}

void CVyrTrace::TraceV(uint32_t level, const char* format, va_list args) {
    if (engine_ == nullptr) return;
    try {
        engine_->TraceV(level, format, args);
    } catch (...) {
    }
}

void CVyrTrace::TraceVW(uint32_t level, const wchar_t* format, va_list args) {
    if (engine_ == nullptr) return;
    try {
        engine_->TraceVW(level, format, args);
    } catch (...) {
    }
}

void CVyrTrace::TraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size,
                          uint32_t flags) {
    if (engine_ == nullptr) return;
    try {
        engine_->TraceDump(level, caption, data, size, flags);
    } catch (...) {
    }
}

// False means no engine, settings that could not be read, or an exception.
bool CVyrTrace::Reload() {
    if (engine_ == nullptr) return false;
    try {
        return engine_->Reload();
    } catch (...) {
        return false;
    }
}

bool CVyrTrace::IsEnabled() const { return engine_ != nullptr && engine_->IsEnabled(); }

// Tests the level mask alone, so it can be true while IsEnabled is false for want of an output.
bool CVyrTrace::IsLevelEnabled(uint32_t level) const {
    return engine_ != nullptr && engine_->IsLevelEnabled(level);
}

bool CVyrTrace::IsContext(int32_t context) const {
    return engine_ != nullptr && engine_->IsContext(context);
}

bool CVyrTrace::IsTimeEnabled() const { return engine_ != nullptr && engine_->IsTimeEnabled(); }

bool CVyrTrace::IsMsecEnabled() const { return engine_ != nullptr && engine_->IsMsecEnabled(); }

} // namespace VyrBase
