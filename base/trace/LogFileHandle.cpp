#include "base/trace/LogFileHandle.h"

#include "base/trace/FinalPath.h"
#include "base/trace/TrustedOwner.h"

namespace VyrBase {
namespace {

constexpr DWORD kAppend = SYNCHRONIZE | FILE_APPEND_DATA | READ_CONTROL;
constexpr DWORD kFlags =
    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

HANDLE Open(const wchar_t* path, bool empty, DWORD disposition) {
    // Emptying needs write access, which the folder's DACL grants only to the
    // file's owner and the administrators; appending is for everyone.
    const DWORD access = empty ? kAppend | FILE_WRITE_DATA : kAppend;
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, kFlags, nullptr);
}

} // namespace

bool IsOwnLogFile(HANDLE file, const wchar_t* path) {
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
    // Two small queries: GetFileInformationByHandle also asks for the
    // volume, which costs as much as the record's open again under Wine.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    if ((tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return false;
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) return false;
    if (standard.NumberOfLinks != 1 || standard.Directory) return false;
    if (!HasTrustedOwner(file)) return false;
    // A link planted on the host side of Wine's drive shows neither a reparse
    // attribute nor a second link; only the final path names its target.
    return HasFinalPath(file, path);
}

// Never OPEN_ALWAYS: through a dangling link it would create the link's
// target before any check.
HANDLE OpenExistingLogFile(const wchar_t* path, bool empty) { return Open(path, empty, OPEN_EXISTING); }

HANDLE CreateNewLogFile(const wchar_t* path, bool empty) {
    HANDLE file = Open(path, empty, CREATE_NEW);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    // Another writer made it in the meantime.
    return Open(path, empty, OPEN_EXISTING);
}

HANDLE AcceptLogFile(HANDLE file, const wchar_t* path, bool empty) {
    if (file == INVALID_HANDLE_VALUE) return file;
    bool accepted = IsOwnLogFile(file, path);
    if (accepted && empty) {
        // Only now, on the checked handle: a disposition that empties would
        // act before any check.
        const LARGE_INTEGER start{};
        accepted = SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    }
    if (accepted) return file;
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

} // namespace VyrBase
