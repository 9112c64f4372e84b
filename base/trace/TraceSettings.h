#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Bits of ParamsMask: the low byte selects outputs, the rest header fields.
namespace TraceParam {
constexpr uint32_t File = 0x0001;
constexpr uint32_t Debugger = 0x0008;
constexpr uint32_t Console = 0x0010;
constexpr uint32_t KeepFile = 0x0100;
constexpr uint32_t Msec = 0x0400;
constexpr uint32_t ProcessThread = 0x0800;
constexpr uint32_t Time = 0x1000;
constexpr uint32_t Date = 0x2000;
constexpr uint32_t SessionId = 0x4000;
constexpr uint32_t ModuleName = 0x8000;
constexpr uint32_t Outputs = 0x00FF;
} // namespace TraceParam

// Machine-wide trace settings under HKLM, shared by the product's modules.
constexpr wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";

// Settings of one module's trace. Records read the numbers on any thread
// while a reload may exchange them, hence atomics read with relaxed order.
struct TraceSettings {
    std::wstring ModuleName;
    std::wstring FilePath;
    std::atomic<uint32_t> EnableMask{0};
    std::atomic<uint32_t> ParamsMask{0};
    std::atomic<int32_t> ContextMask{0};
    std::atomic<uint32_t> CommonFileFlag{0};

    // Reads the trace key and the module's subkey. False, with nothing
    // changed, when the trace key cannot be opened.
    bool Read();

    uint32_t Params() const noexcept { return ParamsMask.load(std::memory_order_relaxed); }
    bool Common() const noexcept { return CommonFileFlag.load(std::memory_order_relaxed) != 0; }
};

// Folder of the log files when TracePath is missing or not below a local
// drive's root: the first of Temp, Tmp and windir that is, else the system's
// Temp folder, else "C:\".
std::wstring GetDefaultTracePath();

// Appends ".log" (or "log" after a final dot) unless exactly three characters follow the last dot.
std::wstring ApplyLogExtension(std::wstring fileName);
