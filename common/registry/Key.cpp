#include "common/registry/Key.h"

#include "base/trace/ModuleTrace.h"
#include "common/registry/TracedName.h"

#include "base/win/Handles.h"

#include <string>

namespace Registry {

namespace {

// Win32's code for an open that stopped at a link (ERROR_STOPPED_ON_SYMLINK),
// which MinGW-w64's headers lack.
constexpr DWORD kStoppedOnLink = 681;

// Asks for the value's type alone, without a buffer for its data. A value of this name with
// another type does not make the key a link.
bool IsLink(HKEY key) {
    DWORD type = REG_NONE;
    return RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
           type == REG_LINK;
}

// The link itself, never its target, is opened when links are refused.
DWORD OpenOptions(Key::Link link) { return link == Key::Link::Refuse ? REG_OPTION_OPEN_LINK : 0; }
REGSAM OpenAccess(REGSAM accessRights, Key::Link link) {
    return link == Key::Link::Refuse ? accessRights | KEY_QUERY_VALUE : accessRights;
}

} // namespace

// Only the root is resolved here; no key is open until CreateSubKey or OpenSubKey succeeds.
Key::Key(RootKey id) : root(GetRootKey(id)), handle(nullptr) {}

int Key::RefuseOpenedLink(const wchar_t* label, const wchar_t* keyName) {
    static_cast<void>(Close());
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Link (KeyName: \"%s\"), 0x%08X", label, TracedName(keyName).Text(),
                            static_cast<unsigned>(kStoppedOnLink));
    SetLastError(kStoppedOnLink);
    return 0;
}

Key::~Key() { static_cast<void>(Close()); }

int Key::CreateSubKey(const wchar_t* keyName, REGSAM accessRights, Link link) {
    static_cast<void>(Close());

    if (keyName == nullptr) {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] String %s: NULL", L"Registry::Key::CreateSubKey",
                                L"KeyName");
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (*keyName == L'\0') {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] String %s: EMPTY", L"Registry::Key::CreateSubKey",
                                L"KeyName");
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    DWORD disposition = 0;
    accessRights = OpenAccess(accessRights, link);
    const LSTATUS status = RegCreateKeyExW(root, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE | OpenOptions(link),
                                           accessRights, nullptr, &handle, &disposition);
    if (status != ERROR_SUCCESS) {
        const DWORD code = static_cast<DWORD>(status);
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegCreateKeyEx(KeyName: \"%s\", AccessRights: 0x%08X), 0x%08X",
                                L"Registry::Key::CreateSubKey", TracedName(keyName).Text(),
                                static_cast<unsigned>(accessRights),
                                static_cast<unsigned>(code));
        handle = nullptr;
        SetLastError(code);
        return 0;
    }

    if (disposition == REG_CREATED_NEW_KEY) return 1;
    if (link == Link::Refuse && IsLink(handle)) return RefuseOpenedLink(L"Registry::Key::CreateSubKey", keyName);
    if (disposition != REG_OPENED_EXISTING_KEY) {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Disposition: 0x%08X", L"Registry::Key::CreateSubKey",
                                static_cast<unsigned>(disposition));
    }
    return 2;
}

namespace {

// A missing key is an answer, not a fault: it is not traced.
bool Failed(LSTATUS status, const wchar_t* label, const wchar_t* format, const wchar_t* name) {
    // Always returns false, so that callers can return its result directly. The format has to take
    // the label, the name and the code, in that order.
    const DWORD code = static_cast<DWORD>(status);
    if (code != ERROR_FILE_NOT_FOUND)
        GetModuleTrace().TraceW(TraceLevel::Error, format, label, TracedName(name).Text(), static_cast<unsigned>(code));
    SetLastError(code);
    return false;
}

} // namespace

