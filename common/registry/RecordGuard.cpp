#include "RecordGuard.h"

#include "ModuleTrace.h"

#include <stdexcept>

namespace Registry {

void RefuseRecordWithoutKey() {
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Not any registry key has been opened",
                            L"Registry::Record::Record");
    // Raised as the module's error object once that type exists.
    throw std::logic_error("Registry::Record::Record: no registry key has been opened");
}

} // namespace Registry
