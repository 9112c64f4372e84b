#pragma once

#include "base/win/Handles.h"

namespace VyrWin {

// One folder level of a path, opened without following a reparse point,
// without write access, sharing everything (it is only looked at).
FileHandle OpenFolderLevel(const wchar_t* level);

// Whether an open level is a directory on a disk, no reparse point, reached
// at its own path (no link on the way) and, when askOwner, owned by a trusted
// account (TrustedOwner.h).
bool IsProvenFolderLevel(HANDLE folder, const wchar_t* level, bool askOwner);

// The proof of a level that must exist already, owner included; false when
// it is missing, cannot be opened or is refused. Nothing is created.
bool ProveExistingFolderLevel(const wchar_t* level);

} // namespace VyrWin
