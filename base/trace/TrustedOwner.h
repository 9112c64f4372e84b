#pragma once

#include <windows.h>

namespace VyrBase {

// Whether the object of an open handle (READ_CONTROL) is owned by an account
// the caller may trust with its records: its own user, the thread's when it
// impersonates, LocalSystem, the Administrators or TrustedInstaller. Anyone
// else could read the records, plant lines or swap what lies below.
bool HasTrustedOwner(HANDLE handle);

} // namespace VyrBase
