#include "SecurityDescriptor.h"

#include "Handles.h"

namespace VyrBase {
namespace {

// Well-known SIDs as constant data: revision, sub-authority count, authority, sub-authorities.
struct WellKnownSid {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[2];
};

const WellKnownSid kLocalSystem{SID_REVISION, 1, {{0, 0, 0, 0, 0, 5}}, {18, 0}};                  // S-1-5-18
const WellKnownSid kEveryone{SID_REVISION, 1, {{0, 0, 0, 0, 0, 1}}, {0, 0}};                      // S-1-1-0
const WellKnownSid kAdministrators{SID_REVISION, 2, {{0, 0, 0, 0, 0, 5}}, {32, 544}};             // S-1-5-32-544
const WellKnownSid kAllApplicationPackages{SID_REVISION, 2, {{0, 0, 0, 0, 0, 15}}, {2, 1}};       // S-1-15-2-1

const SID* AsSid(const WellKnownSid& sid) { return reinterpret_cast<const SID*>(&sid); }

// Read, write and execute for everyone: any module of the product, of any
// user, creates the folders and appends its records, but only LocalSystem
// and the administrators may change the DACL, take ownership or delete.
constexpr uint32_t kReadWriteExecute = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE;

} // namespace

const DirectoryAccessEntry kLogDirectoryAccess[4] = {
    {AsSid(kLocalSystem), GENERIC_ALL},
    {AsSid(kEveryone), kReadWriteExecute},
    {AsSid(kAdministrators), GENERIC_ALL},
    {AsSid(kAllApplicationPackages), kReadWriteExecute},
};

const SID* const kBuiltinAdministrators = AsSid(kAdministrators);

uint32_t BuildSecurityDescriptor(uint32_t count, const DirectoryAccessEntry* entries, uint8_t aceFlags,
                                 const SID* owner, const SID* group, PSECURITY_DESCRIPTOR* out) {
    *out = nullptr;
    SECURITY_DESCRIPTOR absolute;
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&absolute, const_cast<SID*>(owner), FALSE) ||
        !SetSecurityDescriptorGroup(&absolute, const_cast<SID*>(group), FALSE))
        return GetLastError();

    DWORD aclSize = sizeof(ACL);
    for (uint32_t i = 0; i < count; ++i)
        aclSize += static_cast<DWORD>(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + GetLengthSid(const_cast<SID*>(entries[i].Sid));

    HeapBlock acl(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, aclSize));
    if (acl.Get() == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    PACL list = static_cast<PACL>(acl.Get());
    if (!InitializeAcl(list, aclSize, ACL_REVISION)) return GetLastError();
    for (uint32_t i = 0; i < count; ++i)
        AddAccessAllowedAceEx(list, ACL_REVISION, aceFlags, entries[i].AccessMask, const_cast<SID*>(entries[i].Sid));
    if (!SetSecurityDescriptorDacl(&absolute, TRUE, list, FALSE)) return GetLastError();

    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    HeapBlock relative(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (relative.Get() == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    if (!MakeSelfRelativeSD(&absolute, relative.Get(), &size)) return GetLastError();
    *out = relative.Release();
    return ERROR_SUCCESS;
}

} // namespace VyrBase
