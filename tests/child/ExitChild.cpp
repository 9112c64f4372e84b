// How the DLL's module trace goes when the DLL goes: unloaded by FreeLibrary,
// or with the process ending, when the loader lock is held and other threads
// are gone.
//
//   exit_child.exe ROOT free-library|exit-process
//
// HKLM is redirected to HKCU\ROOT, where the caller wrote trace settings with
// console output. The child detaches from any console, so that the engine
// allocates one of its own, loads the DLL by full path, makes it trace a
// failure, and reports each FreeConsole the DLL calls on its standard output.
#include "tests/support/ImportPatch.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

HANDLE g_report = nullptr;
decltype(&FreeConsole) g_realFreeConsole = nullptr;

void Report(const char* text) {
    DWORD written = 0;
    WriteFile(g_report, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

BOOL WINAPI ReportingFreeConsole() {
    Report("FreeConsole\n");
    return g_realFreeConsole();
}

bool Redirect(const wchar_t* root) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, root, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return false;
    return RegOverridePredefKey(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 3 || !Redirect(argv[1])) return 3;
    const bool exitProcess = std::wcscmp(argv[2], L"exit-process") == 0;
    // The engine's console replaces the standard handles.
    g_report = GetStdHandle(STD_OUTPUT_HANDLE);
    FreeConsole();

    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, length);
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"VyrDumpConfigApi.dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    if (module == nullptr) return 4;
    using MemorySet = unsigned long (*)(const void*);
    auto set = reinterpret_cast<MemorySet>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "VyrDumps::Memory::Config::Set")));
    if (set == nullptr) return 5;

    // Never restored: in one case the module is gone by the end.
    auto* patch = new vyrtest::ImportPatch(module, "kernel32.dll", "FreeConsole",
                                           reinterpret_cast<const void*>(&ReportingFreeConsole));
    if (!patch->Installed()) return 6;
    g_realFreeConsole = patch->Original<decltype(&FreeConsole)>();

    // An all-zero record: DumpFile is null, a failure the trace reports.
    const unsigned char record[32] = {};
    if (set(record) != ERROR_INVALID_PARAMETER) return 7;
    Report("traced\n");
    if (exitProcess) ExitProcess(0);
    FreeLibrary(module);
    Report("unloaded\n");
    return 0;
}
