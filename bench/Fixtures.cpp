/*
 * Prepares the state the benchmarks run on and clears it away again: registry trace settings,
 * configured engines, the loaded DLL and the log files. Trace settings reach an engine or the DLL
 * only through the registry, so Engine and Dll write the key, trigger the construction that reads
 * it, and delete it at once. That order must hold, and because all of them share one key, two such
 * setups must not overlap. The sample configurations are built once and shared by reference.
 */
#include "bench/Fixtures.h"

#include "base/win/Handles.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace bench {

// Belongs to FailingConfig, whose empty DumpFile is what the setter refuses.
const char kFailingRecord[] = "[VyrDumps::Memory::Config::Set] Config.DumpFile: NULL or EMPTY";
const VyrDumps::UserApps::Config kUserApps{L"%LOCALAPPDATA%\\CrashDumps", 0, 1};

namespace {

// A key of the bench's HKEY_LOCAL_MACHINE, made when missing, open for writing values.
LSTATUS CreateKey(const wchar_t* key, VyrWin::RegKey& handle) {
    return RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.Out(), nullptr);
}

} // namespace

void SetDword(const wchar_t* key, const wchar_t* name, DWORD value) {
    VyrWin::RegKey handle;
    if (CreateKey(key, handle) != ERROR_SUCCESS) return;
    RegSetValueExW(handle.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void SetString(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    VyrWin::RegKey handle;
    if (CreateKey(key, handle) != ERROR_SUCCESS) return;
    // A REG_SZ size is in bytes and includes the terminator: a two-character value is stored as (2
    // + 1) * 2 = 6 bytes.
    RegSetValueExW(handle.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void WriteTraceKey(const Context& context, DWORD params) {
    SetDword(kTraceKey, L"EnableMask", 0xFF);
    SetDword(kTraceKey, L"ParamsMask", params);
    SetString(kTraceKey, L"TracePath", context.work);
}

void DeleteTraceKey() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kTraceKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTraceKey);
}

// The settings have to be in place before the constructor runs. Deleting them afterwards keeps
// them from configuring a trace that is built later, such as that of a Dll made with params 0.
std::unique_ptr<VyrBase::CTraceImpl> Engine(const Context& context, DWORD params, const wchar_t* fileName) {
    WriteTraceKey(context, params);
    auto engine = std::make_unique<VyrBase::CTraceImpl>(fileName);
    DeleteTraceKey();
    return engine;
}

void TraceW(VyrBase::CTraceImpl& engine, uint32_t level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    engine.TraceVW(level, format, args);
    va_end(args);
}

// Built on the first call and reused, so a timed loop that calls this does not pay for filling the
// structure each time.
const VyrDumps::Memory::Config& MemoryConfig() {
    static const VyrDumps::Memory::Config config = [] {
        VyrDumps::Memory::Config c{};
        c.DumpFile = L"%SystemRoot%\\MEMORY.DMP";
        c.CrashDumpEnabled = 7;
        c.AutoReboot = c.LogEvent = c.Overwrite = true;
        c.MinidumpsCount = 5;
        c.MiniDumps.Dir = L"%SystemRoot%\\Minidump";
        return c;
    }();
    return config;
}

// Differs from MemoryConfig in DumpFile alone, so the empty name is the one reason for the
// refusal.
const VyrDumps::Memory::Config& FailingConfig() {
    static const VyrDumps::Memory::Config config = [] {
        VyrDumps::Memory::Config c = MemoryConfig();
        c.DumpFile = L"";
        return c;
    }();
    return config;
}

Dll::Dll(const Context& context, DWORD params) : path_(context.bin + L"\\VyrDumpConfigApi.dll") {
    module_ = LoadLibraryW(path_.c_str());
    MemorySetCall = reinterpret_cast<MemorySet>(
        reinterpret_cast<void*>(GetProcAddress(module_, "VyrDumps::Memory::Config::Set")));
    UserAppsSetCall = reinterpret_cast<UserAppsSet>(
        reinterpret_cast<void*>(GetProcAddress(module_, "VyrDumps::UserApps::Config::Set")));
    // Ending the process here means that a constructed Dll has both pointers set, so users need
    // not check them.
    if (MemorySetCall == nullptr || UserAppsSetCall == nullptr) {
        std::fprintf(stderr, "cannot load %ls\n", path_.c_str());
        std::exit(1);
    }
    if (params != 0) WriteTraceKey(context, params);
    // Called for its side effect: this first failure builds the module trace, fixing its settings
    // while the key exists. It also keeps that one-time cost out of later measurements.
    MemorySetCall(FailingConfig());
    if (params != 0) DeleteTraceKey();
}

Dll::~Dll() {
    FreeLibrary(module_);
    // A module that stays loaded would keep its trace, and the next Dll would run with the old
    // settings instead of its own.
    if (GetModuleHandleW(path_.c_str()) != nullptr) std::fprintf(stderr, "the DLL stayed loaded\n");
}

// TRUNCATE_EXISTING never creates a file, so emptying a log that has not been written yet does
// nothing.
void EmptyFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

std::string ReadWhole(const std::wstring& path) {
    const VyrWin::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return {};
    // The size is taken once, up front, and the string is then cut to what was really read. A
    // failed read leaves got at 0 and yields an empty string, the same result as a file that
    // cannot be opened.
    std::string bytes(GetFileSize(file.Get(), nullptr), '\0');
    DWORD got = 0;
    ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(got);
    return bytes;
}

// True for a folder as well as for a file.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace bench
