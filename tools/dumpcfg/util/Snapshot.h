#pragma once

#include "tools/dumpcfg/util/Exit.h"
#include "tools/dumpcfg/util/KeyTree.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

// Registry views: the 64-bit one unless the 32-bit view is asked for.
constexpr REGSAM kView64 = KEY_WOW64_64KEY;
constexpr REGSAM kView32 = KEY_WOW64_32KEY;

// One key read once through one handle: every value with its type and the
// names of its subkeys, or the code that kept it from being read.
struct KeySnapshot {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path;
    REGSAM view = kView64;
    bool exists = false;
    unsigned long error = 0;   // nonzero: the key could not be read
    // With error, when one entry of the key or below it stopped the read:
    // which one and why, escaped for printing ("its value \"v<U+0000>x\" ...").
    std::wstring why;
    std::vector<NamedValue> values;
    std::vector<std::wstring> subkeys;
    // With TakeTreeSnapshot: every level below the key, values and all.
    bool treesRead = false;
    std::vector<KeyTree> trees;

    // Registry names are case-insensitive.
    const RawValue* Find(const std::wstring& name) const;
    std::optional<RawValue> Get(const std::wstring& name) const;
    // "HKLM\System\..." as people write the key, escaped for printing.
    std::wstring Shown() const;
    // Shown, and with error the entry that stopped the read.
    std::wstring ShownWithError() const;
};

// "cannot read HKLM\...: its key ...: 123 (0x0000007B): ..." and its exit.
Failure ReadFailure(const KeySnapshot& key);

// Every value of the open key (longestName and longestData: the key's figures
// as RegQueryInfoKeyW gave them, grown should a value outgrow them; count: how
// many values it gave, or unknown to list until there are no more): 0, or the
// code of the read that failed.
unsigned long ReadValues(HKEY key, DWORD longestName, DWORD longestData, std::vector<NamedValue>& values,
                         DWORD count = MAXDWORD);

// Why such a name is refused: "its value \"v<U+0000>x\" holds a NUL ...".
std::wstring NulNameWhy(const wchar_t* what, const std::wstring& name);
// The first value whose name holds a NUL, or null.
const NamedValue* FindNulName(const std::vector<NamedValue>& values);

KeySnapshot TakeSnapshot(HKEY root, const std::wstring& path, REGSAM view = kView64);
KeySnapshot TakeSnapshot(HKEY key, HKEY root, const std::wstring& path, REGSAM view);
// The same, and every level below the key.
KeySnapshot TakeTreeSnapshot(HKEY root, const std::wstring& path, REGSAM view = kView64);

// "HKLM\" or "HKCU\" and the path.
std::wstring RootedName(HKEY root, const std::wstring& path);

} // namespace dumpcfg
