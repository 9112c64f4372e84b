// Sets both crash dump configurations through VyrDumpConfigApi.
#include <VyrDumpConfigApi.h>

#include <cstdio>

int main() {
    // The braces keep the fields not assigned below, AlwaysKeepMemoryDump and SendAlert among
    // them, from being indeterminate.
    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"%SystemRoot%\\MEMORY.DMP";
    memory.MiniDumps.Dir = L"%SystemRoot%\\Minidump";
    memory.CrashDumpEnabled = 7;
    memory.AutoReboot = true;
    memory.LogEvent = true;
    memory.Overwrite = true;
    memory.MinidumpsCount = 5;
    const unsigned long memoryResult = VyrDumps::Memory::Config::Set(memory);

    const VyrDumps::UserApps::Config userApps{L"%LOCALAPPDATA%\\CrashDumps", 10, 1};
    // Called even when the first operation failed, so that both results are printed.
    const unsigned long userAppsResult = VyrDumps::UserApps::Config::Set(userApps);

    std::printf("VyrDumps::Memory::Config::Set: %lu\nVyrDumps::UserApps::Config::Set: %lu\n", memoryResult,
                userAppsResult);
    // The first failure becomes the exit code: results 5 and 87 give 5, 0 and 87 give 87.
    return memoryResult != 0 ? static_cast<int>(memoryResult) : static_cast<int>(userAppsResult);
}
