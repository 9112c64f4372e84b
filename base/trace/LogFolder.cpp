#include "base/trace/LogFolder.h"

#include "base/win/FolderProof.h"

namespace VyrBase {

bool ProveFolderLevel(const wchar_t* level, SECURITY_ATTRIBUTES* attributes) {
    {
        const VyrWin::FileHandle existing = VyrWin::OpenFolderLevel(level);
        if (existing.Valid()) return VyrWin::IsProvenFolderLevel(existing.Get(), level, true);
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
    const bool created = CreateDirectoryW(level, attributes) != FALSE;
    // Another writer made it in the meantime: then it is theirs, owner and all.
    if (!created && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const VyrWin::FileHandle folder = VyrWin::OpenFolderLevel(level);
    return folder.Valid() && VyrWin::IsProvenFolderLevel(folder.Get(), level, !created);
}

} // namespace VyrBase
