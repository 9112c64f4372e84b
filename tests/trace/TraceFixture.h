/*
 * Lets a test put trace settings in the machine's registry, build an engine over them and send it
 * variadic messages. The fixture deletes those settings before each test, and its engine helper
 * writes new ones before constructing the engine. The registry keys are machine-wide state, so
 * tests running at once would disturb each other.
 */
#pragma once

#include "base/trace/CTraceImpl.h"
#include "tests/support/Files.h"
#include "base/trace/ITrace.h"
#include "tests/support/Isolation.h"
#include "tests/support/RegistryHelpers.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>

namespace vyrtest {

constexpr wchar_t kTraceKeyPath[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
constexpr wchar_t kModuleKeyPath[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace\\VyrDumpConfigApi";

inline void WriteTrace(const ValueMap& traceKey, const ValueMap& moduleKey = {}) {
    for (const auto& [name, value] : traceKey) WriteValue(HKEY_LOCAL_MACHINE, kTraceKeyPath, name, value);
    // With the default empty map this loop writes nothing.
    for (const auto& [name, value] : moduleKey) WriteValue(HKEY_LOCAL_MACHINE, kModuleKeyPath, name, value);
}

// Each unit is cut to its low byte: ASCII survives, but U+0416 becomes 0x16.
inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

inline void TraceW(VyrBase::CTraceImpl& engine, uint32_t level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    engine.TraceVW(level, format, args);
    va_end(args);
}

inline void TraceA(VyrBase::CTraceImpl& engine, uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    engine.TraceV(level, format, args);
    va_end(args);
}

// Every test starts without trace settings and with an empty work folder.
class TraceTest : public ::testing::Test {
protected:
    // The module key lies below this one, so deleting the tree removes its values too.
    void SetUp() override { DeleteKeyTree(HKEY_LOCAL_MACHINE, kTraceKeyPath); }

    static std::wstring InWork(const std::wstring& name) { return WorkDirectory() + L"\\" + name; }

    // An engine whose records go to the log file in the work folder.
    static std::unique_ptr<VyrBase::CTraceImpl> FileEngine(DWORD params, DWORD enable = 0xFF) {
        WriteTrace({{L"EnableMask", RegValue::Dword(enable)},
                    {L"ParamsMask", RegValue::Dword(params)},
                    {L"TracePath", RegValue::String(WorkDirectory(), REG_SZ)}});
        return std::make_unique<VyrBase::CTraceImpl>(L"VyrDumpConfigApi");
    }

    // The file name repeats the module name FileEngine passes; change both together.
    static std::wstring LogPath() { return InWork(L"VyrDumpConfigApi.log"); }
};

} // namespace vyrtest
