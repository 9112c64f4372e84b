#pragma once

#include "common/registry/Key.h"

namespace Registry {

// Writes and deletes values of the key that a Key holds open. Borrows the
// handle: valid only while that Key keeps the key open.
class Record {
public:
    // Refuses a Key that holds no open key (see RecordGuard.h).
    explicit Record(const Key& key);

    // REG_DWORD. False on failure, last error set.
    bool SetValue(const wchar_t* valueName, DWORD value);

    // REG_EXPAND_SZ when expandable, else REG_SZ, terminator included.
    // False on failure, last error set (87 for a null string).
    bool SetValue(const wchar_t* valueName, const wchar_t* value, bool expandable);

    // False on failure, last error set; also when the value is missing (2),
    // which alone is not traced.
    bool DeleteValue(const wchar_t* valueName);

private:
    HKEY handle;
};

} // namespace Registry