int Key::OpenSubKey(const wchar_t* keyName, REGSAM accessRights, Link link) {
    static_cast<void>(Close());
    accessRights = OpenAccess(accessRights, link);
    const LSTATUS status = RegOpenKeyExW(root, keyName, OpenOptions(link), accessRights, &handle);
    if (status == ERROR_SUCCESS) {
        if (link == Link::Refuse && IsLink(handle)) return RefuseOpenedLink(L"Registry::Key::OpenSubKey", keyName);
        return 1;
    }
    handle = nullptr;
    const DWORD code = static_cast<DWORD>(status);
    if (code != ERROR_FILE_NOT_FOUND)
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegOpenKeyEx(KeyName: \"%s\", AccessRights: 0x%08X), 0x%08X",
                                L"Registry::Key::OpenSubKey", TracedName(keyName).Text(),
                                static_cast<unsigned>(accessRights),
                                static_cast<unsigned>(code));
    SetLastError(code);
    return 0;
}

namespace {

const wchar_t kDeleteTreeLabel[] = L"Registry::Key::DeleteSubKeyTree";

// What a level of a tree being deleted is opened for: its subkeys listed, its
// link value read, itself deleted.
constexpr REGSAM kLevelAccess = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_WOW64_64KEY;

// Longest key name, with its terminator.
constexpr DWORD kKeyNameUnits = 256;

// One level of the tree and the levels above it, for the record's path.
struct Level {
    // Both pointers are borrowed: a level sits in the stack frame of the recursion that made it,
    // and its name in that frame's buffer. The chain holds only while those calls are running.
    const wchar_t* name;
    const Level* up;
};

// Walks from the deepest level up, putting each parent in front: level "c" under "b" under "a"
// gives "a\b\c".
std::wstring PathOf(const Level& level) {
    std::wstring path = level.name;
    for (const Level* up = level.up; up != nullptr; up = up->up) path = std::wstring(up->name) + L"\\" + path;
    return path;
}

// The level itself, never what a link there names.
LSTATUS OpenLevel(HKEY parent, const wchar_t* name, VyrWin::RegKey& level) {
    const LSTATUS status = RegOpenKeyExW(parent, name, REG_OPTION_OPEN_LINK, kLevelAccess, level.Out());
    if (status != ERROR_SUCCESS) level.Release();
    return status;
}

// Building the path can throw for lack of memory. The last error is set outside the try, so the
// refusal reaches the caller either way.
bool RefuseLink(const Level& level) {
    try {
        const std::wstring path = PathOf(level);
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Link (SubKeyName: \"%s\"), 0x%08X", kDeleteTreeLabel,
                                TracedName(path.c_str()).Text(), static_cast<unsigned>(kStoppedOnLink));
    } catch (...) {
        // Refused all the same, without the path.
    }
    SetLastError(kStoppedOnLink);
    return false;
}

// Unlike Failed, this traces a missing key too, and it names the top of the tree whichever level
// failed.
bool TreeFailed(const wchar_t* top, LSTATUS status) {
    const DWORD code = static_cast<DWORD>(status);
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegDeleteTree(SubKeyName: \"%s\"), 0x%08X", kDeleteTreeLabel,
                            TracedName(top).Text(), static_cast<unsigned>(code));
    SetLastError(code);
    return false;
}

// True when no level below the open one is a link; a level that went away
// meanwhile is no failure.
bool NoLinkBelow(HKEY key, const Level& here, const wchar_t* top) {
    wchar_t name[kKeyNameUnits];
    for (DWORD index = 0;; ++index) {
        DWORD units = kKeyNameUnits;
        const LSTATUS listed = RegEnumKeyExW(key, index, name, &units, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS) return true;
        if (listed != ERROR_SUCCESS) return TreeFailed(top, listed);
        VyrWin::RegKey child;
        const LSTATUS opened = OpenLevel(key, name, child);
        if (opened == ERROR_FILE_NOT_FOUND) continue;
        if (opened != ERROR_SUCCESS) return TreeFailed(top, opened);
        const Level level{name, &here};
        if (IsLink(child.Get())) return RefuseLink(level);
        if (!NoLinkBelow(child.Get(), level, top)) return false;
    }
}

// Deletes every level below the open one, deepest first, each through its
// own handle: a link that appears meanwhile is refused, not followed.
bool DeleteBelow(HKEY key, const Level& here, const wchar_t* top) {
    wchar_t name[kKeyNameUnits];
    for (;;) {
        DWORD units = kKeyNameUnits;
        const LSTATUS listed = RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr);
        if (listed == ERROR_NO_MORE_ITEMS) return true;
        if (listed != ERROR_SUCCESS) return TreeFailed(top, listed);
        VyrWin::RegKey child;
        const LSTATUS opened = OpenLevel(key, name, child);
        if (opened != ERROR_SUCCESS) return TreeFailed(top, opened);
        const Level level{name, &here};
        if (IsLink(child.Get())) return RefuseLink(level);
        if (!DeleteBelow(child.Get(), level, top)) return false;
        // An empty name is the key of the handle itself.
        const LSTATUS deleted = RegDeleteKeyExW(child.Get(), L"", KEY_WOW64_64KEY, 0);
        if (deleted != ERROR_SUCCESS) return TreeFailed(top, deleted);
    }
}

} // namespace

