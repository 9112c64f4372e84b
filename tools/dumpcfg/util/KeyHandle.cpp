/*
 * Owns one registry key handle and passes on the status of each registry call as an unsigned code,
 * 0 for success. Open and Create replace the key held so far; Set and Count need one of them to
 * have succeeded first.
 */
#include "util/KeyHandle.h"

namespace dumpcfg {

KeyHandle::~KeyHandle() { Close(); }

void KeyHandle::Close() {
    if (key_ != nullptr) RegCloseKey(key_);
    // Makes a second Close harmless, such as the destructor's after an explicit one.
    key_ = nullptr;
}

unsigned long KeyHandle::Open(HKEY root, const std::wstring& path, REGSAM access, DWORD options) {
    // The call below overwrites key_, so an earlier handle would leak.
    Close();
    return static_cast<unsigned long>(RegOpenKeyExW(root, path.c_str(), options, access, &key_));
}

unsigned long KeyHandle::Create(HKEY root, const std::wstring& path, REGSAM access) {
    Close();
    return static_cast<unsigned long>(
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr));
}

unsigned long KeyHandle::Set(const std::wstring& name, const std::optional<RawValue>& value) const {
    if (!value) {
        const LSTATUS status = RegDeleteValueW(key_, name.c_str());
        return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<unsigned long>(status);
    }
    return static_cast<unsigned long>(RegSetValueExW(key_, name.c_str(), 0, value->type, value->data.data(),
                                                     static_cast<DWORD>(value->data.size())));
}

unsigned long KeyHandle::Count(DWORD& values, DWORD& subkeys) const {
    // The API takes the subkey count before the value count, the reverse of this method's
    // parameters.
    return static_cast<unsigned long>(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                                       &values, nullptr, nullptr, nullptr, nullptr));
}

} // namespace dumpcfg
