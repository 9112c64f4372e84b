// The load benchmark's yardstick: a DLL of the same toolchain that links the
// same static C++ runtime as ours (a mutex, one throw and catch) and does in
// DllMain what ours does.
#include <windows.h>

#include <mutex>
#include <stdexcept>

namespace {
std::mutex g_lock;
}

extern "C" __declspec(dllexport) int VyrBenchRuntime(int value) {
    const std::lock_guard<std::mutex> hold(g_lock);
    try {
        if (value != 0) throw std::runtime_error("yardstick");
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
