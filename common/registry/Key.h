#pragma once

#include "common/registry/RootKey.h"

namespace Registry {

// Owns at most one key opened below a predefined root; closes it when destroyed.
class Key {
public:
    explicit Key(RootKey root);
    ~Key();

    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    // What an open does with a registry link at the key's own name: follow
    // it, or refuse it with 681 (ERROR_STOPPED_ON_SYMLINK), traced, the key
    // left closed. Refusing asks for KEY_QUERY_VALUE too, to read the link.
    enum class Link { Follow, Refuse };

    // 0 on failure (last error set), 1 when the key was created, 2 when an
    // existing key was opened.
    int CreateSubKey(const wchar_t* keyName, REGSAM accessRights, Link link = Link::Follow);

    // Opens an existing key: 1 when opened, 0 on failure (last error set;
    // a missing key, 2, is not traced).
    int OpenSubKey(const wchar_t* keyName, REGSAM accessRights, Link link = Link::Follow);

    // Deletes a subkey of the open key with everything below it, never
    // following a registry link: a link at the subkey or at any level below
    // it is refused with 681 (ERROR_STOPPED_ON_SYMLINK), traced, and nothing
    // is deleted. False on failure, last error set; also when the subkey is
    // missing (2), which alone is not traced.
    bool DeleteSubKeyTree(const wchar_t* subKeyName);

    // Whether the open key has subkeys. False on failure, last error set.
    bool HasSubKeys(bool& hasSubKeys);

    // Deletes a key without subkeys below the root, in the given view. False
    // on failure, last error set; also when it is missing (2), not traced.
    bool DeleteKey(const wchar_t* keyName, REGSAM view);

    // 1 when closed, 2 when no key was open, 0 on failure (last error set).
    int Close();

    HKEY Handle() const noexcept { return handle; }

private:
    int RefuseOpenedLink(const wchar_t* label, const wchar_t* keyName);

    HKEY root;
    HKEY handle;
};

} // namespace Registry
