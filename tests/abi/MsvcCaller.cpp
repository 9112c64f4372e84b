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

// The later operations, each once: one application's settings, its removal,
// stopping local dumps, and the kernel dump's file.
extern "C" __declspec(dllexport) unsigned long CallLater(const wchar_t* exeName, const wchar_t* dedicatedFile) {
    VyrDumps::UserApps::AppConfig app;
    app.Size = sizeof app;
    app.ExeName = exeName;
    app.DumpFolder = L"D:\\msvc-app";
    app.DumpCount = 3;
    app.DumpType = 0;
    app.CustomDumpFlags = 0x1826;
    unsigned long result = VyrDumps::UserApps::AppConfig::Set(app);
    if (result != 0) return result;
    VyrDumps::Memory::DumpFileConfig dumpFile;
    dumpFile.Size = sizeof dumpFile;
    dumpFile.DedicatedDumpFile = dedicatedFile;
    dumpFile.DumpFileSize = 2048;
    dumpFile.IgnorePagefileSize = 1;
    dumpFile.FilterPages = 0;
    result = VyrDumps::Memory::DumpFileConfig::Set(dumpFile);
    if (result != 0) return result;
    // Removing twice: the second finds nothing (2).
    result = VyrDumps::UserApps::AppConfig::Remove(exeName);
    if (result != 0) return result;
    if (VyrDumps::UserApps::AppConfig::Remove(exeName) != 2) return 0xFFFFFFFF;
    return VyrDumps::UserApps::Dumps::Stop();
}
