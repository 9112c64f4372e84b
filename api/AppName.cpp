#include "api/AppName.h"

#include "api/KeyNames.h"
#include "base/trace/ModuleTrace.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace VyrDumps {
namespace {

// Traced like the specified setters' checks, and like them without touching
// the caller's last error: the export answers 87 itself.
bool Refuse(const wchar_t* label, const wchar_t* argument, const wchar_t* why) {
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] %s: %s", label, argument, why);
    return false;
}

// C0, DEL and C1: nothing a file name holds, and a line break in a record.
bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsReserved(wchar_t c) { return std::wcschr(L":*?\"<>|", c) != nullptr; }

wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameLetters(const wchar_t* text, size_t length, const wchar_t* upper) {
    for (size_t i = 0; i < length; ++i) {
        if (upper[i] == L'\0' || Upper(text[i]) != upper[i]) return false;
    }
    return upper[length] == L'\0';
}

// Windows opens a device, not a file, for these names with any extension,
// and for blanks between the name and the extension.
bool IsDeviceName(const wchar_t* name, size_t length) {
    size_t base = 0;
    while (base < length && name[base] != L'.') ++base;
    while (base > 0 && name[base - 1] == L' ') --base;
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::any_of(std::begin(kDevices), std::end(kDevices),
                    [&](const wchar_t* device) { return SameLetters(name, base, device); }))
        return true;
    // COM0-COM9 and LPT0-LPT9, and their superscript 1, 2 and 3.
    if (base != 4 || !(SameLetters(name, 3, L"COM") || SameLetters(name, 3, L"LPT"))) return false;
    const wchar_t digit = name[3];
    return (digit >= L'0' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

} // namespace

bool AppKeyName(const wchar_t* name, const wchar_t* label, const wchar_t* argument, wchar_t (&keyName)[kAppKeyUnits]) {
    if (name == nullptr || *name == L'\0') return Refuse(label, argument, L"NULL or EMPTY");
    size_t length = 0;
    // Never read past the longest name the key has room for.
    while (length <= kMaxExeName && name[length] != L'\0') {
        const wchar_t c = name[length];
        if (c == L'\\' || c == L'/') return Refuse(label, argument, L"NOT A FILE NAME");
        if (IsControl(c)) return Refuse(label, argument, L"CONTROL CHARACTER");
        if (IsReserved(c)) return Refuse(label, argument, L"RESERVED CHARACTER");
        ++length;
    }
    if (length > kMaxExeName) return Refuse(label, argument, L"TOO LONG");
    // Windows drops a trailing dot or blank from a file name: the program
    // would run under another name than the one configured.
    if (name[length - 1] == L'.' || name[length - 1] == L' ') return Refuse(label, argument, L"TRAILING DOT OR BLANK");
    if (IsDeviceName(name, length)) return Refuse(label, argument, L"DEVICE NAME");

    constexpr size_t prefix = std::size(kLocalDumpsKey) - 1;
    static_assert(prefix + 1 + kMaxExeName + 1 <= kAppKeyUnits, "room for the application's key");
    std::wmemcpy(keyName, kLocalDumpsKey, prefix);
    keyName[prefix] = L'\\';
    std::wmemcpy(keyName + prefix + 1, name, length);
    keyName[prefix + 1 + length] = L'\0';
    return true;
}

} // namespace VyrDumps
