// Compiled for the MSVC ABI and linked with lld-link against the MSVC
// import library: a caller that includes the header and calls both
// operations, as a component built with Visual C++ would.
#include "VyrDumpConfigApi.h"

extern "C" __declspec(dllexport) unsigned long CallBoth(const wchar_t* dumpFile, const wchar_t* folder) {
    VyrDumps::Memory::Config memory;
    memory.DumpFile = dumpFile;
    memory.CrashDumpEnabled = 3;
    memory.AlwaysKeepMemoryDump = false;
    memory.AutoReboot = true;
    memory.LogEvent = false;
    memory.Overwrite = true;
    memory.SendAlert = false;
    memory.MinidumpsCount = 4;
    memory.MiniDumps.Dir = L"D:\\msvc-mini";
    VyrDumps::UserApps::Config userApps;
    userApps.DumpFolder = folder;
    userApps.DumpCount = 6;
    userApps.DumpType = 2;
    const unsigned long memoryResult = VyrDumps::Memory::Config::Set(memory);
    return memoryResult != 0 ? memoryResult : VyrDumps::UserApps::Config::Set(userApps);
}
