/*
 * Holds one registry key at a time and hands back the Win32 code of each operation on it. Open or
 * Create has to succeed before Set and Count have a key to work on, and a new Open or Create lets
 * go of the key held before.
 */
#include "tools/dumpcfg/util/KeyHandle.h"

namespace dumpcfg {

// Every call below takes a name as a C string: one that holds a NUL would
// reach the registry as the shorter name before it.
unsigned long KeyHandle::Open(HKEY root, const std::wstring& path, REGSAM access, DWORD options) {
    // Closed before the name is checked, so after a refused name the object no longer holds its
    // earlier key.
    key_.Close();
    if (HoldsNul(path)) return kNameHoldsNul;
    return static_cast<unsigned long>(RegOpenKeyExW(root, path.c_str(), options, access, key_.Out()));
}

unsigned long KeyHandle::Create(HKEY root, const std::wstring& path, REGSAM access) {
    key_.Close();
    if (HoldsNul(path)) return kNameHoldsNul;
    return static_cast<unsigned long>(
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, access, nullptr, key_.Out(), nullptr));
}

unsigned long KeyHandle::Set(const std::wstring& name, const std::optional<RawValue>& value) const {
    if (HoldsNul(name)) return kNameHoldsNul;
    // No value means delete, and a value already absent counts as deleted, so repeating the call
    // gives 0 again.
    if (!value) {
        const LSTATUS status = RegDeleteValueW(key_.Get(), name.c_str());
        return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<unsigned long>(status);
    }
    return static_cast<unsigned long>(RegSetValueExW(key_.Get(), name.c_str(), 0, value->type, value->data.data(),
                                                     static_cast<DWORD>(value->data.size())));
}

unsigned long KeyHandle::Count(DWORD& values, DWORD& subkeys) const {
    // RegQueryInfoKeyW takes the subkey count before the value count, the reverse of this method's
    // parameters.
    return static_cast<unsigned long>(RegQueryInfoKeyW(key_.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr,
                                                       nullptr, &values, nullptr, nullptr, nullptr, nullptr));
}

} // namespace dumpcfg
