#pragma once

// What the benchmarks set up: registry keys, trace settings, the trace
// engine of the archive, the DLL as its callers load it, and the files of the
// work folder.
#include "bench/Benchmark.h"
#include "base/trace/CTraceImpl.h"
#include "bench/Keys.h"
#include "VyrDumpConfigApi.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

void SetDword(const wchar_t* key, const wchar_t* name, DWORD value);
void SetString(const wchar_t* key, const wchar_t* name, const std::wstring& value);

// The trace settings: every level, the given parameters, log files in the work folder.
void WriteTraceKey(const Context& context, DWORD params);
void DeleteTraceKey();

// An engine configured through the registry, as the module trace would be;
// its log file is <fileName>.log in the work folder.
std::unique_ptr<VyrBase::CTraceImpl> Engine(const Context& context, DWORD params, const wchar_t* fileName);
void TraceW(VyrBase::CTraceImpl& engine, uint32_t level, const wchar_t* format, ...);

const VyrDumps::Memory::Config& MemoryConfig();
// A call the setter refuses before it opens a key: its one record is the
// module trace's.
const VyrDumps::Memory::Config& FailingConfig();
extern const char kFailingRecord[];
extern const VyrDumps::UserApps::Config kUserApps;

// The DLL as its callers reach it: loaded, its exports found by name. The
// module trace is built by the first failure after the load, with the trace
// settings of that moment; unloading it ends that trace.
class Dll {
public:
    using MemorySet = unsigned long (*)(const VyrDumps::Memory::Config&);
    using UserAppsSet = unsigned long (*)(const VyrDumps::UserApps::Config&);

    // params 0: no trace key at the first failure, the trace off.
    explicit Dll(const Context& context, DWORD params = 0);
    ~Dll();
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    MemorySet MemorySetCall = nullptr;
    UserAppsSet UserAppsSetCall = nullptr;

private:
    std::wstring path_;
    HMODULE module_ = nullptr;
};

void EmptyFile(const std::wstring& path);
std::string ReadWhole(const std::wstring& path);
bool Exists(const std::wstring& path);

} // namespace bench
