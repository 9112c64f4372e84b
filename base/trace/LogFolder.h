#pragma once

#include <windows.h>

namespace VyrBase {

// One folder level of a log file's path, before anything is created below
// it: an existing level must pass VyrWin::IsProvenFolderLevel, owner
// included (FolderProof.h). A missing level is created with the given
// attributes and then proved the same way, except for its owner: this walk
// made it. False when the level is refused or cannot be created.
bool ProveFolderLevel(const wchar_t* level, SECURITY_ATTRIBUTES* attributes);

} // namespace VyrBase
