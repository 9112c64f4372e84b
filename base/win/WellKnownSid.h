#pragma once

#include <windows.h>

namespace VyrWin {

// A well-known SID as constant data: revision, sub-authority count,
// authority, sub-authorities (only the first SubAuthorityCount count).
struct WellKnownSid {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[6];
};

extern const WellKnownSid kLocalSystem;             // S-1-5-18
extern const WellKnownSid kAdministrators;          // S-1-5-32-544
extern const WellKnownSid kTrustedInstaller;        // NT SERVICE\TrustedInstaller
extern const WellKnownSid kEveryone;                // S-1-1-0
extern const WellKnownSid kCreatorOwner;            // S-1-3-0
extern const WellKnownSid kOwnerRights;             // S-1-3-4
extern const WellKnownSid kAllApplicationPackages;  // S-1-15-2-1

inline const SID* AsSid(const WellKnownSid& sid) { return reinterpret_cast<const SID*>(&sid); }

} // namespace VyrWin
