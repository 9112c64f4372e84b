#pragma once

#include <windows.h>

namespace VyrBase {

// One folder level of a log file's path, before anything is created below
// it: an existing level is opened without following a reparse point and
// without write access, and must be a directory on a disk, no reparse point,
// reached at its own path (no link on the way), and owned by a trusted
// account (TrustedOwner.h). A missing level is created with the given
// attributes and then proved the same way, except for its owner: this walk
// made it. False when the level is refused or cannot be created.
bool ProveFolderLevel(const wchar_t* level, SECURITY_ATTRIBUTES* attributes);

// The same proof of a level that must exist already, owner included; false
// when it is missing, cannot be opened or is refused. Nothing is created.
bool ProveExistingFolderLevel(const wchar_t* level);

} // namespace VyrBase
