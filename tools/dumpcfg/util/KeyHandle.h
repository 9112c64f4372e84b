#pragma once

#include "tools/dumpcfg/util/RawValue.h"

#include "base/win/Handles.h"

#include <windows.h>

#include <optional>
#include <string>

namespace dumpcfg {

// An open key and what the tool does with one; the key itself is held by
// the owner of registry keys.
class KeyHandle {
public:
    // 0, or the code of RegOpenKeyExW / RegCreateKeyExW. options: REG_OPTION_OPEN_LINK
    // opens a link at the path's last level as itself.
    unsigned long Open(HKEY root, const std::wstring& path, REGSAM access, DWORD options = 0);
    unsigned long Create(HKEY root, const std::wstring& path, REGSAM access);
    bool Valid() const { return key_.Valid(); }
    HKEY Get() const { return key_.Get(); }

    // Writes the value exactly as given, or deletes it (an absent value is no failure).
    unsigned long Set(const std::wstring& name, const std::optional<RawValue>& value) const;
    // Values and subkeys the key holds.
    unsigned long Count(DWORD& values, DWORD& subkeys) const;

    // Closes the key now rather than at the end of the scope.
    void Close() { key_.Close(); }

private:
    VyrWin::RegKey key_;
};

} // namespace dumpcfg
