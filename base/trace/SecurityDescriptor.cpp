#include "base/trace/SecurityDescriptor.h"

#include "base/trace/Handles.h"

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
const WellKnownSid kCreatorOwner{SID_REVISION, 1, {{0, 0, 0, 0, 0, 3}}, {0, 0}};                  // S-1-3-0
const WellKnownSid kOwnerRights{SID_REVISION, 1, {{0, 0, 0, 0, 0, 3}}, {4, 0}};                   // S-1-3-4
const WellKnownSid kAdministrators{SID_REVISION, 2, {{0, 0, 0, 0, 0, 5}}, {32, 544}};             // S-1-5-32-544
const WellKnownSid kAllApplicationPackages{SID_REVISION, 2, {{0, 0, 0, 0, 0, 15}}, {2, 1}};       // S-1-15-2-1

const SID* AsSid(const WellKnownSid& sid) { return reinterpret_cast<const SID*>(&sid); }

constexpr uint8_t kFilesAndFolders = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr uint8_t kThisFolderOnly = 0;
constexpr uint8_t kFilesOnly = OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE;
constexpr uint8_t kEverythingBelow = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE;

// Every module of the product, of any user, sandboxed or not, finds the
// folder, reads it and adds its own log file; no subfolders (material for
// junctions), no deleting, no change of permissions or owner.
constexpr uint32_t kFolderForEveryone = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_READ_EA | FILE_TRAVERSE |
                                        FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
// What the per-record open asks for, and reading: nobody but the owner and
// the administrators rewrites or truncates another process's records.
constexpr uint32_t kFileForEveryone = FILE_GENERIC_READ | FILE_APPEND_DATA;

} // namespace

const DirectoryAccessEntry kLogDirectoryAccess[kLogDirectoryAccessCount] = {
    {AsSid(kLocalSystem), GENERIC_ALL, kFilesAndFolders},
    {AsSid(kAdministrators), GENERIC_ALL, kFilesAndFolders},
    {AsSid(kCreatorOwner), GENERIC_ALL, kEverythingBelow},
    // Whoever created the folder owns it, and an owner may change the DACL
    // unless an entry says what the owner may do: what everyone may.
    {AsSid(kOwnerRights), kFolderForEveryone, kThisFolderOnly},
    {AsSid(kEveryone), kFolderForEveryone, kThisFolderOnly},
    {AsSid(kEveryone), kFileForEveryone, kFilesOnly},
    {AsSid(kAllApplicationPackages), kFolderForEveryone, kThisFolderOnly},
    {AsSid(kAllApplicationPackages), kFileForEveryone, kFilesOnly},
};

const SID* const kBuiltinAdministrators = AsSid(kAdministrators);

uint32_t BuildSecurityDescriptor(uint32_t count, const DirectoryAccessEntry* entries, const SID* owner,
                                 const SID* group, PSECURITY_DESCRIPTOR* out) {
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
        AddAccessAllowedAceEx(list, ACL_REVISION, entries[i].AceFlags, entries[i].AccessMask, const_cast<SID*>(entries[i].Sid));
    if (!SetSecurityDescriptorDacl(&absolute, TRUE, list, FALSE)) return GetLastError();
    // Exactly these entries: nothing inherited from the parent folder.
    if (!SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) return GetLastError();

    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    HeapBlock relative(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (relative.Get() == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    if (!MakeSelfRelativeSD(&absolute, relative.Get(), &size)) return GetLastError();
    *out = relative.Release();
    return ERROR_SUCCESS;
}

} // namespace VyrBase
