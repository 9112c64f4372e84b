#include "tools/dumpcfg/apply/Dll.h"

#include <windows.h>

#include <string>

namespace dumpcfg {
namespace {

// FARPROC is a placeholder type; going through void (*)() says so.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

} // namespace

const DumpConfigApi& LoadDumpConfigApi() {
    // Initialised once, on the first call. A failed load is kept as well, so later calls return
    // the same error without another try.
    static const DumpConfigApi api = [] {
        DumpConfigApi result;
        // The full path, never a search: a DLL planted in the current
        // folder or on PATH must not be the one that gets loaded.
        wchar_t exe[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
        // A return of MAX_PATH means the path was cut short to fit the buffer, so it can't be
        // used.
        if (length == 0 || length == MAX_PATH) {
            result.loadError = ERROR_BAD_PATHNAME;
            return result;
        }
        std::wstring path(exe, length);
        // Keeps the last separator: C:\tools\dumpcfg.exe is cut to 9 characters, C:\tools\, ready
        // for the DLL's name.
        path.resize(path.find_last_of(L"\\/") + 1);
        path += L"VyrDumpConfigApi.dll";
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr) {
            result.loadError = GetLastError();
            return result;
        }
        result.setMemory = Export<VyrDumps::MemorySetFn>(module, "VyrDumps::Memory::Config::Set");
        result.setUserApps = Export<VyrDumps::UserAppsSetFn>(module, "VyrDumps::UserApps::Config::Set");
        result.setDumpFile = Export<VyrDumps::DumpFileSetFn>(module, "VyrDumps::Memory::DumpFileConfig::Set");
        result.setApp = Export<VyrDumps::AppSetFn>(module, "VyrDumps::UserApps::AppConfig::Set");
        result.removeApp = Export<VyrDumps::AppRemoveFn>(module, "VyrDumps::UserApps::AppConfig::Remove");
        result.stopDumps = Export<VyrDumps::DumpsStopFn>(module, "VyrDumps::UserApps::Dumps::Stop");
        if (result.setMemory == nullptr || result.setUserApps == nullptr || result.setDumpFile == nullptr ||
            result.setApp == nullptr || result.removeApp == nullptr || result.stopDumps == nullptr)
            result.loadError = ERROR_PROC_NOT_FOUND;
        return result;
    }();
    return api;
}

} // namespace dumpcfg
