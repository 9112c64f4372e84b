#include "AppName.h"

#include "KeyNames.h"
#include "ModuleTrace.h"

#include <windows.h>

#include <cwchar>

namespace VyrDumps {
namespace {

bool Refuse(const wchar_t* label, const wchar_t* argument, const wchar_t* why) {
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] %s: %s", label, argument, why);
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

} // namespace

bool AppKeyName(const wchar_t* name, const wchar_t* label, const wchar_t* argument, wchar_t (&keyName)[kAppKeyUnits]) {
    if (name == nullptr || *name == L'\0') return Refuse(label, argument, L"NULL or EMPTY");
    size_t length = 0;
    // Never read past the longest name the key has room for.
    while (length <= kMaxExeName && name[length] != L'\0') {
        if (name[length] == L'\\' || name[length] == L'/') return Refuse(label, argument, L"NOT A FILE NAME");
        ++length;
    }
    if (length > kMaxExeName) return Refuse(label, argument, L"TOO LONG");

    constexpr size_t prefix = sizeof kLocalDumpsKey / sizeof kLocalDumpsKey[0] - 1;
    static_assert(prefix + 1 + kMaxExeName + 1 <= kAppKeyUnits, "room for the application's key");
    std::wmemcpy(keyName, kLocalDumpsKey, prefix);
    keyName[prefix] = L'\\';
    std::wmemcpy(keyName + prefix + 1, name, length);
    keyName[prefix + 1 + length] = L'\0';
    return true;
}

} // namespace VyrDumps
