#include "base/trace/LogFileHandle.h"

#include "base/win/Handles.h"
#include "base/win/OpenProof.h"

namespace VyrBase {
namespace {

constexpr DWORD kAppend = SYNCHRONIZE | FILE_APPEND_DATA | READ_CONTROL;

HANDLE Open(const wchar_t* path, bool empty, DWORD disposition) {
    // Emptying needs write access, which the folder's DACL grants only to the
    // file's owner and the administrators; appending is for everyone.
    const DWORD access = empty ? kAppend | FILE_WRITE_DATA : kAppend;
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       VyrWin::kUnfollowedOpenFlags, nullptr);
}

} // namespace

bool IsOwnLogFile(HANDLE file, const wchar_t* path) { return VyrWin::IsLocalFileOfItsOwn(file, path); }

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
    VyrWin::FileHandle owned(file);
    if (!owned.Valid()) return INVALID_HANDLE_VALUE;
    bool accepted = IsOwnLogFile(file, path);
    if (accepted && empty) {
        // Only now, on the checked handle: a disposition that empties would
        // act before any check.
        const LARGE_INTEGER start{};
        accepted = SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    }
    return accepted ? owned.Release() : INVALID_HANDLE_VALUE;
}

} // namespace VyrBase
