#include "base/trace/TrustedOwner.h"

#include "base/trace/Handles.h"

#include <initializer_list>

namespace VyrBase {
namespace {

// Well-known SIDs as constant data: revision, sub-authority count, authority, sub-authorities.
struct OwnerSid {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[6];
};

const OwnerSid kLocalSystem{SID_REVISION, 1, {{0, 0, 0, 0, 0, 5}}, {18}};           // S-1-5-18
const OwnerSid kAdministrators{SID_REVISION, 2, {{0, 0, 0, 0, 0, 5}}, {32, 544}};   // S-1-5-32-544
// S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464, NT SERVICE\TrustedInstaller
const OwnerSid kTrustedInstaller{
    SID_REVISION, 6, {{0, 0, 0, 0, 0, 5}}, {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}};

PSID AsSid(const OwnerSid& sid) { return const_cast<OwnerSid*>(&sid); }

// The user of a token, in a buffer that holds any SID.
class TokenAccount {
public:
    bool Read(HANDLE token) noexcept {
        DWORD size = 0;
        valid_ = GetTokenInformation(token, TokenUser, buffer_, sizeof buffer_, &size) != FALSE;
        return valid_;
    }
    bool Is(PSID sid) const noexcept {
        return valid_ && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(buffer_)->User.Sid) != FALSE;
    }

private:
    alignas(TOKEN_USER) BYTE buffer_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    bool valid_ = false;
};

// A process's user never changes: read once, not with every record.
const TokenAccount& ProcessUser() {
    static const TokenAccount user = [] {
        TokenAccount read;
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            const FileHandle owned(token);
            read.Read(owned.Get());
        }
        return read;
    }();
    return user;
}

// Only asked when the owner is none of the others: a thread that impersonates.
bool IsThreadUser(PSID sid) {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
    const FileHandle owned(token);
    TokenAccount user;
    return user.Read(owned.Get()) && user.Is(sid);
}

} // namespace

bool HasTrustedOwner(HANDLE handle) {
    // A self-relative descriptor with nothing but an owner: the header and one SID.
    alignas(SECURITY_DESCRIPTOR_RELATIVE) BYTE descriptor[sizeof(SECURITY_DESCRIPTOR_RELATIVE) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor, &needed)) return false;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr || !IsValidSid(owner)) return false;
    for (const OwnerSid* trusted : {&kLocalSystem, &kAdministrators, &kTrustedInstaller})
        if (EqualSid(owner, AsSid(*trusted))) return true;
    return ProcessUser().Is(owner) || IsThreadUser(owner);
}

} // namespace VyrBase
