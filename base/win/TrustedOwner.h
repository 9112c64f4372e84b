#pragma once

#include <windows.h>

namespace VyrWin {

// Accounts only the machine's administrators can make an object's owner:
// LocalSystem, the Administrators and TrustedInstaller.
bool IsTrustedAccount(PSID sid);

// Whether the object of an open handle (READ_CONTROL) is owned by an account
// the caller may trust with what it keeps there: a trusted account above,
// its own user, or the thread's when it impersonates. Anyone else could read
// it, plant content or swap what lies below.
bool HasTrustedOwner(HANDLE handle);

} // namespace VyrWin
