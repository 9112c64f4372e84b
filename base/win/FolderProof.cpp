#include "base/win/FolderProof.h"

#include "base/win/FinalPath.h"
#include "base/win/OpenProof.h"
#include "base/win/TrustedOwner.h"

namespace VyrWin {
namespace {

constexpr DWORD kLevelAccess = FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD kLevelShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLevelFlags =
    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

} // namespace

FileHandle OpenFolderLevel(const wchar_t* level) {
    return FileHandle(CreateFileW(level, kLevelAccess, kLevelShare, nullptr, OPEN_EXISTING, kLevelFlags, nullptr));
}

bool IsProvenFolderLevel(HANDLE folder, const wchar_t* level, bool askOwner) {
    if (!IsOnDisk(folder) || !IsEntryOfKind(folder, EntryKind::Folder)) return false;
    if (askOwner && !HasTrustedOwner(folder)) return false;
    // A link planted on the host side of Wine's drive shows no reparse
    // attribute; only the final path names its target.
    return HasFinalPath(folder, level);
}

bool ProveExistingFolderLevel(const wchar_t* level) {
    const FileHandle folder = OpenFolderLevel(level);
    return folder.Valid() && IsProvenFolderLevel(folder.Get(), level, true);
}

} // namespace VyrWin
