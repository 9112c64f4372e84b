#include "ModuleTrace.h"

#include "CVyrTrace.h"

#include <new>
#include <type_traits>

namespace {

// Keeps the facade in place past exit-time destruction: a late trace call
// then finds it silent instead of a destroyed object.
class ModuleTraceHolder {
public:
    ModuleTraceHolder() noexcept : trace_(new (&storage_) VyrBase::CVyrTrace(L"VyrDumpConfigApi")) {}
    ~ModuleTraceHolder() { trace_->ReleaseEngine(); }

    ModuleTraceHolder(const ModuleTraceHolder&) = delete;
    ModuleTraceHolder& operator=(const ModuleTraceHolder&) = delete;

    VyrBase::CVyrTrace& Get() noexcept { return *trace_; }

private:
    std::aligned_storage_t<sizeof(VyrBase::CVyrTrace), alignof(VyrBase::CVyrTrace)> storage_;
    VyrBase::CVyrTrace* trace_;
};

} // namespace

VyrBase::ITrace& GetModuleTrace() {
    static ModuleTraceHolder holder;
    return holder.Get();
}
