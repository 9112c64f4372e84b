#include "base/win/TrustedOwner.h"

#include "base/win/Handles.h"
#include "base/win/WellKnownSid.h"

#include <algorithm>
#include <initializer_list>

namespace VyrWin {
namespace {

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

// A process's user never changes: read once, not with every check.
const TokenAccount& ProcessUser() {
    static const TokenAccount user = [] {
        TokenAccount read;
        KernelHandle token;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out())) read.Read(token.Get());
        return read;
    }();
    return user;
}

// Only asked when the owner is none of the others: a thread that impersonates.
bool IsThreadUser(PSID sid) {
    KernelHandle token;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Out())) return false;
    TokenAccount user;
    return user.Read(token.Get()) && user.Is(sid);
}

} // namespace

bool IsTrustedAccount(PSID sid) {
    const std::initializer_list<const WellKnownSid*> trusted = {&kLocalSystem, &kAdministrators, &kTrustedInstaller};
    return std::any_of(trusted.begin(), trusted.end(),
                       [&](const WellKnownSid* account) { return EqualSid(sid, const_cast<SID*>(AsSid(*account))) != FALSE; });
}

bool HasTrustedOwner(HANDLE handle) {
    // A self-relative descriptor with nothing but an owner: the header and one SID.
    alignas(SECURITY_DESCRIPTOR_RELATIVE) BYTE descriptor[sizeof(SECURITY_DESCRIPTOR_RELATIVE) + SECURITY_MAX_SID_SIZE];
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor, &needed)) return false;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr || !IsValidSid(owner)) return false;
    return IsTrustedAccount(owner) || ProcessUser().Is(owner) || IsThreadUser(owner);
}

} // namespace VyrWin
