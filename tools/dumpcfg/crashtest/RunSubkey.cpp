#include "tools/dumpcfg/crashtest/RunSubkey.h"

#include "tools/dumpcfg/apply/Dll.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <windows.h>

namespace dumpcfg {

Failure RunSubkey::Set(const std::wstring& folder, unsigned long count, const DumpKind& kind) {
    const DumpConfigApi& api = LoadDumpConfigApi();
    if (api.loadError != 0) return Win32Failure(L"cannot load VyrDumpConfigApi.dll beside dumpcfg.exe", api.loadError);
    VyrDumps::UserApps::AppConfig config{};
    config.Size = sizeof config;
    config.ExeName = name_.c_str();
    config.DumpFolder = folder.c_str();
    config.DumpCount = count;
    config.DumpType = kind.dumpType;
    config.CustomDumpFlags = kind.dumpType == 0 ? kind.customFlags : 0;
    set_ = true;   // even a failed call may have created it
    if (const unsigned long code = api.setApp(config))
        return Win32Failure(L"VyrDumps::UserApps::AppConfig::Set for " + name_, code);
    return {};
}

unsigned long RunSubkey::Remove() {
    if (!set_) return 0;
    set_ = false;
    const DumpConfigApi& api = LoadDumpConfigApi();
    const unsigned long code = api.removeApp != nullptr ? api.removeApp(name_.c_str()) : api.loadError;
    if (code != 0 && code != ERROR_FILE_NOT_FOUND) return code;
    const KeySnapshot after = TakeSnapshot(HKEY_LOCAL_MACHINE, AppPath(name_));
    return after.exists ? ERROR_CAN_NOT_COMPLETE : after.error;
}

} // namespace dumpcfg
