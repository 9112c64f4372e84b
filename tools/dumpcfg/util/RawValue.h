#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

// A value as the registry holds it: its type and its bytes.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    static RawValue Dword(DWORD number);
    // Terminator included, as the registry stores a string.
    static RawValue Text(const std::wstring& text, DWORD type = REG_EXPAND_SZ);

    bool operator==(const RawValue& other) const { return type == other.type && data == other.data; }
    bool operator!=(const RawValue& other) const { return !(*this == other); }
};

// A REG_DWORD of four bytes.
std::optional<DWORD> AsNumber(const RawValue& value);
// A REG_SZ or REG_EXPAND_SZ of whole UTF-16 units, without its terminator; it
// may still hold NULs or unpaired surrogates.
std::optional<std::wstring> AsText(const RawValue& value);

struct NamedValue {
    std::wstring name;
    RawValue value;
};

// A name the registry holds with a NUL inside: every Win32 call would take it
// as the shorter name before the NUL, so it is refused wherever it is met
// (ERROR_INVALID_NAME), never used cut short.
constexpr unsigned long kNameHoldsNul = ERROR_INVALID_NAME;
bool HoldsNul(const std::wstring& name);

// Registry names are case-insensitive.
bool SameName(const std::wstring& a, const std::wstring& b);

std::wstring TypeName(DWORD type);
std::optional<DWORD> TypeByName(const std::wstring& name);

} // namespace dumpcfg
