#include "base/trace/LogFolder.h"

#include "base/trace/FinalPath.h"
#include "base/trace/Handles.h"
#include "base/trace/TrustedOwner.h"

namespace VyrBase {
namespace {

constexpr DWORD kLevelAccess = FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
constexpr DWORD kLevelShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kLevelFlags =
    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

HANDLE OpenLevel(const wchar_t* level) {
    return CreateFileW(level, kLevelAccess, kLevelShare, nullptr, OPEN_EXISTING, kLevelFlags, nullptr);
}

bool IsProvenLevel(HANDLE folder, const wchar_t* level, bool askOwner) {
    if (GetFileType(folder) != FILE_TYPE_DISK) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    if (askOwner && !HasTrustedOwner(folder)) return false;
    // A link planted on the host side of Wine's drive shows no reparse
    // attribute; only the final path names its target.
    return HasFinalPath(folder, level);
}

} // namespace

bool ProveFolderLevel(const wchar_t* level, SECURITY_ATTRIBUTES* attributes) {
    {
        FileHandle existing(OpenLevel(level));
        if (existing.Valid()) return IsProvenLevel(existing.Get(), level, true);
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
    const bool created = CreateDirectoryW(level, attributes) != FALSE;
    // Another writer made it in the meantime: then it is theirs, owner and all.
    if (!created && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    FileHandle folder(OpenLevel(level));
    return folder.Valid() && IsProvenLevel(folder.Get(), level, !created);
}

bool ProveExistingFolderLevel(const wchar_t* level) {
    FileHandle folder(OpenLevel(level));
    return folder.Valid() && IsProvenLevel(folder.Get(), level, true);
}

} // namespace VyrBase
