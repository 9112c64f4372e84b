#include "base/win/OpenProof.h"

#include "base/win/FinalPath.h"
#include "base/win/TrustedOwner.h"

namespace VyrWin {

bool IsOnDisk(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

// Two small queries instead of GetFileInformationByHandle, which also asks
// for the volume: under Wine that costs as much as the open again.
bool IsEntryOfKind(HANDLE handle, EntryKind kind) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    return ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == (kind == EntryKind::Folder);
}

bool HasOneLink(HANDLE handle) {
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) return false;
    return standard.NumberOfLinks == 1 && !standard.Directory;
}

bool IsLocalFileOfItsOwn(HANDLE file, const wchar_t* path) {
    return IsOnDisk(file) && IsEntryOfKind(file, EntryKind::File) && HasOneLink(file) && HasTrustedOwner(file) &&
           HasFinalPath(file, path);
}

} // namespace VyrWin
