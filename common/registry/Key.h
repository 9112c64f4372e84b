#pragma once

#include "RootKey.h"

namespace Registry {

// Owns at most one key opened below a predefined root; closes it when destroyed.
class Key {
public:
    explicit Key(RootKey root);
    ~Key();

    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // 0 on failure (last error set), 1 when the key was created, 2 when an
    // existing key was opened.
    int CreateSubKey(const wchar_t* keyName, REGSAM accessRights);

    // 1 when closed, 2 when no key was open, 0 on failure (last error set).
    int Close();

    HKEY Handle() const noexcept { return handle; }

private:
    HKEY root;
    HKEY handle;
};

} // namespace Registry
