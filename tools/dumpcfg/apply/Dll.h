#pragma once

#include "VyrDumpConfigApi.h"

namespace dumpcfg {

// The DLL beside this executable, bound through its plain export names.
struct DumpConfigApi {
    VyrDumps::MemorySetFn setMemory = nullptr;
    VyrDumps::UserAppsSetFn setUserApps = nullptr;
    VyrDumps::DumpFileSetFn setDumpFile = nullptr;
    VyrDumps::AppSetFn setApp = nullptr;
    VyrDumps::AppRemoveFn removeApp = nullptr;
    VyrDumps::DumpsStopFn stopDumps = nullptr;
    unsigned long loadError = 0;   // nonzero when the DLL or an export is missing
};

const DumpConfigApi& LoadDumpConfigApi();

} // namespace dumpcfg
