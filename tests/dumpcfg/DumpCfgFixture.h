/*
 * Gives dumpcfg's tests an emptied registry to start from, a way to launch the tool and two ways
 * to capture what it left behind. The DumpCfg fixture clears the CrashControl and LocalDumps keys
 * before and after a test, so a derived fixture must call its SetUp before seeding values.
 * ReadState then takes a fixed list of named values, while ReadKeys takes whatever is stored below
 * both keys. Both return copies, so a snapshot from before a run can be compared with one from
 * after it, and PrintTo and KeysText make the differences readable.
 */
#pragma once

// dumpcfg end to end: the tool runs as a child process against the test
// prefix's registry, which these tests read back.
#include "tests/support/ChildProcess.h"
#include "tests/support/Isolation.h"
#include "tests/support/RegistryHelpers.h"
#include "tests/support/SetterFixture.h"
#include "tools/dumpcfg/util/KeyHandle.h"
#include "tools/dumpcfg/util/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace dumpcfgtest {

using vyrtest::RegValue;
using vyrtest::ValueMap;

// The tool's exit status for a Win32 failure.
constexpr unsigned long Win32Exit(unsigned long code) { return 1000 + code; }
// These stay below the range of Win32Exit, so the two kinds cannot be confused: access denied,
// error 5, gives 1005, while 5 is kExitErrors.
constexpr unsigned long kExitDrift = 1, kExitUsage = 2, kExitInvalidFile = 3, kExitWarnings = 4, kExitErrors = 5;

// The program's path is quoted because it may contain spaces. The arguments are appended as they
// are, so a caller quotes its own paths, as WriteFile below does for the one it returns.
inline vyrtest::ChildResult Dumpcfg(const std::wstring& arguments) {
    return vyrtest::RunChild(L"\"" + vyrtest::BesideExecutable(L"dumpcfg.exe") + L"\" " + arguments);
}

inline const std::string kCrashControlShown = "HKLM\\System\\CurrentControlSet\\Control\\CrashControl";
inline const std::string kLocalDumpsShown = "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

// The kernel dump's file values, written by DumpFileConfig::Set.
inline const wchar_t* const kDumpFileValueNames[] = {L"DedicatedDumpFile", L"DumpFileSize", L"IgnorePagefileSize",
                                                     L"FilterPages"};
inline const wchar_t* const kAppValueNames[] = {L"DumpFolder", L"DumpCount", L"DumpType", L"CustomDumpFlags"};

inline std::wstring AppKeyPath(const std::wstring& exe) { return std::wstring(vyrtest::kLocalDumps) + L"\\" + exe; }

// The names of LocalDumps' subkeys, in the registry's order.
inline std::vector<std::wstring> AppNames() {
    // Stays empty when LocalDumps does not exist or cannot be opened.
    std::vector<std::wstring> names;
    dumpcfg::KeyHandle key;
    if (key.Open(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_64KEY) != ERROR_SUCCESS)
        return names;
    wchar_t name[300];
    for (DWORD i = 0;; ++i) {
        // The call takes the buffer size here and replaces it with the name's length, so it has to
        // be set again for each subkey.
        DWORD length = 300;
        if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// Every value the DLL writes under both keys and each application's subkey,
// and whether each key exists.
struct MachineState {
    // Kept apart from the values, because a key that exists without values would otherwise look
    // like one that is absent.
    bool crashControl = false, localDumps = false;
    ValueMap memory, userApps;
    std::map<std::wstring, ValueMap> apps;
    bool operator==(const MachineState& o) const {
        return crashControl == o.crashControl && localDumps == o.localDumps && memory == o.memory &&
               userApps == o.userApps && apps == o.apps;
    }
    bool operator!=(const MachineState& o) const { return !(*this == o); }
};

// Stores an entry for each listed name whether or not the value exists, so two states differ by
// what the entries hold. An application's subkey without values still appears in apps.
inline MachineState ReadState() {
    MachineState s;
    s.crashControl = vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl);
    s.localDumps = vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    for (const wchar_t* name : vyrtest::kMemoryValueNames)
        s.memory[name] = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, name);
    for (const wchar_t* name : kDumpFileValueNames)
        s.memory[name] = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, name);
    for (const wchar_t* name : vyrtest::kUserAppsValueNames)
        s.userApps[name] = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, name);
    s.userApps[L"CustomDumpFlags"] = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"CustomDumpFlags");
    for (const std::wstring& app : AppNames())
        for (const wchar_t* name : kAppValueNames)
            s.apps[app][name] = vyrtest::ReadValue(HKEY_LOCAL_MACHINE, AppKeyPath(app), name);
    return s;
}

// GoogleTest finds this overload by its argument's namespace and uses it when a comparison of two
// states fails.
inline void PrintTo(const MachineState& s, std::ostream* os) {
    *os << "CrashControl " << (s.crashControl ? "exists" : "absent") << ", LocalDumps "
        << (s.localDumps ? "exists" : "absent");
    for (const auto* values : {&s.memory, &s.userApps})
        for (const auto& [name, value] : *values) {
            *os << "\n  " << std::string(name.begin(), name.end()) << ": ";
            vyrtest::PrintTo(value, os);
        }
    for (const auto& [app, values] : s.apps)
        for (const auto& [name, value] : values) {
            *os << "\n  " << std::string(app.begin(), app.end()) << "\\" << std::string(name.begin(), name.end()) << ": ";
            vyrtest::PrintTo(value, os);
        }
}

