// VyrDumpConfigApi: crash dump settings of Windows, written to the registry.
//
// Link with VyrDumpConfigApi.dll's import library (MinGW: lib/libVyrDumpConfigApi.dll.a,
// MSVC: lib/msvc/VyrDumpConfigApi.lib) and call the operations; each returns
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

// Records added later begin with their own size in bytes: set Size to
// sizeof the record as your header declares it. A size the DLL does not
// know is refused with 87, so fields can be added without new exports.

namespace Memory {

// Where the kernel writes its dump when the page file cannot hold it, and
// what it leaves out (CrashControl). Each field is optional: null, empty or
// 0 removes the value.
struct DumpFileConfig {
    unsigned long Size;                     // sizeof(DumpFileConfig)
    const wchar_t* DedicatedDumpFile;       // "DedicatedDumpFile", REG_SZ: a path
    unsigned long DumpFileSize;             // "DumpFileSize", REG_DWORD, MiB
    unsigned long IgnorePagefileSize;       // "IgnorePagefileSize", REG_DWORD, written unchanged
    unsigned long FilterPages;              // "FilterPages", REG_DWORD (with CrashDumpEnabled 1: active memory dump)

    // 0 on success, 87 for an unknown Size (nothing touched), otherwise the
    // code of the registry call that failed.
    VYRDUMPCONFIGAPI_API static unsigned long Set(const DumpFileConfig& config);
};

static_assert(sizeof(DumpFileConfig) == 32, "VyrDumps::Memory::DumpFileConfig layout");
static_assert(offsetof(DumpFileConfig, DedicatedDumpFile) == 8, "VyrDumps::Memory::DumpFileConfig layout");
static_assert(offsetof(DumpFileConfig, FilterPages) == 24, "VyrDumps::Memory::DumpFileConfig layout");

} // namespace Memory

namespace UserApps {

// Settings of one application: the subkey LocalDumps\<ExeName>, whose values
// stand over the global ones for that program.
struct AppConfig {
    unsigned long Size;                     // sizeof(AppConfig)
    const wchar_t* ExeName;                 // a file name an executable can have ("app.exe"): see Set
    const wchar_t* DumpFolder;              // "DumpFolder", REG_EXPAND_SZ; null leaves it alone
    unsigned long DumpCount;                // "DumpCount", REG_DWORD; 0 removes the value
    unsigned long DumpType;                 // "DumpType", REG_DWORD, written unchanged: 0 custom, 1 mini, 2 full
    unsigned long CustomDumpFlags;          // "CustomDumpFlags", REG_DWORD, MINIDUMP_TYPE flags for DumpType 0; 0 removes

    // 0 on success, otherwise the code of the registry call that failed.
    // 87, with nothing touched and the caller's last error kept, for an
    // unknown Size or an ExeName that no executable can have: empty, longer
    // than 255 characters, with a folder, a control character, one of
    // : * ? " < > |, a trailing dot or blank, or a device name such as CON,
    // NUL, COM1 or LPT1 (with any extension).
    VYRDUMPCONFIGAPI_API static unsigned long Set(const AppConfig& config);

    // Removes the application's subkey: 0 when removed, 2 when there was
    // none (nothing changed), 87 for a name as Set refuses it, 681
    // (ERROR_STOPPED_ON_SYMLINK) when the subkey or a key below it is a
    // registry link (nothing deleted; links are never followed).
    VYRDUMPCONFIGAPI_API static unsigned long Remove(const wchar_t* exeName);
};

static_assert(sizeof(AppConfig) == 40, "VyrDumps::UserApps::AppConfig layout");
static_assert(offsetof(AppConfig, ExeName) == 8, "VyrDumps::UserApps::AppConfig layout");
static_assert(offsetof(AppConfig, DumpFolder) == 16, "VyrDumps::UserApps::AppConfig layout");
static_assert(offsetof(AppConfig, CustomDumpFlags) == 32, "VyrDumps::UserApps::AppConfig layout");

// Windows Error Reporting keeps local dumps for every application while the
// LocalDumps key exists, with its defaults where values are absent.
struct Dumps {
    // Deletes the global values (DumpFolder, DumpCount, DumpType,
    // CustomDumpFlags), and the key itself when no application's subkey is
    // left under it. 0 also when there was nothing to stop.
    VYRDUMPCONFIGAPI_API static unsigned long Stop();
};

} // namespace UserApps

// Signatures of the plain-named exports, for callers that bind at run time:
// GetProcAddress(module, "VyrDumps::Memory::Config::Set").
using MemorySetFn = unsigned long (*)(const Memory::Config&);
using UserAppsSetFn = unsigned long (*)(const UserApps::Config&);
using DumpFileSetFn = unsigned long (*)(const Memory::DumpFileConfig&);
using AppSetFn = unsigned long (*)(const UserApps::AppConfig&);
using AppRemoveFn = unsigned long (*)(const wchar_t*);
using DumpsStopFn = unsigned long (*)();

} // namespace VyrDumps