bool Key::DeleteSubKeyTree(const wchar_t* subKeyName) {
    VyrWin::RegKey sub;
    const LSTATUS opened = OpenLevel(handle, subKeyName, sub);
    if (opened != ERROR_SUCCESS)
        return Failed(opened, kDeleteTreeLabel, L"[%s] RegDeleteTree(SubKeyName: \"%s\"), 0x%08X", subKeyName);
    const Level top{subKeyName, nullptr};
    if (IsLink(sub.Get())) return RefuseLink(top);
    // Checked whole first, so that a link anywhere leaves the tree as it was.
    if (!NoLinkBelow(sub.Get(), top, subKeyName) || !DeleteBelow(sub.Get(), top, subKeyName)) return false;
    const LSTATUS deleted = RegDeleteKeyExW(sub.Get(), L"", KEY_WOW64_64KEY, 0);
    if (deleted != ERROR_SUCCESS) return TreeFailed(subKeyName, deleted);
    return true;
}

// hasSubKeys is written only on success; after a failure it keeps the caller's value.
bool Key::HasSubKeys(bool& hasSubKeys) {
    DWORD subKeys = 0;
    const LSTATUS status =
        RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
        const DWORD code = static_cast<DWORD>(status);
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegQueryInfoKey(), 0x%08X", L"Registry::Key::HasSubKeys",
                                static_cast<unsigned>(code));
        SetLastError(code);
        return false;
    }
    hasSubKeys = subKeys != 0;
    return true;
}

// Works from the root and not from the open key, so it needs no earlier open and leaves the held
// handle alone.
bool Key::DeleteKey(const wchar_t* keyName, REGSAM view) {
    const LSTATUS status = RegDeleteKeyExW(root, keyName, view, 0);
    if (status == ERROR_SUCCESS) return true;
    return Failed(status, L"Registry::Key::DeleteKey", L"[%s] RegDeleteKeyEx(KeyName: \"%s\"), 0x%08X", keyName);
}

// After a failure the handle is kept, so a later Close, or the destructor, tries again. The last
// error is set only when 0 is returned.
int Key::Close() {
    if (handle == nullptr) return 2;

    const LSTATUS status = RegCloseKey(handle);
    if (status == ERROR_SUCCESS) {
        handle = nullptr;
        return 1;
    }
    const DWORD code = static_cast<DWORD>(status);
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] RegCloseKey(), 0x%08X", L"Registry::Key::Close",
                            static_cast<unsigned>(code));
    SetLastError(code);
    return 0;
}

} // namespace Registry
