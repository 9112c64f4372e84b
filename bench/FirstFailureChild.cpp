// A fresh process for the first-failure benchmark: loads the DLL beside it,
// times its first failing call (with "open": the process's first open of
// the trace key instead), then later failing calls each with one failed open
// of the trace key. Prints: first later key-present code (seconds).
#include "Harness.h"
#include "VyrDumpConfigApi.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const bool openFirst = argc > 1 && std::strcmp(argv[1], "open") == 0;
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    path = path.substr(0, path.find_last_of(L'\\') + 1) + L"VyrDumpConfigApi.dll";

    HMODULE dll = LoadLibraryW(path.c_str());
    using MemorySet = unsigned long (*)(const VyrDumps::Memory::Config&);
    const auto set = reinterpret_cast<MemorySet>(
        reinterpret_cast<void*>(GetProcAddress(dll, "VyrDumps::Memory::Config::Set")));
    if (set == nullptr) return 2;
    VyrDumps::Memory::Config invalid{};
    invalid.DumpFile = L"";
    invalid.MiniDumps.Dir = L"D:\\mini";
    const wchar_t traceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";

    double start = bench::Now();
    unsigned long code = 0;
    if (openFirst) {
        HKEY key = nullptr;
        code = static_cast<unsigned long>(RegOpenKeyExW(HKEY_LOCAL_MACHINE, traceKey, 0, KEY_QUERY_VALUE, &key));
        if (code == ERROR_SUCCESS) RegCloseKey(key);
    } else {
        code = set(invalid);
    }
    const double first = bench::Now() - start;

    const int later = 200;
    bool keyPresent = false;
    start = bench::Now();
    for (int i = 0; i < later; ++i) {
        set(invalid);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, traceKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            keyPresent = true;
            RegCloseKey(key);
        }
    }
    const double each = (bench::Now() - start) / later;
    std::printf("%.9f %.9f %d %lu\n", first, each, keyPresent ? 1 : 0, code);
    FreeLibrary(dll);
    return 0;
}
