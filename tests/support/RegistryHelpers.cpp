#include "tests/support/RegistryHelpers.h"

#include "base/win/Handles.h"

#include <aclapi.h>

#include <cstring>
#include <iomanip>

namespace vyrtest {

RegValue RegValue::Dword(DWORD value) {
    RegValue v;
    v.present = true;
    v.type = REG_DWORD;
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    // Copies the bytes in memory order, which is little-endian on Windows: 8 becomes 08 00 00 00.
    v.data.assign(bytes, bytes + sizeof value);
    return v;
}

RegValue RegValue::String(const std::wstring& text, DWORD type) {
    RegValue v;
    v.present = true;
    v.type = type;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The extra unit is the terminator that c_str() guarantees, so L"ab" gives (2 + 1) * 2 = 6
    // bytes and an empty string gives 2.
    v.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return v;
}

void PrintTo(const RegValue& value, std::ostream* os) {
    if (!value.present) {
        *os << "(absent)";
        return;
    }
    *os << "type " << value.type << ", " << value.data.size() << " bytes:";
    // The width applies to the next item only and is set again for each byte; without the
    // conversion to unsigned a BYTE would print as a character.
    for (BYTE b : value.data) *os << ' ' << std::hex << std::setw(2) << std::setfill('0') << unsigned{b};
    *os << std::dec;
}

RegValue ReadValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    RegValue v;
    VyrWin::RegKey handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, handle.Out()) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExW(handle.Get(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        v.data.resize(size);
        if (RegQueryValueExW(handle.Get(), name.c_str(), nullptr, &type, v.data.data(), &size) == ERROR_SUCCESS) {
            v.present = true;
            v.type = type;
            v.data.resize(size);
        } else {
            v.data.clear();
        }
    }
    return v;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    VyrWin::RegKey handle;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, handle.Out()) == ERROR_SUCCESS;
}

void WriteValue(HKEY root, const std::wstring& key, const std::wstring& name, const RegValue& value) {
    VyrWin::RegKey handle;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, handle.Out(),
                        nullptr) != ERROR_SUCCESS)
        return;
    if (value.present) {
        // A string whose count leaves out a terminator that follows it in memory
        // gets that terminator stored too; a non-zero unit behind the data keeps
        // the stored bytes exactly those given.
        std::vector<BYTE> data(value.data);
        data.push_back(0xFF);
        data.push_back(0xFF);
        RegSetValueExW(handle.Get(), name.c_str(), 0, value.type, data.data(), static_cast<DWORD>(value.data.size()));
    } else {
        RegDeleteValueW(handle.Get(), name.c_str());
    }
}

void DeleteKeyTree(HKEY root, const std::wstring& key) {
    RegDeleteTreeW(root, key.c_str());
    // RegDeleteKeyExW refuses a key that still has subkeys, so the tree goes first. Both results
    // are ignored: deleting a key that is not there is fine.
    RegDeleteKeyExW(root, key.c_str(), KEY_WOW64_64KEY, 0);
}

bool RestrictToReading(HKEY root, const std::wstring& key) {
    // DELETE is granted along with reading, so the restricted key itself can still be opened for
    // deletion.
    return RestrictKey(root, key, KEY_READ | WRITE_DAC | DELETE);
}

bool RestrictKey(HKEY root, const std::wstring& key, ACCESS_MASK allowed, ACCESS_MASK denied) {
    VyrWin::RegKey handle;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, handle.Out(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    VyrWin::LocalBlock acl;
    bool done = false;
    if (AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
        EXPLICIT_ACCESSW access[2]{};
        ULONG entries = 0;
        const auto entry = [&](ACCESS_MASK mask, ACCESS_MODE mode) {
            EXPLICIT_ACCESSW& e = access[entries++];
            e.grfAccessPermissions = mask;
            e.grfAccessMode = mode;
            e.grfInheritance = NO_INHERITANCE;
            e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
            e.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
            e.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
        };
        if (denied != 0) entry(denied, DENY_ACCESS);
        entry(allowed | WRITE_DAC, GRANT_ACCESS);
        if (SetEntriesInAclW(entries, access, nullptr, acl.OutAs<ACL>()) == ERROR_SUCCESS) {
            SECURITY_DESCRIPTOR sd;
            InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
            SetSecurityDescriptorDacl(&sd, TRUE, static_cast<PACL>(acl.Get()), FALSE);
            done = RegSetKeySecurity(handle.Get(), DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
        }
        FreeSid(everyone);
    }
    return done;
}

void Unrestrict(HKEY root, const std::wstring& key) {
    VyrWin::RegKey handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, WRITE_DAC | KEY_WOW64_64KEY, handle.Out()) != ERROR_SUCCESS) return;
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
    RegSetKeySecurity(handle.Get(), DACL_SECURITY_INFORMATION, &sd);
}

