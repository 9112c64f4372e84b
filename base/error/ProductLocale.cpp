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

} // namespace

HMODULE GetAdvapi32Module() { return Advapi32().module; }

uint32_t GetProductLocale(HKEY root, wchar_t* buffer, uint32_t* capacity) {
    if (buffer == nullptr || capacity == nullptr) return ERROR_INVALID_PARAMETER;
    const Advapi32Functions& api = Advapi32();
    if (api.openKey == nullptr) return ERROR_PROC_NOT_FOUND;

    HKEY key = nullptr;
    const LSTATUS opened = api.openKey(root, L"SOFTWARE\\Morvale\\Quillane", 0, KEY_READ | KEY_WOW64_64KEY, &key);
    if (opened != ERROR_SUCCESS) return static_cast<uint32_t>(opened);

    uint32_t result = ERROR_SUCCESS;
    wchar_t data[16] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    if (api.queryValue == nullptr) {
        result = ERROR_PROC_NOT_FOUND;
    } else if (const LSTATUS queried =
                   api.queryValue(key, L"ProductLocale", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
               queried != ERROR_SUCCESS) {
        result = static_cast<uint32_t>(queried);
    } else if ((type != REG_SZ && type != REG_EXPAND_SZ) || size / 2 != kNameUnits) {
        result = ERROR_INVALID_DATA;
    } else if (std::find(data, data + kNameUnits, L'\0') == data + kNameUnits) {
        // Six characters without a terminator do not fit the six-character result;
        // a name that ends earlier ("en" of "en\0USx") is taken as it stands.
        result = ERROR_INVALID_DATA;
    } else {
        const uint32_t given = *capacity;
        *capacity = kNameUnits;
        if (given < kNameUnits) {
            result = ERROR_INSUFFICIENT_BUFFER;
        } else {
            // The name and its terminator, nothing after them.
            for (uint32_t i = 0; i < kNameUnits; ++i) {
                buffer[i] = data[i];
                if (data[i] == L'\0') break;
            }
        }
    }
    if (api.closeKey != nullptr) api.closeKey(key);
    return result;
}

} // namespace VyrBase
