#pragma once

#include "tools/dumpcfg/util/RawValue.h"

#include <windows.h>

#include <string>
#include <vector>

namespace dumpcfg {

// Win32's code for a key that is a registry link where none may be
// (ERROR_STOPPED_ON_SYMLINK), which MinGW-w64's headers lack.
constexpr unsigned long kStoppedOnLink = 681;

// One key below another: its values and the keys below it, each level opened
// as itself, never as what a link there names.
struct KeyTree {
    std::wstring name;
    bool link = false;   // a registry link: neither read nor written past
    std::vector<NamedValue> values;
    std::vector<KeyTree> subkeys;

    // Registry names are case-insensitive.
    const KeyTree* Find(const std::wstring& subkey) const;
    const RawValue* FindValue(const std::wstring& value) const;
};

// The key is a registry link (it holds a REG_LINK SymbolicLinkValue): a key
// opened with REG_OPTION_OPEN_LINK is the link itself.
bool IsLink(HKEY key);

// The tree of that name (registry names are case-insensitive), or null.
const KeyTree* FindTree(const std::vector<KeyTree>& trees, const std::wstring& name);

// The same values and keys, in any order, names compared as the registry does.
bool SameTrees(const std::vector<KeyTree>& a, const std::vector<KeyTree>& b);
// A link anywhere in the trees: the first one's path below them ("a\b"), or empty.
std::wstring FindLink(const std::vector<KeyTree>& trees);

// Every level below the open key (its values not read): 0, or the code of
// the read that failed, and in why the entry that stopped it when one did (a
// name that holds a NUL, a key listed that cannot be opened after a few tries).
unsigned long ReadTreesBelow(HKEY key, REGSAM view, std::vector<KeyTree>& trees, std::wstring& why);

// Makes the keys below parent hold what wanted holds: values written and
// deleted, keys created, keys not wanted deleted with all below them. now is
// what they hold; a link is never written into or deleted (681). operation
// names the step that failed.
unsigned long MakeTrees(HKEY parent, REGSAM view, const std::vector<KeyTree>& now, const std::vector<KeyTree>& wanted,
                        const std::wstring& shownParent, std::wstring& operation);

} // namespace dumpcfg
