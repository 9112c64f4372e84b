/*
 * Copies registry keys into in-memory snapshots, turns raw values into numbers or text and back,
 * and wraps the handle through which values are written. A snapshot keeps type and bytes
 * untouched, so comparing two of them shows a change in either. Reading by path opens the key with
 * a KeyHandle and passes that handle to the overload that enumerates. Failures travel as Win32
 * codes, in the snapshot's error field or as a return value, so a caller must check the code
 * before relying on the contents.
 */
#include "Registry.h"

#include <algorithm>
#include <cwctype>

namespace dumpcfg {

// The bytes are taken in memory order, which is little-endian on Windows: 7 becomes 07 00 00 00,
// the order AsNumber puts together again.
RawValue RawValue::Dword(DWORD number) {
    RawValue v;
    v.type = REG_DWORD;
    const auto* bytes = reinterpret_cast<const BYTE*>(&number);
    v.data.assign(bytes, bytes + sizeof number);
    return v;
}

RawValue RawValue::Text(const std::wstring& text, DWORD type) {
    RawValue v;
    v.type = type;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The + 1 counts the terminator, so even an empty text yields two bytes, and "ab" yields six.
    v.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return v;
}

std::optional<DWORD> AsNumber(const RawValue& value) {
    if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD)) return std::nullopt;
    DWORD number = 0;
    // Runs from the last byte to the first because the lowest byte is stored first: 2C 01 00 00
    // gives 0x012C, 300.
    for (size_t i = sizeof(DWORD); i-- > 0;) number = (number << 8) | value.data[i];
    return number;
}

std::optional<std::wstring> AsText(const RawValue& value) {
    if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || value.data.size() % sizeof(wchar_t) != 0)
        return std::nullopt;
    std::wstring text(value.data.size() / sizeof(wchar_t), L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    // Drops one terminator at most. A string stored without one is still accepted, and one stored
    // with two keeps a NUL that callers can detect.
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    // Lengths are passed explicitly, so a NUL inside a name takes part in the comparison; TRUE
    // ignores case by ordinal rules, independent of the user's locale.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

const RawValue* KeySnapshot::Find(const std::wstring& name) const {
    for (const NamedValue& v : values)
        if (SameName(v.name, name)) return &v.value;
    return nullptr;
}

// Returns a copy, which outlives the snapshot, while the pointer from Find is valid only as long
// as the values vector is unchanged.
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
    return RootedName(root, path) + (view == kView32 ? L" (32-bit view)" : L"");
}

KeySnapshot TakeSnapshot(HKEY root, const std::wstring& path, REGSAM view) {
    KeyHandle key;
    const unsigned long status = key.Open(root, path, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view);
    if (status != ERROR_SUCCESS) {
        KeySnapshot snapshot;
        snapshot.root = root;
        snapshot.path = path;
        snapshot.view = view;
        // A missing key is absent; any other code keeps it from being read.
        if (status != ERROR_FILE_NOT_FOUND) {
            // exists together with a nonzero error means "there, but unreadable", so a denied key
            // is not mistaken for an absent one. Absent is exists false with error 0.
            snapshot.exists = true;
            snapshot.error = status;
        }
        return snapshot;
    }
    return TakeSnapshot(key.get(), root, path, view);
}

// Borrows the handle and leaves closing it to the caller; it needs query and enumerate rights.
// root, path and view are only recorded, not used to open anything. After a failure midway, the
// snapshot holds what was read so far and a nonzero error.
KeySnapshot TakeSnapshot(HKEY key, HKEY root, const std::wstring& path, REGSAM view) {
    KeySnapshot snapshot;
    snapshot.root = root;
    snapshot.path = path;
    snapshot.view = view;
    snapshot.exists = true;
    DWORD longestName = 0, longestData = 0, longestSubkey = 0;
    LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longestSubkey, nullptr, nullptr,
                                      &longestName, &longestData, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
        snapshot.error = static_cast<unsigned long>(status);
        return snapshot;
    }
    // The reported name length leaves out the terminator, hence the + 1. For the data it keeps the
    // buffer from being empty when no value holds any bytes.
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD index = 0;;) {
        // Both sizes go in as capacity and come out as length, so they must be set again before
        // each call.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        status = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_MORE_DATA) {
            // A value grew since the count; ask again with room for it.
            name.resize(name.size() * 2 + 256);
            // The index stays put, so the same value is asked for again. With a 5-byte buffer and
            // 40 bytes needed, the new size is max(10, 41) = 41.
            data.resize(std::max<size_t>(data.size() * 2, dataSize + 1));
            continue;
        }
        if (status != ERROR_SUCCESS) {
            snapshot.error = static_cast<unsigned long>(status);
            return snapshot;
        }
        NamedValue value;
        value.name.assign(name.data(), nameLength);
        value.value.type = type;
        value.value.data.assign(data.begin(), data.begin() + dataSize);
        snapshot.values.push_back(std::move(value));
        ++index;
    }
    std::vector<wchar_t> subkey(longestSubkey + 1);
    for (DWORD index = 0;;) {
        DWORD length = static_cast<DWORD>(subkey.size());
        status = RegEnumKeyExW(key, index, subkey.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_MORE_DATA) {
            subkey.resize(subkey.size() * 2 + 256);
            continue;
        }
        if (status != ERROR_SUCCESS) {
            snapshot.error = static_cast<unsigned long>(status);
            return snapshot;
        }
        snapshot.subkeys.emplace_back(subkey.data(), length);
        ++index;
    }
    return snapshot;
}

