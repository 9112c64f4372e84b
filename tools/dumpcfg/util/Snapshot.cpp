#include "tools/dumpcfg/util/Snapshot.h"

#include "tools/dumpcfg/util/KeyHandle.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>

namespace dumpcfg {

// The pointer leads into values, so it lasts only as long as the snapshot and that vector stay
// unchanged; Get hands out a copy instead.
const RawValue* KeySnapshot::Find(const std::wstring& name) const {
    const auto found = std::find_if(values.begin(), values.end(), [&](const NamedValue& v) { return SameName(v.name, name); });
    return found == values.end() ? nullptr : &found->value;
}

std::optional<RawValue> KeySnapshot::Get(const std::wstring& name) const {
    const RawValue* value = Find(name);
    if (value == nullptr) return std::nullopt;
    return *value;
}

std::wstring RootedName(HKEY root, const std::wstring& path) {
    if (root == HKEY_LOCAL_MACHINE) return L"HKLM\\" + path;
    if (root == HKEY_CURRENT_USER) return L"HKCU\\" + path;
    return path;
}

std::wstring KeySnapshot::Shown() const {
    // An application's name is part of the path, and may hold anything.
    return dumpcfg::Shown(RootedName(root, path)) + (view == kView32 ? L" (32-bit view)" : L"");
}

std::wstring KeySnapshot::ShownWithError() const { return why.empty() ? Shown() : Shown() + L": " + why; }

Failure ReadFailure(const KeySnapshot& key) { return Win32Failure(L"cannot read " + key.ShownWithError(), key.error); }

std::wstring NulNameWhy(const wchar_t* what, const std::wstring& name) {
    return std::wstring(what) + L" \"" + dumpcfg::Shown(name) + L"\": the name holds a NUL, which every registry call "
           L"would take as the end of the name (\"" + dumpcfg::Shown(name.substr(0, name.find(L'\0'))) +
           L"\"); refused: nothing is written or deleted under either name";
}

const NamedValue* FindNulName(const std::vector<NamedValue>& values) {
    const auto found = std::find_if(values.begin(), values.end(), [](const NamedValue& v) { return HoldsNul(v.name); });
    return found == values.end() ? nullptr : &*found;
}

namespace {

// A key that could not be opened: a missing one is absent; any other code
// keeps it from being read.
KeySnapshot Unread(HKEY root, const std::wstring& path, REGSAM view, unsigned long status) {
    KeySnapshot snapshot;
    snapshot.root = root;
    snapshot.path = path;
    snapshot.view = view;
    // A missing key keeps exists false and error 0, so it can be told from one that is there but,
    // say, denies access.
    if (status != ERROR_FILE_NOT_FOUND) {
        snapshot.exists = true;
        snapshot.error = status;
    }
    return snapshot;
}

// What makes a key opened as itself a registry link: its SymbolicLinkValue, a REG_LINK.
bool HoldsLink(const std::vector<NamedValue>& values) {
    return std::any_of(values.begin(), values.end(), [](const NamedValue& v) {
        return v.value.type == REG_LINK && SameName(v.name, L"SymbolicLinkValue");
    });
}

} // namespace

unsigned long ReadValues(HKEY key, DWORD longestName, DWORD longestData, std::vector<NamedValue>& values,
                         DWORD count) {
    values.clear();
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    // Each listing is a round trip to the registry: with the count known, the
    // one that would only say there is no more is not made.
    for (DWORD index = 0; index < count;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LSTATUS status =
            RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) return 0;
        if (status == ERROR_MORE_DATA) {
            // A value grew since the count; ask again with room for it.
            name.resize(name.size() * 2 + 256);
            data.resize(std::max<size_t>(data.size() * 2, dataSize + 1));
            continue;
        }
        if (status != ERROR_SUCCESS) return static_cast<unsigned long>(status);
        NamedValue value;
        value.name.assign(name.data(), nameLength);
        value.value.type = type;
        value.value.data.assign(data.begin(), data.begin() + dataSize);
        values.push_back(std::move(value));
        ++index;
    }
    return 0;
}

