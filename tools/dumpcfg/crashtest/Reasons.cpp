#include "tools/dumpcfg/crashtest/Reasons.h"

#include "base/win/Handles.h"
#include "tools/dumpcfg/util/RawValue.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <windows.h>

namespace dumpcfg {
namespace {

const wchar_t kAeDebugKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
// This path and the policy one are both read by Disabled and quoted in the reason texts, so what
// the user is told to look at is what was tested.
const wchar_t kWerKey[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting";
const wchar_t kWerPolicyKey[] = L"SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Error Reporting";

// A missing value, or one AsNumber cannot turn into a number, counts as not disabled. Any non-zero
// number disables, not just 1.
bool Disabled(const wchar_t* path) {
    const KeySnapshot key = TakeSnapshot(HKEY_LOCAL_MACHINE, path);
    const auto value = key.Get(L"Disabled");
    const auto number = value ? AsNumber(*value) : std::nullopt;
    return number && *number != 0;
}

// Returns the debugger command only when Auto is on and Debugger holds text; otherwise an empty
// string, which NoDumpReasons takes as no automatic debugger.
std::wstring AutoDebugger() {
    const KeySnapshot key = TakeSnapshot(HKEY_LOCAL_MACHINE, kAeDebugKey);
    const auto autoValue = key.Get(L"Auto");
    bool on = false;
    if (autoValue) {
        // Auto is accepted as a number or as the text "1"; the text is tried only when no number
        // can be had.
        if (const auto number = AsNumber(*autoValue)) on = *number == 1;
        else if (const auto text = AsText(*autoValue)) on = *text == L"1";
    }
    const auto debugger = key.Get(L"Debugger");
    const auto text = debugger ? AsText(*debugger) : std::nullopt;
    return on && text ? *text : std::wstring();
}

Circumstances::Service ReportingService() {
    const VyrWin::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager.Valid()) return Circumstances::Service::Unknown;
    const VyrWin::ServiceHandle service(
        OpenServiceW(manager.Get(), L"WerSvc", SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
    if (!service.Valid())
        return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? Circumstances::Service::Missing
                                                              : Circumstances::Service::Unknown;
    DWORD needed = 0;
    QueryServiceConfigW(service.Get(), nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (needed != 0 && QueryServiceConfigW(service.Get(), config, needed, &needed) &&
        config->dwStartType == SERVICE_DISABLED)
        return Circumstances::Service::Disabled;
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service.Get(), &status)) return Circumstances::Service::Unknown;
    return status.dwCurrentState == SERVICE_RUNNING ? Circumstances::Service::Running : Circumstances::Service::Stopped;
}

// Whether this account, the one the canary crashed as, can create a file there.
unsigned long WriteError(const std::wstring& folder) {
    const std::wstring probe = folder + L"\\dumpcfg-write-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    const VyrWin::FileHandle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file.Valid()) return GetLastError();
    return 0;
}

std::wstring ForImage(const Circumstances& c) { return c.image.empty() ? L"the global settings" : c.image; }

// Why the service that writes local dumps did not, when it is why.
void AddServiceReason(Circumstances::Service service, std::vector<Reason>& reasons) {
    switch (service) {
    case Circumstances::Service::Missing:
        reasons.push_back({"serviceMissing", L"the service Windows Error Reporting (WerSvc) is not installed",
                           L"local dumps need it: install or repair Windows Error Reporting (without it only a crash handler "
                           L"registered under AeDebug writes a dump)"});
        break;
    case Circumstances::Service::Disabled:
        reasons.push_back({"serviceDisabled", L"the service Windows Error Reporting (WerSvc) is disabled",
                           L"set its start type to manual: sc config WerSvc start= demand"});
        break;
    case Circumstances::Service::Stopped:
        reasons.push_back({"serviceStopped", L"the service Windows Error Reporting (WerSvc) is not running",
                           L"it starts on demand; if it cannot, see the System event log for why"});
        break;
    default: break;
    }
}

} // namespace

std::vector<Reason> NoDumpReasons(const Circumstances& c) {
    std::vector<Reason> reasons;
    if (!c.localDumpsExists)
        reasons.push_back({"localDumpsAbsent", L"LocalDumps does not exist: Windows Error Reporting keeps no local dumps",
                           L"create it with its settings: dumpcfg user-apps --dump-folder PATH, or dumpcfg app NAME.exe"});
    if (c.werDisabled)
        reasons.push_back({"werDisabled", L"Windows Error Reporting is disabled (Disabled under HKLM\\" +
                                              std::wstring(kWerKey) + L")",
                           L"set Disabled to 0 or delete it"});
    if (c.werDisabledByPolicy)
        reasons.push_back({"werDisabledByPolicy", L"Windows Error Reporting is disabled by policy (Disabled under HKLM\\" +
                                                      std::wstring(kWerPolicyKey) + L")",
                           L"change the policy \"Disable Windows Error Reporting\""});
    AddServiceReason(c.service, reasons);
    if (!c.autoDebugger.empty())
        reasons.push_back({"autoDebugger", L"a debugger is registered to run automatically on a crash (AeDebug Auto 1): " +
                                               c.autoDebugger,
                           L"set AeDebug Auto to 0 or remove its Debugger, so that crashes reach Windows Error Reporting"});
    if (!c.folderExists)
        reasons.push_back({"folderMissing", L"the DumpFolder " + c.folder + L" does not exist",
                           L"create it, or give a folder that exists"});
    else if (c.folderWriteError != 0)
        reasons.push_back({"folderNotWritable", L"this account cannot create a file in the DumpFolder " + c.folder +
                                                    L" (error " + std::to_wstring(c.folderWriteError) + L")",
                           L"let the accounts whose programs crash write there, or give another folder"});
    if (c.dumpCount && *c.dumpCount == 0)
        reasons.push_back({"dumpCountZero", L"DumpCount is 0 for " + ForImage(c) + L": no dump is kept",
                           L"give a count: dumpcfg " +
                               (c.image.empty() ? std::wstring(L"user-apps") : L"app " + c.image) + L" --dump-count 10"});
    if (c.canaryStillRunning)
        reasons.push_back({"stillInCrashHandling", L"the canary was still in crash handling at the timeout (ended by the tool)",
                           L"a debugger or dialog may be waiting for it; give a longer --timeout, or see AeDebug"});
    return reasons;
}

// folder is used as given, so it must already be expanded. The count, the LocalDumps flag and the
// image are passed through unchanged for NoDumpReasons to word its texts.
Circumstances GatherCircumstances(const std::wstring& folder, std::optional<unsigned long> dumpCount,
                                  bool localDumpsExists, const std::wstring& image) {
    Circumstances c;
    c.localDumpsExists = localDumpsExists;
    c.werDisabled = Disabled(kWerKey);
    c.werDisabledByPolicy = Disabled(kWerPolicyKey);
    c.service = ReportingService();
    c.autoDebugger = AutoDebugger();
    c.folder = folder;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would also pass for a
    // missing path. A plain file at that path counts as a missing folder.
    c.folderExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Really creates a file for a moment, as the account running the tool.
    if (c.folderExists) c.folderWriteError = WriteError(folder);
    c.dumpCount = dumpCount;
    c.image = image;
    return c;
}

} // namespace dumpcfg