// Every key below root\path (the key itself as ""), each with every value it
// holds: the registry as a whole, to compare before and after a round trip.
using RegistryKeys = std::map<std::wstring, ValueMap>;

// Calls itself for each subkey, opening it relative to its parent and extending shown, the name
// used in the map. A key that cannot be opened gets no entry.
inline void ReadKeys(HKEY parent, const std::wstring& path, const std::wstring& shown, RegistryKeys& keys) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return;
    // Creates the entry even if no value follows, so an empty key differs from a missing one. The
    // reference stays good while other keys are added, as std::map does not move its elements.
    ValueMap& values = keys[shown];
    // Value names can have 16383 characters; one more is for the terminator.
    std::vector<wchar_t> name(16384);
    std::vector<BYTE> data(65536);
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueW(key, i, name.data(), &length, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        values[std::wstring(name.data(), length)] = RegValue{true, type, {data.begin(), data.begin() + size}};
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name.data(), length);
    }
    for (const std::wstring& subkey : subkeys) ReadKeys(key, subkey, shown + L"\\" + subkey, keys);
    // Only now, since the calls above open the subkeys through this handle.
    RegCloseKey(key);
}

// The labels keep the two trees apart in one map: app.exe below LocalDumps is listed as
// LocalDumps\app.exe.
inline RegistryKeys ReadKeys() {
    RegistryKeys keys;
    ReadKeys(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl, L"CrashControl", keys);
    ReadKeys(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps, L"LocalDumps", keys);
    return keys;
}

inline std::string KeysText(const RegistryKeys& keys) {
    std::ostringstream os;
    for (const auto& [key, values] : keys) {
        os << "\n" << dumpcfg::ToUtf8(key) << (values.empty() ? " (no values)" : "");
        for (const auto& [name, value] : values) {
            os << "\n  " << dumpcfg::ToUtf8(name.empty() ? L"(default)" : name) << ": ";
            vyrtest::PrintTo(value, &os);
        }
    }
    return os.str();
}

// Takes type and bytes unchecked, so a test can store data that does not fit its type.
inline RegValue Raw(DWORD type, std::vector<BYTE> data) { return RegValue{true, type, std::move(data)}; }

class DumpCfg : public vyrtest::SetterTest {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    // Whatever an earlier test or run left: restricted keys opened again,
    // links removed as links (deleting the tree would follow them), then both
    // keys deleted. A test never starts on what it cannot clear.
    void Clear() {
        // Before the base SetUp, which could not delete keys that are still restricted.
        for (const wchar_t* key : {vyrtest::kCrashControl, vyrtest::kLocalDumps}) ClearBelow(key, 0);
        SetterTest::SetUp();
        EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps)) << "LocalDumps could not be cleared";
        EXPECT_FALSE(vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl)) << "CrashControl could not be cleared";
    }

    static void ClearBelow(const std::wstring& path, int depth) {
        // Checked first: opening the path would follow the link, and the steps below would then
        // work on its target.
        if (vyrtest::LinkExists(HKEY_LOCAL_MACHINE, path)) {
            vyrtest::DeleteLink(HKEY_LOCAL_MACHINE, path);
            return;
        }
        vyrtest::Unrestrict(HKEY_LOCAL_MACHINE, path);
        // The starting key has depth 0, so levels 0 to 8 are opened up and nothing deeper is
        // visited.
        if (depth == 8) return;
        // Names are collected before descending, because removing a link during the enumeration
        // would shift the indexes and skip a subkey.
        std::vector<std::wstring> names;
        dumpcfg::KeyHandle key;
        if (key.Open(HKEY_LOCAL_MACHINE, path, KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_64KEY) != ERROR_SUCCESS) return;
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD length = 256;
            if (RegEnumKeyExW(key.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, length);
        }
        for (const std::wstring& below : names) ClearBelow(path + L"\\" + below, depth + 1);
    }

    // A key that exists but holds no values already makes this false.
    static bool NothingStored() {
        return !vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kCrashControl) &&
               !vyrtest::KeyExists(HKEY_LOCAL_MACHINE, vyrtest::kLocalDumps);
    }

    // A file in the work folder; the quoted path for the command line.
    static std::wstring WriteFile(const std::string& bytes, const wchar_t* name = L"desired.json") {
        const std::wstring path = FilePath(name);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // The call below needs its :: because the member of the same name hides the Windows
        // function inside the class; ReadFile does likewise.
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        return L"\"" + path + L"\"";
    }

    static std::wstring FilePath(const wchar_t* name) { return vyrtest::WorkDirectory() + L"\\" + name; }

    static std::string ReadFile(const wchar_t* name) {
        std::string bytes;
        HANDLE file = CreateFileW(FilePath(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A missing file reads as an empty string, the same as an empty file.
        if (file == INVALID_HANDLE_VALUE) return bytes;
        char chunk[4096];
        DWORD got = 0;
        while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
        CloseHandle(file);
        return bytes;
    }
};

} // namespace dumpcfgtest
