#include "Registry.h"

#include <vector>

namespace dumpcfg {

bool KeyExists(const std::wstring& key) { return KeyExists(HKEY_LOCAL_MACHINE, key, kView64); }

StoredValue ReadStored(const std::wstring& key, const std::wstring& name) {
    return ReadStored(HKEY_LOCAL_MACHINE, key, name, kView64);
}

bool KeyExists(HKEY root, const std::wstring& key, REGSAM view) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

namespace {

std::vector<std::wstring> Names(HKEY root, const std::wstring& key, REGSAM view, bool subkeys) {
    std::vector<std::wstring> names;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS) return names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[16384];
        DWORD length = 16384;
        const LSTATUS status = subkeys ? RegEnumKeyExW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr)
                                       : RegEnumValueW(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(handle);
    return names;
}

} // namespace

std::vector<std::wstring> SubkeyNames(HKEY root, const std::wstring& key, REGSAM view) {
    return Names(root, key, view, true);
}

std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& key, REGSAM view) {
    return Names(root, key, view, false);
}

std::wstring Expand(const std::wstring& text) {
    const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::wstring expanded(size, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
    if (written == 0 || written > size) return text;
    expanded.resize(written - 1);
    return expanded;
}

StoredValue ReadStored(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view) {
    StoredValue value;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) return value;
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data;
    // The value may grow between the two calls; ask again until it fits.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        data.resize(size + sizeof(wchar_t));
        DWORD got = size;
        status = RegQueryValueExW(handle, name.c_str(), nullptr, &type, data.data(), &got);
        if (status == ERROR_SUCCESS) {
            size = got;
            break;
        }
        size = got;
    }
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS) return value;

    value.present = true;
    value.type = type;
    value.size = size;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        value.number = *reinterpret_cast<const DWORD*>(data.data());
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
        const size_t end = text.find(L'\0');
        if (end != std::wstring::npos) text.resize(end);
        value.text = text;
    }
    return value;
}

std::wstring TypeName(DWORD type) {
    switch (type) {
    case REG_NONE: return L"REG_NONE";
    case REG_SZ: return L"REG_SZ";
    case REG_EXPAND_SZ: return L"REG_EXPAND_SZ";
    case REG_BINARY: return L"REG_BINARY";
    case REG_DWORD: return L"REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return L"REG_DWORD_BIG_ENDIAN";
    case REG_LINK: return L"REG_LINK";
    case REG_MULTI_SZ: return L"REG_MULTI_SZ";
    case REG_QWORD: return L"REG_QWORD";
    default: return L"REG_TYPE_" + std::to_wstring(type);
    }
}

} // namespace dumpcfg