namespace {

// The names of the open key's subkeys, longest as RegQueryInfoKeyW gave it and
// grown should a name outgrow it: 0, or the code of the listing that failed.
// A name that holds a NUL stops it, and why says so.
unsigned long ReadSubkeys(HKEY key, DWORD longest, std::vector<std::wstring>& subkeys, std::wstring& why) {
    std::vector<wchar_t> subkey(longest + 1);
    for (DWORD index = 0;;) {
        DWORD length = static_cast<DWORD>(subkey.size());
        const LSTATUS status = RegEnumKeyExW(key, index, subkey.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return 0;
        if (status == ERROR_MORE_DATA) {
            subkey.resize(subkey.size() * 2 + 256);
            continue;
        }
        if (status != ERROR_SUCCESS) return static_cast<unsigned long>(status);
        subkeys.emplace_back(subkey.data(), length);
        if (HoldsNul(subkeys.back())) {
            why = NulNameWhy(L"its key", subkeys.back());
            return kNameHoldsNul;
        }
        ++index;
    }
}

// Every value and subkey name of the open key into snapshot: 0, or the code
// that stopped the read.
unsigned long ReadKey(HKEY key, KeySnapshot& snapshot) {
    DWORD subkeys = 0, longestName = 0, longestData = 0, longestSubkey = 0, valueCount = 0;
    const LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                                            &valueCount, &longestName, &longestData, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return static_cast<unsigned long>(status);
    if (const unsigned long read = ReadValues(key, longestName, longestData, snapshot.values, valueCount)) return read;
    if (const NamedValue* cut = FindNulName(snapshot.values)) {
        snapshot.why = NulNameWhy(L"its value", cut->name);
        return kNameHoldsNul;
    }
    // None when the key was read: listing them would only say so again.
    if (subkeys == 0) return 0;
    return ReadSubkeys(key, longestSubkey, snapshot.subkeys, snapshot.why);
}

} // namespace

KeySnapshot TakeSnapshot(HKEY root, const std::wstring& path, REGSAM view) {
    KeyHandle key;
    const unsigned long status = key.Open(root, path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view);
    if (status != ERROR_SUCCESS) return Unread(root, path, view, status);
    return TakeSnapshot(key.Get(), root, path, view);
}

KeySnapshot TakeTreeSnapshot(HKEY root, const std::wstring& path, REGSAM view) {
    KeyHandle key;
    const unsigned long status =
        key.Open(root, path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view, REG_OPTION_OPEN_LINK);
    if (status != ERROR_SUCCESS) {
        KeySnapshot snapshot = Unread(root, path, view, status);
        snapshot.treesRead = snapshot.error == 0;
        return snapshot;
    }
    KeySnapshot snapshot = TakeSnapshot(key.Get(), root, path, view);
    // The key itself a link: what it names would be read, and written by what
    // plans from this snapshot. Opened as itself, its values say so.
    if (snapshot.error == 0 && HoldsLink(snapshot.values)) return Unread(root, path, view, kStoppedOnLink);
    if (snapshot.error != 0) return snapshot;
    // No key below: nothing to read there.
    if (!snapshot.subkeys.empty()) snapshot.error = ReadTreesBelow(key.Get(), view, snapshot.trees, snapshot.why);
    snapshot.treesRead = snapshot.error == 0;
    return snapshot;
}

KeySnapshot TakeSnapshot(HKEY key, HKEY root, const std::wstring& path, REGSAM view) {
    KeySnapshot snapshot;
    snapshot.root = root;
    snapshot.path = path;
    snapshot.view = view;
    snapshot.exists = true;
    snapshot.error = ReadKey(key, snapshot);
    return snapshot;
}

} // namespace dumpcfg
