#include "LogFileHandle.h"

#include "Handles.h"

#include <cwchar>

namespace VyrBase {
namespace {

constexpr DWORD kAppend = SYNCHRONIZE | FILE_APPEND_DATA;
constexpr DWORD kFlags =
    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// Long enough for any path the settings can name; a longer final path is
// taken from the heap.
constexpr DWORD kFinalPathUnits = 1024;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

const wchar_t* NameOf(const wchar_t* path, size_t length, size_t& nameLength) {
    size_t start = length;
    while (start > 0 && !IsSeparator(path[start - 1])) --start;
    nameLength = length - start;
    return path + start;
}

bool SameName(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
    if (aLength == 0 || aLength > 0x7FFFFFFF || bLength > 0x7FFFFFFF) return false;
    return CompareStringOrdinal(a, static_cast<int>(aLength), b, static_cast<int>(bLength), TRUE) == CSTR_EQUAL;
}

// A link planted on the host side of Wine's drive shows neither a reparse
// attribute nor a second link; only the final path names its target.
bool FinalNameMatches(HANDLE file, const wchar_t* path) {
    wchar_t local[kFinalPathUnits];
    wchar_t* final = local;
    HeapBlock grown;
    DWORD length = GetFinalPathNameByHandleW(file, local, kFinalPathUnits, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= kFinalPathUnits) {
        grown.Reset(HeapAlloc(GetProcessHeap(), 0, (static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
        if (grown.Get() == nullptr) return false;
        final = static_cast<wchar_t*>(grown.Get());
        const DWORD needed = length;
        length = GetFinalPathNameByHandleW(file, final, needed + 1, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length > needed) return false;
    }
    if (length == 0) return false;

    size_t askedLength = 0;
    const wchar_t* asked = NameOf(path, wcslen(path), askedLength);
    size_t foundLength = 0;
    const wchar_t* found = NameOf(final, length, foundLength);
    return SameName(asked, askedLength, found, foundLength);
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
    return FinalNameMatches(file, path);
}

HANDLE CreateLogFileHandle(const wchar_t* path, bool empty) {
    // Emptying needs write access, which the folder's DACL grants only to the
    // file's owner and the administrators; appending is for everyone.
    const DWORD access = empty ? kAppend | FILE_WRITE_DATA : kAppend;
    return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, kFlags, nullptr);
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
