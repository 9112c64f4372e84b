#include "ModuleTrace.h"

#include "CVyrTrace.h"
#include "LastErrorGuard.h"

#include <atomic>
#include <new>
#include <type_traits>

namespace {

// Keeps the facade in place past exit-time destruction: a late trace call
// then finds it silent instead of a destroyed object.
std::atomic<bool> g_processEnding{false};

class ModuleTraceHolder {
public:
    ModuleTraceHolder() noexcept : trace_(new (&storage_) VyrBase::CVyrTrace(L"VyrDumpConfigApi")) {}
    // The process ending runs this under the loader lock: freeing the console
    // or the locale is not safe then, and the system takes back everything
    // the engine holds. On FreeLibrary the engine is destroyed.
    ~ModuleTraceHolder() {
        if (g_processEnding.load(std::memory_order_relaxed)) {
            trace_->AbandonEngine();
        } else {
            trace_->ReleaseEngine();
        }
    }

    ModuleTraceHolder(const ModuleTraceHolder&) = delete;
    ModuleTraceHolder& operator=(const ModuleTraceHolder&) = delete;

    VyrBase::CVyrTrace& Get() noexcept { return *trace_; }

private:
    std::aligned_storage_t<sizeof(VyrBase::CVyrTrace), alignof(VyrBase::CVyrTrace)> storage_;
    VyrBase::CVyrTrace* trace_;
};

} // namespace

namespace VyrBase {

void NoteProcessEnding() noexcept { g_processEnding.store(true, std::memory_order_relaxed); }

} // namespace VyrBase

namespace VyrBase::Detail {

std::atomic<ITrace*> g_moduleTrace{nullptr};

// The one-time initialisation (its lock and TLS calls) and the engine's
// set-up must not change the last error that the first failure reports.
ITrace& BuildModuleTrace() {
    LastErrorGuard lastError;
    static ModuleTraceHolder holder;
    g_moduleTrace.store(&holder.Get(), std::memory_order_release);
    return holder.Get();
}

} // namespace VyrBase::Detail