namespace {

// The native calls behind the registry's links, which Win32 does not name.
struct NtRegistry {
    using QueryKey = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    using DeleteKey = LONG(WINAPI*)(HANDLE);
    QueryKey queryKey = nullptr;
    DeleteKey deleteKey = nullptr;
    NtRegistry() {
        // Every Win32 process has ntdll loaded, so no LoadLibrary is needed. A name that is not
        // found leaves a null pointer, which the callers check.
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        queryKey = reinterpret_cast<QueryKey>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryKey")));
        deleteKey = reinterpret_cast<DeleteKey>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtDeleteKey")));
    }
};

const NtRegistry& Nt() {
    // Looked up once, on the first call.
    static const NtRegistry nt;
    return nt;
}

} // namespace

std::wstring NativeKeyPath(HKEY root, const std::wstring& key) {
    VyrWin::RegKey handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, handle.Out()) != ERROR_SUCCESS) return {};
    std::vector<BYTE> info(65536);
    ULONG size = 0;
    constexpr int kKeyNameInformation = 3;
    std::wstring path;
    if (Nt().queryKey != nullptr &&
        Nt().queryKey(handle.Get(), kKeyNameInformation, info.data(), static_cast<ULONG>(info.size()), &size) == 0) {
        ULONG bytes = 0;
        std::memcpy(&bytes, info.data(), sizeof bytes);
        path.assign(reinterpret_cast<const wchar_t*>(info.data() + sizeof bytes), bytes / sizeof(wchar_t));
    }
    return path;
}

bool CreateLink(HKEY root, const std::wstring& link, const std::wstring& target) {
    VyrWin::RegKey handle;
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, link.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK | KEY_WOW64_64KEY, nullptr, handle.Out(),
                        &disposition) != ERROR_SUCCESS)
        return false;
    // The target without a terminator, as the registry wants it.
    const LSTATUS set = RegSetValueExW(handle.Get(), L"SymbolicLinkValue", 0, REG_LINK,
                                       reinterpret_cast<const BYTE*>(target.c_str()),
                                       static_cast<DWORD>(target.size() * sizeof(wchar_t)));
    return disposition == REG_CREATED_NEW_KEY && set == ERROR_SUCCESS;
}

bool LinkExists(HKEY root, const std::wstring& link) {
    VyrWin::RegKey handle;
    if (RegOpenKeyExW(root, link.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | KEY_WOW64_64KEY, handle.Out()) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    const bool isLink = RegQueryValueExW(handle.Get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) ==
                            ERROR_SUCCESS &&
                        type == REG_LINK;
    return isLink;
}

void DeleteLink(HKEY root, const std::wstring& link) {
    VyrWin::RegKey handle;
    if (RegOpenKeyExW(root, link.c_str(), REG_OPTION_OPEN_LINK, DELETE | KEY_WOW64_64KEY, handle.Out()) != ERROR_SUCCESS)
        return;
    if (Nt().deleteKey != nullptr) Nt().deleteKey(handle.Get());
}

bool CreateVolatileKey(HKEY root, const std::wstring& key) {
    VyrWin::RegKey handle;
    // Missing levels above it would be made volatile too, and would refuse
    // every lasting key below them after this one is deleted.
    const size_t cut = key.find_last_of(L'\\');
    if (cut != std::wstring::npos) {
        if (RegCreateKeyExW(root, key.substr(0, cut).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_WOW64_64KEY, nullptr, handle.Out(), nullptr) != ERROR_SUCCESS)
            return false;
    }
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                        handle.Out(), &disposition) != ERROR_SUCCESS)
        return false;
    return disposition == REG_CREATED_NEW_KEY;
}

} // namespace vyrtest
