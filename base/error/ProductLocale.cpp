#include "base/error/ProductLocale.h"

#include "base/error/ModulePath.h"

#include <algorithm>
#include <string>

namespace VyrBase {
namespace {

// The registry functions of Advapi32, bound at run time once per process.
struct Advapi32Functions {
    HMODULE module = nullptr;
    decltype(&RegOpenKeyExW) openKey = nullptr;
    decltype(&RegQueryValueExW) queryValue = nullptr;
    decltype(&RegCloseKey) closeKey = nullptr;
};

template <typename Fn>
Fn Bind(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const Advapi32Functions& Advapi32() {
    static const Advapi32Functions functions = [] {
        Advapi32Functions bound;
        // By full path: a bare name would be looked for in the application's
        // folder first. The module is already loaded for the registry layer.
        const std::wstring path = SystemModulePath(L"Advapi32.dll");
        bound.module = path.empty() ? nullptr : LoadLibraryW(path.c_str());
        bound.openKey = Bind<decltype(&RegOpenKeyExW)>(bound.module, "RegOpenKeyExW");
        bound.queryValue = Bind<decltype(&RegQueryValueExW)>(bound.module, "RegQueryValueExW");
        bound.closeKey = Bind<decltype(&RegCloseKey)>(bound.module, "RegCloseKey");
        return bound;
    }();
    return functions;
}

constexpr uint32_t kNameUnits = 6;
// Room for the value as read.
constexpr size_t kDataUnits = 16;

// The value ProductLocale of the open key into data: a string of exactly
// six units that holds its terminator.
uint32_t ReadLocaleName(const Advapi32Functions& api, HKEY key, wchar_t (&data)[kDataUnits]) {
    if (api.queryValue == nullptr) return ERROR_PROC_NOT_FOUND;
    DWORD type = 0;
    DWORD size = sizeof data;
    const LSTATUS queried = api.queryValue(key, L"ProductLocale", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    if (queried != ERROR_SUCCESS) return static_cast<uint32_t>(queried);
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size / 2 != kNameUnits) return ERROR_INVALID_DATA;
    // Six characters without a terminator do not fit the six-character result;
    // a name that ends earlier ("en" of "en\0USx") is taken as it stands.
    if (std::find(data, data + kNameUnits, L'\0') == data + kNameUnits) return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

// The name and its terminator, nothing after them, where the caller's
// capacity allows; the capacity becomes the units the result takes.
uint32_t CopyLocaleName(const wchar_t* data, wchar_t* buffer, uint32_t* capacity) {
    const uint32_t given = *capacity;
    *capacity = kNameUnits;
    if (given < kNameUnits) return ERROR_INSUFFICIENT_BUFFER;
    for (uint32_t i = 0; i < kNameUnits; ++i) {
        buffer[i] = data[i];
        if (data[i] == L'\0') break;
    }
    return ERROR_SUCCESS;
}

} // namespace

HMODULE GetAdvapi32Module() { return Advapi32().module; }

uint32_t GetProductLocale(HKEY root, wchar_t* buffer, uint32_t* capacity) {
    if (buffer == nullptr || capacity == nullptr) return ERROR_INVALID_PARAMETER;
    const Advapi32Functions& api = Advapi32();
    if (api.openKey == nullptr) return ERROR_PROC_NOT_FOUND;

    HKEY key = nullptr;
    const LSTATUS opened = api.openKey(root, L"SOFTWARE\\Morvale\\Quillane", 0, KEY_READ | KEY_WOW64_64KEY, &key);
    if (opened != ERROR_SUCCESS) return static_cast<uint32_t>(opened);

    wchar_t data[kDataUnits] = {};
    uint32_t result = ReadLocaleName(api, key, data);
    if (result == ERROR_SUCCESS) result = CopyLocaleName(data, buffer, capacity);
    if (api.closeKey != nullptr) api.closeKey(key);
    return result;
}

} // namespace VyrBase
