/*
 * Reads the keys below an open registry key into a tree in memory, compares such trees, and
 * changes the registry from one tree to another. Reading and writing both recurse level by level,
 * opening each key relative to its parent's handle and testing it for a link before going further.
 * Writing works from the difference between an earlier reading and the wanted tree, so that
 * reading should be fresh. The first failure ends the work, what was already written stays, and
 * the text set just before each step tells the caller where it stopped.
 */
#include "tools/dumpcfg/util/KeyTree.h"

#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/Snapshot.h"
#include "tools/dumpcfg/util/Text.h"

#include "base/win/Handles.h"

#include <algorithm>

namespace dumpcfg {
namespace {

// What a level is opened for: read, listed, written, and deleted.
constexpr REGSAM kLevelAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;

// A key listed but not found when opened was deleted meanwhile, and the next
// one took its index; the same name again and again is no key that went.
constexpr unsigned kOpenTries = 3;

// The longest key name read before a listing gives up.
constexpr size_t kLongestKeyName = 32768;

// The name of the key's subkey at index, read through buffer (grown up to the
// longest key name read); ERROR_NO_MORE_ITEMS past the last one.
LSTATUS NameAt(HKEY key, DWORD index, std::vector<wchar_t>& buffer, std::wstring& name) {
    for (;;) {
        // RegEnumKeyExW overwrites units with the length it found, so it is set afresh on each
        // pass. A buffer of 256 doubles seven times to reach 32768; after that ERROR_MORE_DATA
        // goes back to the caller.
        DWORD units = static_cast<DWORD>(buffer.size());
        const LSTATUS listed = RegEnumKeyExW(key, index, buffer.data(), &units, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_MORE_DATA && buffer.size() < kLongestKeyName) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // Assigned by length, not up to the first NUL, so that HoldsNul can still see a NUL inside
        // the name.
        if (listed == ERROR_SUCCESS) name.assign(buffer.data(), units);
        return listed;
    }
}

// The level itself, never what a link there names; never a name cut at a NUL.
unsigned long OpenLevel(HKEY parent, const std::wstring& name, REGSAM access, VyrWin::RegKey& level) {
    if (HoldsNul(name)) return kNameHoldsNul;
    return static_cast<unsigned long>(RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, access, level.Out()));
}

// A link made there since the open is opened as itself, not followed.
unsigned long CreateLevel(HKEY parent, const std::wstring& name, REGSAM access, VyrWin::RegKey& level) {
    if (HoldsNul(name)) return kNameHoldsNul;
    // The disposition is not asked for: the key may have been made by someone else since the open
    // failed, so MakeTree tests the result with IsLink either way.
    return static_cast<unsigned long>(RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_OPEN_LINK, access,
                                                      nullptr, level.Out(), nullptr));
}

const std::wstring& NameOf(const NamedValue& value) { return value.name; }
const std::wstring& TreeName(const KeyTree& tree) { return tree.name; }

// With equal sizes, finding each value of a in b is enough, provided a holds no name twice, as is
// the case for values read from one key.
bool SameValues(const std::vector<NamedValue>& a, const std::vector<NamedValue>& b) {
    if (a.size() != b.size()) return false;
    const NameIndex inB(b, NameOf);
    return std::all_of(a.begin(), a.end(), [&](const NamedValue& value) {
        const size_t other = inB.Find(value.name);
        return other != NameIndex::npos && b[other].value == value.value;
    });
}

// The trees' own names are not compared, since the callers have already paired them by name. Two
// links read by ReadLevel count as the same whatever they point to, because only the flag is
// recorded for them.
bool SameTree(const KeyTree& a, const KeyTree& b) {
    return a.link == b.link && SameValues(a.values, b.values) && SameTrees(a.subkeys, b.subkeys);
}

// The pointer returned by either Lookup points into the vector and is good only while that vector
// is unchanged.
const RawValue* Lookup(const std::vector<NamedValue>& values, const std::wstring& name) {
    const auto found = std::find_if(values.begin(), values.end(), [&](const NamedValue& v) { return SameName(v.name, name); });
    return found == values.end() ? nullptr : &found->value;
}

const KeyTree* Lookup(const std::vector<KeyTree>& trees, const std::wstring& name) {
    const auto found = std::find_if(trees.begin(), trees.end(), [&](const KeyTree& t) { return SameName(t.name, name); });
    return found == trees.end() ? nullptr : &*found;
}

