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

// Settings of one module's trace. Records read the numbers on any thread
// while a reload may exchange them, hence atomics read with relaxed order.
struct TraceSettings {
    std::wstring ModuleName;
    std::wstring FilePath;
    std::atomic<uint32_t> EnableMask{0};
    std::atomic<uint32_t> ParamsMask{0};
    std::atomic<int32_t> ContextMask{0};
    std::atomic<uint32_t> CommonFileFlag{0};
};
