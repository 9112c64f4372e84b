#include "base/trace/ModuleTrace.h"

#include <windows.h>

// The module has no per-thread state; thread notifications would only cost.
// A non-null reserved argument at detach means that the process is ending.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // The static MinGW runtime gives the image a TLS directory (its thread-exit
        // cleanup), for which the call fails with 126; the loader's caller keeps
        // its own last error.
        const DWORD callersError = GetLastError();
        DisableThreadLibraryCalls(instance);
        SetLastError(callersError);
    }
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) VyrBase::NoteProcessEnding();
    return TRUE;
}
