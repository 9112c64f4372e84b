#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vyrtest {

// A value as the registry holds it: type and raw bytes.
struct RegValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    static RegValue Dword(DWORD value);
    // Terminator included, as the registry stores a string.
    static RegValue String(const std::wstring& text, DWORD type = REG_EXPAND_SZ);
    static RegValue Absent() { return RegValue{}; }

    bool operator==(const RegValue& other) const {
        return present == other.present && (!present || (type == other.type && data == other.data));
    }
    bool operator!=(const RegValue& other) const { return !(*this == other); }
};

void PrintTo(const RegValue& value, std::ostream* os);

using ValueMap = std::map<std::wstring, RegValue>;

constexpr wchar_t kCrashControl[] = L"System\\CurrentControlSet\\Control\\CrashControl";
constexpr wchar_t kLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

// Reads one value from the 64-bit view.
RegValue ReadValue(HKEY root, const std::wstring& key, const std::wstring& name);
bool KeyExists(HKEY root, const std::wstring& key);

// Writes or deletes (Absent) one value, creating the key when needed.
void WriteValue(HKEY root, const std::wstring& key, const std::wstring& name, const RegValue& value);
void DeleteKeyTree(HKEY root, const std::wstring& key);

// Creates the key with a DACL that lets Everyone read it and change the
// DACL back, nothing more; Unrestrict gives it back to everyone.
bool RestrictToReading(HKEY root, const std::wstring& key);

// Creates the key with a DACL that grants Everyone `allowed` (WRITE_DAC is
// always added, so that Unrestrict works) and, when `denied` is not 0,
// denies them `denied` ahead of the grant.
bool RestrictKey(HKEY root, const std::wstring& key, ACCESS_MASK allowed, ACCESS_MASK denied = 0);
void Unrestrict(HKEY root, const std::wstring& key);

// The key's name in the registry's own namespace (\REGISTRY\...), which a
// registry link names as its target; empty when the key cannot be opened.
std::wstring NativeKeyPath(HKEY root, const std::wstring& key);

// A registry link at `link` (which must not exist) to the native path
// `target`; DeleteLink removes the link itself, never its target.
bool CreateLink(HKEY root, const std::wstring& link, const std::wstring& target);
bool LinkExists(HKEY root, const std::wstring& link);
void DeleteLink(HKEY root, const std::wstring& link);

// Creates the key (which must not exist) as volatile, below levels that are not.
bool CreateVolatileKey(HKEY root, const std::wstring& key);

} // namespace vyrtest
