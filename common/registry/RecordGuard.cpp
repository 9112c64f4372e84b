#include "common/registry/RecordGuard.h"

#include "base/error/CVyrError.h"
#include "base/trace/ModuleTrace.h"

#include <windows.h>

namespace Registry {

void RefuseRecordWithoutKey() {
    // Traced first, so the misuse shows even when building the error fails.
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Not any registry key has been opened",
                            L"Registry::Record::Record");
    VyrBase::ThrowError(VyrBase::ErrorCode(ERROR_BADKEY), L"common\\registry", 225, L"Registry::Record::Record");
}

} // namespace Registry
