#pragma once

// dumpcfg end to end: the tool runs as a child process against the test
// prefix's registry, which these tests read back.
#include "ChildProcess.h"
#include "Isolation.h"
#include "RegistryHelpers.h"
#include "SetterFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace dumpcfgtest {

using vyrtest::RegValue;
using vyrtest::ValueMap;

// The tool's exit status for a Win32 failure.
constexpr unsigned long Win32Exit(unsigned long code) { return 1000 + code; }
constexpr unsigned long kExitDrift = 1, kExitUsage = 2, kExitInvalidFile = 3, kExitWarnings = 4, kExitErrors = 5;

inline vyrtest::ChildResult Dumpcfg(const std::wstring& arguments) {
    return vyrtest::RunChild(L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" " + arguments);
}

inline const std::string kCrashControlShown = "HKLM\\System\\CurrentControlSet\\Control\\CrashControl";
inline const std::string kLocalDumpsShown = "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

// Every value the DLL writes under both keys, and whether each key exists.
struct MachineState {
    bool crashControl = false, localDumps = false;
    ValueMap memory, userApps;
    bool operator==(const MachineState& o) const {
        return crashControl == o.crashControl && localDumps == o.localDumps && memory == o.memory && userApps == o.userApps;
    }
    bool operator!=(const MachineState& o) const { return !(*this == o); }
};

inline MachineState ReadState() {
    MachineState s;
    s.crashControl = vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    s.localDumps = vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    for (const wchar_t* name : vyrtest::kMemoryValueNames)
        s.memory[name] = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, name);
    for (const wchar_t* name : vyrtest::kUserAppsValueNames)
        s.userApps[name] = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, name);
    return s;
}

inline void PrintTo(const MachineState& s, std::ostream* os) {
    *os << "CrashControl " << (s.crashControl ? "exists" : "absent") << ", LocalDumps "
        << (s.localDumps ? "exists" : "absent");
    for (const auto* values : {&s.memory, &s.userApps})
        for (const auto& [name, value] : *values) {
            *os << "\n  " << std::string(name.begin(), name.end()) << ": ";
            vyrtest::PrintTo(value, os);
        }
}

inline RegValue Raw(DWORD type, std::vector<BYTE> data) { return RegValue{true, type, std::move(data)}; }

class DumpCfg : public vyrtest::SetterTest {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    void Clear() {
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
        SetterTest::SetUp();
    }

    static bool NothingStored() {
        return !vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl) &&
               !vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    }

    // A file in the work folder; the quoted path for the command line.
    static std::wstring WriteFile(const std::string& bytes, const wchar_t* name = L"desired.json") {
        const std::wstring path = FilePath(name);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        return L"\"" + path + L"\"";
    }

    static std::wstring FilePath(const wchar_t* name) { return vyrtest::WorkDirectory() + L"\\" + name; }

    static std::string ReadFile(const wchar_t* name) {
        std::string bytes;
        HANDLE file = CreateFileW(FilePath(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return bytes;
        char chunk[4096];
        DWORD got = 0;
        while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
        CloseHandle(file);
        return bytes;
    }
};

} // namespace dumpcfgtest