// Deletes every level below the open one, deepest first, each through its own
// handle: a link met on the way is refused, never followed.
unsigned long DeleteBelow(HKEY key, REGSAM view, const std::wstring& shown, std::wstring& operation) {
    std::vector<wchar_t> name(256);
    for (;;) {
        std::wstring child;
        // Index 0 each time: deleting a child moves the next one down to it. The loop ends because
        // each pass either deletes a child or returns.
        const LSTATUS listed = NameAt(key, 0, name, child);
        if (listed == ERROR_NO_MORE_ITEMS) return 0;
        operation = L"listing the keys of " + Shown(shown);
        if (listed != ERROR_SUCCESS) return static_cast<unsigned long>(listed);
        const std::wstring childShown = shown + L"\\" + child;
        VyrWin::RegKey level;
        operation = L"opening " + Shown(childShown);
        if (const unsigned long status = OpenLevel(key, child, kLevelAccess | view, level)) return status;
        if (IsLink(level.Get())) {
            operation = L"removing " + Shown(childShown) + L": it is a registry link, which is never followed";
            return kStoppedOnLink;
        }
        // The levels below go first because RegDeleteKeyExW refuses a key that still has subkeys.
        // The recursion overwrites operation, so it is set again afterwards.
        if (const unsigned long status = DeleteBelow(level.Get(), view, childShown, operation)) return status;
        operation = L"removing " + Shown(childShown);
        // An empty name is the key of the handle itself.
        if (const LSTATUS deleted = RegDeleteKeyExW(level.Get(), L"", view, 0)) return static_cast<unsigned long>(deleted);
    }
}

// Of tree, only the name and the recorded links are used. What gets deleted is whatever
// DeleteBelow finds in the registry now, including keys added since the reading.
unsigned long DeleteTree(HKEY parent, REGSAM view, const KeyTree& tree, const std::wstring& shown,
                         std::wstring& operation) {
    operation = L"removing " + Shown(shown) + L": it or a key below it is a registry link, which is never followed";
    // Checked whole first, so that a link anywhere leaves the tree as it was.
    if (tree.link || !FindLink(tree.subkeys).empty()) return kStoppedOnLink;
    VyrWin::RegKey level;
    operation = L"opening " + Shown(shown);
    unsigned long status = OpenLevel(parent, tree.name, kLevelAccess | view, level);
    // Already gone is what the caller wanted, so it is a success.
    if (status == ERROR_FILE_NOT_FOUND) return 0;
    if (status != 0) return status;
    // The check above covered links seen when the tree was read; this one catches a key replaced
    // by a link since then.
    if (IsLink(level.Get())) {
        operation = L"removing " + Shown(shown) + L": it is a registry link, which is never followed";
        return kStoppedOnLink;
    }
    if ((status = DeleteBelow(level.Get(), view, shown, operation)) != 0) return status;
    operation = L"removing " + Shown(shown);
    return static_cast<unsigned long>(RegDeleteKeyExW(level.Get(), L"", view, 0));
}

// The open level's values from had to wanted: those gone deleted, those new
// or changed written.
unsigned long WriteLevelValues(HKEY level, const std::vector<NamedValue>& had, const std::vector<NamedValue>& wanted,
                               const std::wstring& shown, std::wstring& operation) {
    // Both lists are compared with each other, not with the live key. With had A=1, B=2, C=3 and
    // wanted B=2, C=4, D=5, A is deleted, B is left alone, and C and D are written.
    const NameIndex inWanted(wanted, NameOf), inHad(had, NameOf);
    for (const NamedValue& value : had) {
        if (inWanted.Contains(value.name)) continue;
        // A value with an empty name is the key's default value, so the message gives it a
        // readable name.
        operation = L"deleting " + Shown(shown + L"\\" + (value.name.empty() ? L"(default)" : value.name));
        if (HoldsNul(value.name)) return kNameHoldsNul;
        const LSTATUS deleted = RegDeleteValueW(level, value.name.c_str());
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return static_cast<unsigned long>(deleted);
    }
    for (const NamedValue& value : wanted) {
        const size_t was = inHad.Find(value.name);
        if (was != NameIndex::npos && had[was].value == value.value) continue;
        operation = L"writing " + Shown(shown + L"\\" + (value.name.empty() ? L"(default)" : value.name));
        if (HoldsNul(value.name)) return kNameHoldsNul;
        const LSTATUS set = RegSetValueExW(level, value.name.c_str(), 0, value.value.type, value.value.data.data(),
                                           static_cast<DWORD>(value.value.data.size()));
        if (set != ERROR_SUCCESS) return static_cast<unsigned long>(set);
    }
    return 0;
}

