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
constexpr DWORD kPathUnits = 1024;

const wchar_t* NameOf(const wchar_t* path, size_t length, size_t& nameLength) {
    size_t start = length;
    while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
    nameLength = length - start;
    return path + start;
}

bool SameName(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
    if (aLength == 0 || aLength > 0x7FFFFFFF || bLength > 0x7FFFFFFF) return false;
    return CompareStringOrdinal(a, static_cast<int>(aLength), b, static_cast<int>(bLength), TRUE) == CSTR_EQUAL;
}

// The path of the file a handle reaches; only its name is compared. A
// volume mounted in a folder has no drive letter, so its DOS path fails and
// the NT path serves (the DOS form first: under Wine the NT form costs four
// times as much). Normalizing asks every folder of a share, which may
// refuse; the name as opened is the last resort.
class FinalPath {
public:
    bool Read(HANDLE file) {
        return Query(file, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) || Query(file, FILE_NAME_NORMALIZED | VOLUME_NAME_NT) ||
               Query(file, FILE_NAME_OPENED | VOLUME_NAME_NT);
    }
    const wchar_t* Name(size_t& length) const { return NameOf(text_, length_, length); }

private:
    bool Query(HANDLE file, DWORD flags) {
        text_ = local_;
        DWORD length = GetFinalPathNameByHandleW(file, local_, kPathUnits, flags);
        if (length >= kPathUnits) {
            grown_.Reset(HeapAlloc(GetProcessHeap(), 0, (static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
            if (grown_.Get() == nullptr) return false;
            auto* grown = static_cast<wchar_t*>(grown_.Get());
            text_ = grown;
            const DWORD needed = length;
            length = GetFinalPathNameByHandleW(file, grown, needed + 1, flags);
            if (length > needed) return false;
        }
        length_ = length;
        return length != 0;
    }

    // cppcheck-suppress uninitMemberVarPrivate
    wchar_t local_[kPathUnits];
    const wchar_t* text_ = local_;
    size_t length_ = 0;
    HeapBlock grown_;
};

// The name asked for as written, else as the platform reads it: without the
// trailing dots and blanks it drops, and in its long form for an 8.3 name.
// A name with wildcards finds nothing here: the file's name has none.
bool IsTheNameAskedFor(const wchar_t* path, const wchar_t* found, size_t foundLength) {
    size_t length = 0;
    const wchar_t* asked = NameOf(path, wcslen(path), length);
    if (SameName(asked, length, found, foundLength)) return true;
    wchar_t full[kPathUnits];
    const DWORD fullLength = GetFullPathNameW(path, kPathUnits, full, nullptr);
    if (fullLength == 0 || fullLength >= kPathUnits) return false;
    asked = NameOf(full, fullLength, length);
    if (SameName(asked, length, found, foundLength)) return true;
    // An 8.3 name finds its entry, whose long name the final path shows. Only
    // the file's own folder is listed, not every folder above it.
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW(full, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return SameName(entry.cFileName, wcslen(entry.cFileName), found, foundLength);
}

// A link planted on the host side of Wine's drive shows neither a reparse
// attribute nor a second link; only the final path names its target.
bool FinalNameMatches(HANDLE file, const wchar_t* path) {
    FinalPath finalPath;
    if (!finalPath.Read(file)) return false;
    size_t length = 0;
    const wchar_t* name = finalPath.Name(length);
    return IsTheNameAskedFor(path, name, length);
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
    const auto open = [&](DWORD disposition) {
        return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition, kFlags, nullptr);
    };
    // Never OPEN_ALWAYS: through a dangling link it would create the link's
    // target before any check. A new file is made only where nothing stands.
    HANDLE file = open(OPEN_EXISTING);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND) return file;
    file = open(CREATE_NEW);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    // Another writer made it in the meantime.
    return open(OPEN_EXISTING);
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
