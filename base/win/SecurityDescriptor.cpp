#include "base/win/SecurityDescriptor.h"

#include "base/win/Handles.h"

namespace VyrWin {

uint32_t BuildSecurityDescriptor(uint32_t count, const AccessEntry* entries, const SID* owner, const SID* group,
                                 PSECURITY_DESCRIPTOR* out) {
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
    if (!acl.Valid()) return ERROR_NOT_ENOUGH_MEMORY;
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
    if (!relative.Valid()) return ERROR_NOT_ENOUGH_MEMORY;
    if (!MakeSelfRelativeSD(&absolute, relative.Get(), &size)) return GetLastError();
    *out = relative.Release();
    return ERROR_SUCCESS;
}

} // namespace VyrWin
