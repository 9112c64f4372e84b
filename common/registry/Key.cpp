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

namespace {

// A missing key is an answer, not a fault: it is not traced.
bool Failed(LSTATUS status, const wchar_t* label, const wchar_t* format, const wchar_t* name) {
    const DWORD code = static_cast<DWORD>(status);
    if (code != ERROR_FILE_NOT_FOUND)
        GetModuleTrace().TraceW(TraceLevel::Error, format, label, name, static_cast<unsigned>(code));
    SetLastError(code);
    return false;
}

} // namespace

int Key::OpenSubKey(const wchar_t* keyName, REGSAM accessRights) {
    static_cast<void>(Close());
    const LSTATUS status = RegOpenKeyExW(root, keyName, 0, accessRights, &handle);
    if (status == ERROR_SUCCESS) return 1;
    handle = nullptr;
    const DWORD code = static_cast<DWORD>(status);
    if (code != ERROR_FILE_NOT_FOUND)
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegOpenKeyEx(KeyName: \"%s\", AccessRights: 0x%08X), 0x%08X",
                                L"Registry::Key::OpenSubKey", keyName, static_cast<unsigned>(accessRights),
                                static_cast<unsigned>(code));
    SetLastError(code);
    return 0;
}

bool Key::DeleteSubKeyTree(const wchar_t* subKeyName) {
    const LSTATUS status = RegDeleteTreeW(handle, subKeyName);
    if (status == ERROR_SUCCESS) return true;
    return Failed(status, L"Registry::Key::DeleteSubKeyTree", L"[%s] RegDeleteTree(SubKeyName: \"%s\"), 0x%08X",
                  subKeyName);
}

bool Key::HasSubKeys(bool& hasSubKeys) {
    DWORD subKeys = 0;
    const LSTATUS status =
        RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
        const DWORD code = static_cast<DWORD>(status);
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegQueryInfoKey(), 0x%08X", L"Registry::Key::HasSubKeys",
                                static_cast<unsigned>(code));
        SetLastError(code);
        return false;
    }
    hasSubKeys = subKeys != 0;
    return true;
}

bool Key::DeleteKey(const wchar_t* keyName, REGSAM view) {
    const LSTATUS status = RegDeleteKeyExW(root, keyName, view, 0);
    if (status == ERROR_SUCCESS) return true;
    return Failed(status, L"Registry::Key::DeleteKey", L"[%s] RegDeleteKeyEx(KeyName: \"%s\"), 0x%08X", keyName);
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