// Brings one key to its wanted state: its values first, then the keys below through MakeTrees,
// which calls back here for each changed child. now is null for a key the earlier reading did not
// have.
unsigned long MakeTree(HKEY parent, REGSAM view, const KeyTree* now, const KeyTree& wanted, const std::wstring& shown,
                       std::wstring& operation) {
    if ((now != nullptr && now->link) || wanted.link) {
        operation = L"writing " + Shown(shown) + L": it is a registry link, which is never followed";
        return kStoppedOnLink;
    }
    VyrWin::RegKey level;
    operation = L"opening " + Shown(shown) + L" for writing";
    unsigned long status = OpenLevel(parent, wanted.name, kLevelAccess | view, level);
    // Creation is tried only when the open finds nothing, so operation tells a failed open from a
    // failed creation.
    if (status == ERROR_FILE_NOT_FOUND) {
        operation = L"creating " + Shown(shown);
        status = CreateLevel(parent, wanted.name, kLevelAccess | view, level);
    }
    if (status != 0) return status;
    // Opened as itself: a link made since it was read is not written through.
    if (IsLink(level.Get())) {
        operation = L"writing " + Shown(shown) + L": it is a registry link, which is never followed";
        return kStoppedOnLink;
    }
    // A named empty vector makes both arms of the conditional below const lvalues, so now->values
    // is passed by reference and not copied.
    const std::vector<NamedValue> none;
    if (const unsigned long written = WriteLevelValues(level.Get(), now != nullptr ? now->values : none, wanted.values,
                                                       shown, operation))
        return written;
    const std::vector<KeyTree> empty;
    // level stays open during the recursion, because the children are opened relative to its
    // handle.
    return MakeTrees(level.Get(), view, now != nullptr ? now->subkeys : empty, wanted.subkeys, shown, operation);
}

} // namespace

