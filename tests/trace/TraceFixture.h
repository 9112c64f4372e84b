#pragma once

#include "CTraceImpl.h"
#include "ITrace.h"
#include "Isolation.h"
#include "RegistryHelpers.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>

namespace vyrtest {

constexpr wchar_t kTraceKeyPath[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";
constexpr wchar_t kModuleKeyPath[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace\\VyrDumpConfigApi";

inline void WriteTrace(const ValueMap& traceKey, const ValueMap& moduleKey = {}) {
    for (const auto& [name, value] : traceKey) WriteValue(HKEY_LOCAL_MACHINE, kTraceKeyPath, name, value);
    for (const auto& [name, value] : moduleKey) WriteValue(HKEY_LOCAL_MACHINE, kModuleKeyPath, name, value);
}

// The whole file; empty when it cannot be opened. Shares writing, as the trace does.
inline std::string ReadBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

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
    void SetUp() override { DeleteKeyTree(HKEY_LOCAL_MACHINE, kTraceKeyPath); }

    static std::wstring InWork(const std::wstring& name) { return WorkDirectory() + L"\\" + name; }

    // An engine whose records go to the log file in the work folder.
    static std::unique_ptr<VyrBase::CTraceImpl> FileEngine(DWORD params, DWORD enable = 0xFF) {
        WriteTrace({{L"EnableMask", RegValue::Dword(enable)},
                    {L"ParamsMask", RegValue::Dword(params)},
                    {L"TracePath", RegValue::String(WorkDirectory(), REG_SZ)}});
        return std::make_unique<VyrBase::CTraceImpl>(L"VyrDumpConfigApi");
    }

    static std::wstring LogPath() { return InWork(L"VyrDumpConfigApi.log"); }
};

} // namespace vyrtest