std::wstring Expand(const std::wstring& text) {
    // The first call only measures, terminator included. If either call fails, or the result has
    // outgrown the buffer by the second call, the text comes back unexpanded.
    const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::wstring expanded(size, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
    if (written == 0 || written > size) return text;
    expanded.resize(written - 1);
    return expanded;
}

namespace {

struct TypeEntry {
    DWORD type;
    const wchar_t* name;
};

constexpr TypeEntry kTypes[] = {{REG_NONE, L"REG_NONE"},
                                {REG_SZ, L"REG_SZ"},
                                {REG_EXPAND_SZ, L"REG_EXPAND_SZ"},
                                {REG_BINARY, L"REG_BINARY"},
                                {REG_DWORD, L"REG_DWORD"},
                                {REG_DWORD_BIG_ENDIAN, L"REG_DWORD_BIG_ENDIAN"},
                                {REG_LINK, L"REG_LINK"},
                                {REG_MULTI_SZ, L"REG_MULTI_SZ"},
                                {REG_RESOURCE_LIST, L"REG_RESOURCE_LIST"},
                                {REG_FULL_RESOURCE_DESCRIPTOR, L"REG_FULL_RESOURCE_DESCRIPTOR"},
                                {REG_RESOURCE_REQUIREMENTS_LIST, L"REG_RESOURCE_REQUIREMENTS_LIST"},
                                {REG_QWORD, L"REG_QWORD"}};

constexpr wchar_t kOtherType[] = L"REG_TYPE_";

} // namespace

std::wstring TypeName(DWORD type) {
    for (const TypeEntry& entry : kTypes)
        if (entry.type == type) return entry.name;
    // Types outside the table keep their number in the name, as REG_TYPE_77, so that TypeByName
    // can turn it back.
    return kOtherType + std::to_wstring(type);
}

std::optional<DWORD> TypeByName(const std::wstring& name) {
    for (const TypeEntry& entry : kTypes)
        if (name == entry.name) return entry.type;
    const std::wstring prefix = kOtherType;
    // Ten digits are enough for 4294967295, and the limit keeps the sum below from overflowing.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name.size() <= prefix.size() + 10) {
        unsigned long long number = 0;
        for (size_t i = prefix.size(); i < name.size(); ++i) {
            if (!std::iswdigit(name[i])) return std::nullopt;
            number = number * 10 + static_cast<unsigned>(name[i] - L'0');
        }
        // The round trip admits one spelling for each type: REG_TYPE_4 is refused because 4 is
        // named REG_DWORD, and REG_TYPE_077 because of its leading zero.
        if (number <= 0xFFFFFFFFull && TypeName(static_cast<DWORD>(number)) == name) return static_cast<DWORD>(number);
    }
    return std::nullopt;
}

KeyHandle::~KeyHandle() { Close(); }

void KeyHandle::Close() {
    if (key_ != nullptr) RegCloseKey(key_);
    // Cleared so that a later Close, from the destructor or a second Open, does not close the same
    // handle twice.
    key_ = nullptr;
}

unsigned long KeyHandle::Open(HKEY root, const std::wstring& path, REGSAM access) {
    // Releases a key held from an earlier call, whose handle would otherwise be overwritten and
    // leaked.
    Close();
    return static_cast<unsigned long>(RegOpenKeyExW(root, path.c_str(), 0, access, &key_));
}

// Opens the key if it already exists and does not tell the caller which of the two happened.
unsigned long KeyHandle::Create(HKEY root, const std::wstring& path, REGSAM access) {
    Close();
    return static_cast<unsigned long>(
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, access, nullptr, &key_, nullptr));
}

unsigned long KeyHandle::Set(const std::wstring& name, const std::optional<RawValue>& value) const {
    if (!value) {
        const LSTATUS status = RegDeleteValueW(key_, name.c_str());
        return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<unsigned long>(status);
    }
    return static_cast<unsigned long>(RegSetValueExW(key_, name.c_str(), 0, value->type, value->data.data(),
                                                     static_cast<DWORD>(value->data.size())));
}

unsigned long KeyHandle::Count(DWORD& values, DWORD& subkeys) const {
    return static_cast<unsigned long>(RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                                       &values, nullptr, nullptr, nullptr, nullptr));
}

} // namespace dumpcfg
