// VyrDumpConfigApi: crash dump settings of Windows, written to the registry.
//
// Link with VyrDumpConfigApi.dll's import library (MinGW: lib/libVyrDumpConfigApi.dll.a,
// MSVC: lib/msvc/VyrDumpConfigApi.lib) and call the two operations; each returns
// a Win32 error code, 0 on success. Needs C++11 or later, 64-bit Windows targets only.
#pragma once

#include <stddef.h>

#if !defined(_WIN64)
#error VyrDumpConfigApi is a 64-bit Windows library
#endif

#if defined(VYRDUMPCONFIGAPI_BUILD)
// The module definition file exports the entry points under their MSVC names.
#define VYRDUMPCONFIGAPI_API
#else
#define VYRDUMPCONFIGAPI_API __declspec(dllimport)
#endif

namespace VyrDumps {

namespace Memory {

// Settings of the dump that the kernel writes when the system stops
// (HKLM\System\CurrentControlSet\Control\CrashControl).
struct Config {
    struct MiniDumpsConfig {
        const wchar_t* Dir;                 // "MinidumpDir", REG_EXPAND_SZ; neither null nor empty
    };

    const wchar_t* DumpFile;                // "DumpFile", REG_EXPAND_SZ; neither null nor empty
    unsigned long CrashDumpEnabled;         // "CrashDumpEnabled", REG_DWORD, written unchanged
    bool AlwaysKeepMemoryDump;              // REG_DWORD 0 or 1
    bool AutoReboot;                        // REG_DWORD 0 or 1
    bool LogEvent;                          // REG_DWORD 0 or 1
    bool Overwrite;                         // REG_DWORD 0 or 1
    bool SendAlert;                         // REG_DWORD 0 or 1
    unsigned long MinidumpsCount;           // "MinidumpsCount", REG_DWORD; 0 removes the value
    MiniDumpsConfig MiniDumps;

    // 0 on success, 87 for a null or empty string (nothing touched),
    // otherwise the code of the registry call that failed.
    VYRDUMPCONFIGAPI_API static unsigned long Set(const Config& config);
};

static_assert(sizeof(Config) == 32, "VyrDumps::Memory::Config layout");
static_assert(offsetof(Config, DumpFile) == 0, "VyrDumps::Memory::Config layout");
static_assert(offsetof(Config, CrashDumpEnabled) == 8, "VyrDumps::Memory::Config layout");
static_assert(offsetof(Config, AlwaysKeepMemoryDump) == 12, "VyrDumps::Memory::Config layout");
static_assert(offsetof(Config, SendAlert) == 16, "VyrDumps::Memory::Config layout");
static_assert(offsetof(Config, MinidumpsCount) == 20, "VyrDumps::Memory::Config layout");
static_assert(offsetof(Config, MiniDumps) == 24, "VyrDumps::Memory::Config layout");

} // namespace Memory

namespace UserApps {

// Settings of the dumps that Windows Error Reporting keeps for crashing
// applications (HKLM\SOFTWARE\Microsoft\Windows\Windows Error Reporting\LocalDumps).
struct Config {
    const wchar_t* DumpFolder;              // "DumpFolder", REG_EXPAND_SZ; null leaves it alone
    unsigned long DumpCount;                // "DumpCount", REG_DWORD; 0 removes the value
    unsigned long DumpType;                 // "DumpType", REG_DWORD, written unchanged

    // 0 on success, otherwise the code of the registry call that failed.
    VYRDUMPCONFIGAPI_API static unsigned long Set(const Config& config);
};

static_assert(sizeof(Config) == 16, "VyrDumps::UserApps::Config layout");
static_assert(offsetof(Config, DumpFolder) == 0, "VyrDumps::UserApps::Config layout");
static_assert(offsetof(Config, DumpCount) == 8, "VyrDumps::UserApps::Config layout");
static_assert(offsetof(Config, DumpType) == 12, "VyrDumps::UserApps::Config layout");

} // namespace UserApps

// Signatures of the plain-named exports, for callers that bind at run time:
// GetProcAddress(module, "VyrDumps::Memory::Config::Set").
using MemorySetFn = unsigned long (*)(const Memory::Config&);
using UserAppsSetFn = unsigned long (*)(const UserApps::Config&);

} // namespace VyrDumps
