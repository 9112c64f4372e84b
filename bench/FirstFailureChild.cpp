// A fresh process for the first-failure benchmarks: loads the DLL beside it,
// times its first failing call (with "open": the process's first open of
// the trace key instead), then later failing calls each with one failed open
// of the trace key, then later failing calls alone. Prints: first
// later laterCall key-present code (seconds).
#include "bench/Harness.h"
#include "bench/Keys.h"
#include "VyrDumpConfigApi.h"

#include "base/win/Handles.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The open's result: ERROR_SUCCESS when the trace key is there.
unsigned long OpenTraceKey() {
    VyrWin::RegKey key;
    return static_cast<unsigned long>(RegOpenKeyExW(HKEY_LOCAL_MACHINE, bench::kTraceKey, 0, KEY_QUERY_VALUE, key.Out()));
}

} // namespace

int main(int argc, char** argv) {
    const bool openFirst = argc > 1 && std::strcmp(argv[1], "open") == 0;
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    path.resize(path.find_last_of(L'\\') + 1);
    path += L"VyrDumpConfigApi.dll";

    HMODULE dll = LoadLibraryW(path.c_str());
    using MemorySet = unsigned long (*)(const VyrDumps::Memory::Config&);
    const auto set = reinterpret_cast<MemorySet>(
        reinterpret_cast<void*>(GetProcAddress(dll, "VyrDumps::Memory::Config::Set")));
    if (set == nullptr) return 2;
    VyrDumps::Memory::Config invalid{};
    invalid.DumpFile = L"";
    invalid.MiniDumps.Dir = L"D:\\mini";

    double start = bench::Now();
    const unsigned long code = openFirst ? OpenTraceKey() : set(invalid);
    const double first = bench::Now() - start;

    const int later = 200;
    bool keyPresent = false;
    start = bench::Now();
    for (int i = 0; i < later; ++i) {
        set(invalid);
        keyPresent = keyPresent || OpenTraceKey() == ERROR_SUCCESS;
    }
    const double each = (bench::Now() - start) / later;
    start = bench::Now();
    for (int i = 0; i < later; ++i) set(invalid);
    const double eachCall = (bench::Now() - start) / later;
    std::printf("%.9f %.9f %.9f %d %lu\n", first, each, eachCall, keyPresent ? 1 : 0, code);
    FreeLibrary(dll);
    return 0;
}
