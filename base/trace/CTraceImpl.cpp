#include "base/trace/CTraceImpl.h"

#include "base/trace/LastErrorGuard.h"
#include "base/trace/LogFile.h"

#include <windows.h>

namespace VyrBase {

CTraceImpl::CTraceImpl(const wchar_t* moduleName) {
    Settings.ModuleName = moduleName != nullptr ? moduleName : L"";

    // The part is formatted once: the name never changes. A name longer than
    // the area allows is cut; characters the code page lacks become its default.
    char name[45];
    const int converted = WideCharToMultiByte(CP_ACP, 0, Settings.ModuleName.c_str(),
                                              static_cast<int>(Settings.ModuleName.size() < 45 ? Settings.ModuleName.size() : 45),
                                              name, sizeof name, nullptr, nullptr);
    size_t length = 0;
    modulePart_[length++] = '[';
    for (int i = 0; i < converted; ++i) modulePart_[length++] = name[i];
    modulePart_[length++] = ']';
    modulePart_[length++] = ' ';
    modulePartLength_ = length;

    LastErrorGuard lastError;
    if (Settings.Read()) ApplySettings();
}

CTraceImpl::~CTraceImpl() = default;

void CTraceImpl::ApplySettings() {
    const uint32_t params = Settings.Params();
    // Made only once records can be written: creating it costs milliseconds,
    // which a process whose trace is off should not pay on its first failure.
    if (!Locale && CTraceImpl::IsEnabled()) Locale.reset(_create_locale(LC_ALL, "Russian"));
    if ((params & TraceParam::File) != 0) PrepareLogFile(Settings);
    if ((params & TraceParam::Console) != 0) {
        Console.Open(Settings.ModuleName.c_str());
    } else {
        Console.Close();
    }
}

bool CTraceImpl::Reload() {
    LastErrorGuard lastError;
    if (!Settings.Read()) return false;
    ApplySettings();
    return true;
}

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

} // namespace VyrBase
