#include "base/win/WellKnownSid.h"

namespace VyrWin {

const WellKnownSid kLocalSystem{SID_REVISION, 1, {{0, 0, 0, 0, 0, 5}}, {18}};
const WellKnownSid kAdministrators{SID_REVISION, 2, {{0, 0, 0, 0, 0, 5}}, {32, 544}};
// S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464
const WellKnownSid kTrustedInstaller{
    SID_REVISION, 6, {{0, 0, 0, 0, 0, 5}}, {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u}};
const WellKnownSid kEveryone{SID_REVISION, 1, {{0, 0, 0, 0, 0, 1}}, {0}};
const WellKnownSid kCreatorOwner{SID_REVISION, 1, {{0, 0, 0, 0, 0, 3}}, {0}};
const WellKnownSid kOwnerRights{SID_REVISION, 1, {{0, 0, 0, 0, 0, 3}}, {4}};
const WellKnownSid kAllApplicationPackages{SID_REVISION, 2, {{0, 0, 0, 0, 0, 15}}, {2, 1}};

} // namespace VyrWin
