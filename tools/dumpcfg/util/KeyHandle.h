#pragma once

#include "tools/dumpcfg/util/RawValue.h"

#include <windows.h>

#include <optional>
#include <string>

namespace dumpcfg {

// A key handle that closes itself.
class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle();
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;

    // 0, or the code of RegOpenKeyExW / RegCreateKeyExW. options: REG_OPTION_OPEN_LINK
    // opens a link at the path's last level as itself.
    unsigned long Open(HKEY root, const std::wstring& path, REGSAM access, DWORD options = 0);
    unsigned long Create(HKEY root, const std::wstring& path, REGSAM access);
    HKEY get() const { return key_; }

    // Writes the value exactly as given, or deletes it (an absent value is no failure).
    unsigned long Set(const std::wstring& name, const std::optional<RawValue>& value) const;
    // Values and subkeys the key holds.
    unsigned long Count(DWORD& values, DWORD& subkeys) const;

    // Closes the key now rather than at the end of the scope.
    void Close();

private:
    HKEY key_ = nullptr;
};

} // namespace dumpcfg
