// A program built for the MSVC ABI without any C runtime (these machines have
// none): its entry point calls both operations through the import library in
// lib/msvc and returns the first failure as the exit code, 0 when both wrote.
// With VYR_LINK_BY_PRAGMA the import library comes from the pragma alone.
#include <VyrDumpConfigApi.h>

#if defined(VYR_LINK_BY_PRAGMA)
#pragma comment(lib, "VyrDumpConfigApi.lib")
#endif

extern "C" unsigned long VyrConsumerEntry() {
    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"D:\\msvc-consumer\\MEMORY.DMP";
    memory.MiniDumps.Dir = L"D:\\msvc-consumer\\Minidump";
    memory.CrashDumpEnabled = 2;
    memory.AutoReboot = true;
    memory.MinidumpsCount = 3;
    const unsigned long memoryResult = VyrDumps::Memory::Config::Set(memory);
    if (memoryResult != 0) return memoryResult;

    // The record reaches the DLL as laid out: an empty path is refused.
    VyrDumps::Memory::Config empty = memory;
    empty.DumpFile = L"";
    if (VyrDumps::Memory::Config::Set(empty) != 87) return 1;

    const VyrDumps::UserApps::Config userApps{L"D:\\msvc-consumer\\dumps", 4, 2};
    return VyrDumps::UserApps::Config::Set(userApps);
}
