#pragma once

#include "base/trace/ITrace.h"

#include <atomic>

namespace VyrBase::Detail {
extern std::atomic<ITrace*> g_moduleTrace;
ITrace& BuildModuleTrace();
} // namespace VyrBase::Detail

namespace VyrBase {
// Called by the entry point when the process is ending (DLL_PROCESS_DETACH
// with a non-null reserved argument), before exit-time destruction runs.
void NoteProcessEnding() noexcept;
} // namespace VyrBase

// The module trace "VyrDumpConfigApi", built on first use. Inline: every
// failure report starts here, and once built it is one load.
inline VyrBase::ITrace& GetModuleTrace() {
    // The trace is handed out for writing, so not as a pointer to const.
    // cppcheck-suppress constVariable
    if (VyrBase::ITrace* trace = VyrBase::Detail::g_moduleTrace.load(std::memory_order_acquire)) return *trace;
    return VyrBase::Detail::BuildModuleTrace();
}
