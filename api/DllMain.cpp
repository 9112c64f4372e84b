#include "ModuleTrace.h"

#include <windows.h>

// The module has no per-thread state; thread notifications would only cost.
// A non-null reserved argument at detach means that the process is ending.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) VyrBase::NoteProcessEnding();
    return TRUE;
}
