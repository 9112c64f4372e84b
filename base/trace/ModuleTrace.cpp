#include "base/trace/ModuleTrace.h"

#include "base/trace/CVyrTrace.h"
#include "base/trace/LastErrorGuard.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace {

std::atomic<bool> g_processEnding{false};

// Keeps the facade in place past exit-time destruction: a late trace call
// then finds it silent instead of a destroyed object.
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

namespace {

// The system's one-time initialisation rather than a function-local static:
// with MinGW's thread model the first guarded static starts the pthread
// emulation, some 0.1 ms of the first failure. Destruction is registered
// when the holder is built, as a local static's is, so it runs at unload
// before the statics built at load.
INIT_ONCE g_buildOnce = INIT_ONCE_STATIC_INIT;
std::aligned_storage_t<sizeof(ModuleTraceHolder), alignof(ModuleTraceHolder)> g_holderStorage;
ModuleTraceHolder* g_holder = nullptr;

void DestroyHolder() { g_holder->~ModuleTraceHolder(); }

BOOL CALLBACK BuildHolder(PINIT_ONCE, PVOID, PVOID*) {
    g_holder = new (&g_holderStorage) ModuleTraceHolder();
    static_cast<void>(std::atexit(DestroyHolder));
    return TRUE;
}

} // namespace

// The one-time initialisation and the engine's set-up must not change the
// last error that the first failure reports.
ITrace& BuildModuleTrace() {
    LastErrorGuard lastError;
    InitOnceExecuteOnce(&g_buildOnce, BuildHolder, nullptr, nullptr);
    g_moduleTrace.store(&g_holder->Get(), std::memory_order_release);
    return g_holder->Get();
}

} // namespace VyrBase::Detail