bool IsLink(HKEY key) {
    DWORD type = REG_NONE;
    // Only the type is asked for, and it must be REG_LINK, since an ordinary key may hold a value
    // of that name. Any failed query reads as "no link", so the handle needs KEY_QUERY_VALUE,
    // which both access masks used here include.
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

const KeyTree* FindTree(const std::vector<KeyTree>& trees, const std::wstring& name) { return Lookup(trees, name); }

const KeyTree* KeyTree::Find(const std::wstring& subkey) const { return Lookup(subkeys, subkey); }

const RawValue* KeyTree::FindValue(const std::wstring& value) const { return Lookup(values, value); }

// Recurses through SameTree, so one differing value at any depth makes the whole lists differ. The
// equal sizes make the one-way search enough as long as a has no name twice.
bool SameTrees(const std::vector<KeyTree>& a, const std::vector<KeyTree>& b) {
    if (a.size() != b.size()) return false;
    const NameIndex inB(b, TreeName);
    return std::all_of(a.begin(), a.end(), [&](const KeyTree& tree) {
        const size_t other = inB.Find(tree.name);
        return other != NameIndex::npos && SameTree(tree, b[other]);
    });
}

// Searches depth first in stored order. For a key a whose subkey b is a link, the inner call
// returns "b" and the outer one "a\b"; an empty result means no link, which relies on subkeys
// having non-empty names.
std::wstring FindLink(const std::vector<KeyTree>& trees) {
    for (const KeyTree& tree : trees) {
        if (tree.link) return tree.name;
        const std::wstring below = FindLink(tree.subkeys);
        if (!below.empty()) return tree.name + L"\\" + below;
    }
    return {};
}

namespace {

// Declared ahead because ReadLevel and ReadLevels call each other, one for a single key and the
// other for the list of keys below it.
unsigned long ReadLevels(HKEY key, REGSAM view, const std::wstring& below, std::vector<KeyTree>& trees,
                         std::wstring& why);

// One level listed and opened, at path: its values and the levels below it,
// unless it is a link.
unsigned long ReadLevel(HKEY level, REGSAM view, const std::wstring& path, KeyTree& tree, std::wstring& why) {
    tree.link = IsLink(level);
    // A link ends the descent with success: its values and subkeys stay empty, and the flag alone
    // tells later steps to keep off it.
    if (tree.link) return 0;
    // Room for the longest name the registry allows.
    if (const unsigned long status = ReadValues(level, 16383, 1023, tree.values)) return status;
    if (const NamedValue* cut = FindNulName(tree.values)) {
        why = NulNameWhy((L"the value in its key \"" + Shown(path) + L"\"").c_str(), cut->name);
        return kNameHoldsNul;
    }
    return ReadLevels(level, view, path + L"\\", tree.subkeys, why);
}

// ReadTreesBelow for the level at below ("a\\b\\"; empty for the key itself).
unsigned long ReadLevels(HKEY key, REGSAM view, const std::wstring& below, std::vector<KeyTree>& trees,
                         std::wstring& why) {
    // Cleared so that nothing from an earlier reading is mixed in. After a failure trees holds
    // just the keys read completely before it.
    trees.clear();
    std::vector<wchar_t> name(256);
    std::wstring missing;
    unsigned tries = 0;
    // index moves on only after a key was read in full. If B at index 1 vanishes between listing
    // and opening, index 1 is listed again and now gives C, which would be skipped if the index
    // had advanced.
    for (DWORD index = 0;;) {
        KeyTree tree;
        const LSTATUS listed = NameAt(key, index, name, tree.name);
        if (listed == ERROR_NO_MORE_ITEMS) return 0;
        if (listed != ERROR_SUCCESS) return static_cast<unsigned long>(listed);
        const std::wstring path = below + tree.name;
        // OpenLevel would refuse such a name too, but here why can say which key it was.
        if (HoldsNul(tree.name)) {
            why = NulNameWhy(L"its key", path);
            return kNameHoldsNul;
        }
        VyrWin::RegKey level;
        const unsigned long opened = OpenLevel(key, tree.name, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view, level);
        if (opened == ERROR_FILE_NOT_FOUND) {
            // Counts failures in a row for one name. A different name starts again at 1; the same
            // name listed a third time without opening ends the reading with ERROR_FILE_NOT_FOUND.
            tries = SameName(tree.name, missing) ? tries + 1 : 1;
            missing = tree.name;
            if (tries < kOpenTries) continue;
            why = L"its key \"" + Shown(path) + L"\" is listed but cannot be opened (" + std::to_wstring(tries) +
                  L" tries)";
            return opened;
        }
        if (opened != 0) {
            why = L"its key \"" + Shown(path) + L"\" cannot be opened";
            return opened;
        }
        if (const unsigned long status = ReadLevel(level.Get(), view, path, tree, why)) return status;
        trees.push_back(std::move(tree));
        // A key that was read ends the run of failures, so a later miss starts counting from 1.
        missing.clear();
        tries = 0;
        ++index;
    }
}

} // namespace

unsigned long ReadTreesBelow(HKEY key, REGSAM view, std::vector<KeyTree>& trees, std::wstring& why) {
    // The empty prefix makes the paths in why start at the first subkey's name, without a leading
    // backslash.
    return ReadLevels(key, view, L"", trees, why);
}

unsigned long MakeTrees(HKEY parent, REGSAM view, const std::vector<KeyTree>& now, const std::vector<KeyTree>& wanted,
                        const std::wstring& shownParent, std::wstring& operation) {
    // With now holding A and B, and wanted holding a changed B and a new C, A is deleted first,
    // then B is updated in place, then C is created with had null.
    const NameIndex inWanted(wanted, TreeName), inNow(now, TreeName);
    for (const KeyTree& tree : now) {
        if (inWanted.Contains(tree.name)) continue;
        // A link in now that wanted lacks is not dropped quietly: DeleteTree returns
        // kStoppedOnLink and the whole call ends there.
        if (const unsigned long status = DeleteTree(parent, view, tree, shownParent + L"\\" + tree.name, operation))
            return status;
    }
    for (const KeyTree& tree : wanted) {
        const size_t at = inNow.Find(tree.name);
        const KeyTree* had = at != NameIndex::npos ? &now[at] : nullptr;
        // An unchanged tree is not even opened, so changes made to it since the reading go
        // unnoticed. A link present on both sides is passed over here too, rather than refused by
        // MakeTree.
        if (had != nullptr && SameTree(*had, tree)) continue;
        if (const unsigned long status = MakeTree(parent, view, had, tree, shownParent + L"\\" + tree.name, operation))
            return status;
    }
    return 0;
}

} // namespace dumpcfg
