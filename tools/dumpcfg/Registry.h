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

// Registry views: the 64-bit one unless the 32-bit view is asked for.
constexpr REGSAM kView64 = KEY_WOW64_64KEY;
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// One key read once through one handle: every value with its type and the
// names of its subkeys, or the code that kept it from being read.
struct KeySnapshot {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path;
    REGSAM view = kView64;
    bool exists = false;
    unsigned long error = 0;   // nonzero: the key could not be read
    std::vector<NamedValue> values;
    std::vector<std::wstring> subkeys;

    // Registry names are case-insensitive.
    const RawValue* Find(const std::wstring& name) const;
    std::optional<RawValue> Get(const std::wstring& name) const;
    // "HKLM\System\..." as people write the key.
    std::wstring Shown() const;
};

KeySnapshot TakeSnapshot(HKEY root, const std::wstring& path, REGSAM view = kView64);
KeySnapshot TakeSnapshot(HKEY key, HKEY root, const std::wstring& path, REGSAM view);

// "HKLM\" or "HKCU\" and the path.
std::wstring RootedName(HKEY root, const std::wstring& path);

bool SameName(const std::wstring& a, const std::wstring& b);

std::wstring TypeName(DWORD type);
std::optional<DWORD> TypeByName(const std::wstring& name);
std::wstring Expand(const std::wstring& text);

// A key handle that closes itself.
class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle();
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;

    // 0, or the code of RegOpenKeyExW / RegCreateKeyExW.
    unsigned long Open(HKEY root, const std::wstring& path, REGSAM access);
    unsigned long Create(HKEY root, const std::wstring& path, REGSAM access);
    HKEY get() const { return key_; }

    // Writes the value exactly as given, or deletes it (an absent value is no failure).
    unsigned long Set(const std::wstring& name, const std::optional<RawValue>& value) const;
    // Values and subkeys the key holds.
    unsigned long Count(DWORD& values, DWORD& subkeys) const;

private:
    void Close();
    HKEY key_ = nullptr;
};

} // namespace dumpcfg
