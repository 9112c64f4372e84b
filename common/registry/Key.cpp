#include "Key.h"

#include "ModuleTrace.h"

namespace Registry {

Key::Key(RootKey id) : root(GetRootKey(id)), handle(nullptr) {}

Key::~Key() { static_cast<void>(Close()); }

int Key::CreateSubKey(const wchar_t* keyName, REGSAM accessRights) {
    static_cast<void>(Close());

    if (keyName == nullptr) {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] String %s: NULL", L"Registry::Key::CreateSubKey",
                                L"KeyName");
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (*keyName == L'\0') {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] String %s: EMPTY", L"Registry::Key::CreateSubKey",
                                L"KeyName");
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    DWORD disposition = 0;
    const LSTATUS status = RegCreateKeyExW(root, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, accessRights,
                                           nullptr, &handle, &disposition);
    if (status != ERROR_SUCCESS) {
        const DWORD code = static_cast<DWORD>(status);
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegCreateKeyEx(KeyName: \"%s\", AccessRights: 0x%08X), 0x%08X",
                                L"Registry::Key::CreateSubKey", keyName, static_cast<unsigned>(accessRights),
                                static_cast<unsigned>(code));
        handle = nullptr;
        SetLastError(code);
        return 0;
    }

    if (disposition == REG_CREATED_NEW_KEY) return 1;
    if (disposition != REG_OPENED_EXISTING_KEY) {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Disposition: 0x%08X", L"Registry::Key::CreateSubKey",
                                static_cast<unsigned>(disposition));
    }
    return 2;
}

int Key::Close() {
    if (handle == nullptr) return 2;

    const LSTATUS status = RegCloseKey(handle);
    if (status == ERROR_SUCCESS) {
        handle = nullptr;
        return 1;
    }
    const DWORD code = static_cast<DWORD>(status);
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegCloseKey(), 0x%08X", L"Registry::Key::Close",
                            static_cast<unsigned>(code));
    SetLastError(code);
    return 0;
}

} // namespace Registry
