#include "tools/dumpcfg/util/File.h"

#include "tools/dumpcfg/util/Text.h"

#include "base/win/FolderProof.h"
#include "base/win/Handles.h"
#include "base/win/OpenProof.h"

#include <cwchar>
#include <utility>
#include <vector>

namespace dumpcfg {

namespace {

const wchar_t kNotAFile[] =
    L"no file of its own on a disk (a link, a hard-linked file, one an untrusted account owns, a pipe, a device or "
    L"a folder); refused";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    const size_t length = std::wcslen(prefix);
    return text.size() >= length && CompareStringOrdinal(text.c_str(), static_cast<int>(length), prefix,
                                                         static_cast<int>(length), TRUE) == CSTR_EQUAL;
}

bool IsDrive(const std::wstring& text) {
    return text.size() >= 3 && ((text[0] >= L'A' && text[0] <= L'Z') || (text[0] >= L'a' && text[0] <= L'z')) &&
           text[1] == L':' && text[2] == L'\\';
}

// server\share\...: a share, unless it is the pipes' or the mailslots' of that machine.
bool IsShare(const std::wstring& text) {
    const size_t server = text.find(L'\\');
    if (server == 0 || server == std::wstring::npos) return false;
    const std::wstring share = text.substr(server + 1, text.find(L'\\', server + 1) - server - 1);
    return !share.empty() && !StartsWith(share + L"\\", L"pipe\\") && !StartsWith(share + L"\\", L"mailslot\\");
}

// The full path, and whether it is on a share; false when the path is of
// neither a local drive nor a share.
bool Classify(const std::wstring& path, std::wstring& full, bool& share) {
    const DWORD size = path.empty() ? 0 : GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return false;
    full.assign(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return false;
    full.resize(length);
    share = StartsWith(full, L"\\\\?\\UNC\\") || (StartsWith(full, L"\\\\") && !StartsWith(full, L"\\\\?\\") &&
                                                   !StartsWith(full, L"\\\\.\\"));
    if (StartsWith(full, L"\\\\?\\UNC\\")) return IsShare(full.substr(8));
    if (StartsWith(full, L"\\\\?\\")) return IsDrive(full.substr(4));
    if (StartsWith(full, L"\\\\.\\")) return false;
    if (StartsWith(full, L"\\\\")) return IsShare(full.substr(2));
    return IsDrive(full);
}

// A file on a disk that is no link; on a local drive also one link, a
// trusted owner and no link on the way. A share's server resolves its
// links itself.
bool IsFileOfItsOwn(HANDLE file, const std::wstring& full, bool share) {
    if (share) return VyrWin::IsOnDisk(file) && VyrWin::IsEntryOfKind(file, VyrWin::EntryKind::File);
    return VyrWin::IsLocalFileOfItsOwn(file, full.c_str());
}

const wchar_t kUnprovenFolder[] =
    L"a folder on the way is no folder of its own on a disk (a link or junction, a file, or owned by an untrusted "
    L"account); refused before creating anything";

// Every folder level of a full local path below its root ("X:\" or
// "\\?\X:\"), from the top down, before a file is created there: 0, the
// code of a level that is missing or cannot be opened, or refused.
unsigned long ProveFolders(const std::wstring& full, std::wstring& refused) {
    const size_t root = StartsWith(full, L"\\\\?\\") ? 7 : 3;
    for (size_t end = full.find(L'\\', root); end != std::wstring::npos; end = full.find(L'\\', end + 1)) {
        const std::wstring level = full.substr(0, end);
        const DWORD attributes = GetFileAttributesW(level.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ERROR_PATH_NOT_FOUND;
        }
        // Itself, a directory on a disk, no reparse point, reached at its own
        // path, owned by a trusted account.
        if (!VyrWin::ProveExistingFolderLevel(level.c_str())) {
            refused = kUnprovenFolder;
            return 0;
        }
    }
    return 0;
}

// Deletes the file of the handle, which must have been opened with DELETE.
bool DeleteThrough(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

const wchar_t kNotADiskPath[] =
    L"no path of a file on a disk or a share (a pipe, a mailslot or a device); refused before opening it";

struct Opened {
    VyrWin::FileHandle handle;
    bool existed = false;
};

// The path opened without following a link at it, and the handle only once
// it passed the checks; else refused or error says why. create: a new file
// (CREATE_NEW), and with replace an existing one. Never CREATE_ALWAYS or
// OPEN_ALWAYS: through a link they would create or empty its target before
// any check.
Opened OpenChecked(const std::wstring& path, DWORD access, bool create, bool replace, std::wstring& refused,
                   unsigned long& error) {
    Opened opened;
    std::wstring full;
    bool share = false;
    if (!Classify(path, full, share)) {
        refused = kNotADiskPath;
        return opened;
    }
    // A file made through a link on the way would stand at the link's target,
    // whatever the checks of its handle say after: the folders first.
    if (create && !share && ((error = ProveFolders(full, refused)) != 0 || !refused.empty())) return opened;
    const auto open = [&](DWORD disposition) {
        // A new file may have to go again, through its own handle.
        const DWORD rights = disposition == CREATE_NEW ? access | DELETE : access;
        return CreateFileW(path.c_str(), rights, access == GENERIC_READ ? FILE_SHARE_READ : 0, nullptr, disposition,
                           VyrWin::kUnfollowedOpenFlags, nullptr);
    };
    opened.handle.Reset(open(create ? CREATE_NEW : OPEN_EXISTING));
    opened.existed = !create || (!opened.handle.Valid() && GetLastError() == ERROR_FILE_EXISTS);
    if (create && opened.existed && replace) opened.handle.Reset(open(OPEN_EXISTING));
    if (!opened.handle.Valid()) {
        error = GetLastError();
    } else if (!IsFileOfItsOwn(opened.handle.Get(), full, share)) {
        // Made by this call (a folder swapped for a link since the proof): it goes.
        refused = kNotAFile;
        if (!opened.existed && !DeleteThrough(opened.handle.Get()))
            refused += L"; the empty file this run made there could not be deleted: " + DescribeError(GetLastError());
        opened.handle.Reset();
    }
    return opened;
}

} // namespace

BoundedRead ReadBounded(const std::wstring& path, DWORD bound) {
    BoundedRead read;
    const VyrWin::FileHandle file = std::move(OpenChecked(path, GENERIC_READ, false, false, read.refused, read.error).handle);
    if (!file.Valid()) return read;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) {
        read.error = GetLastError();
        return read;
    }
    read.size = static_cast<ULONGLONG>(size.QuadPart);
    if (size.QuadPart > bound) {
        read.tooLarge = true;
        read.sizeKnown = true;
        return read;
    }
    std::vector<char> chunk(static_cast<size_t>(bound) + 1);
    DWORD got = 0;
    while (read.bytes.size() <= bound &&
           ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size() - read.bytes.size()), &got, nullptr) &&
           got > 0)
        read.bytes.append(chunk.data(), got);
    read.tooLarge = read.bytes.size() > bound;
    return read;
}

FileWrite WriteNewFile(const std::wstring& path, const std::string& bytes, bool replace) {
    FileWrite result;
    Opened opened = OpenChecked(path, GENERIC_WRITE, true, replace, result.refused, result.error);
    VyrWin::FileHandle file = std::move(opened.handle);
    if (!file.Valid()) return result;
    // Emptied only now, on the checked handle.
    const LARGE_INTEGER start{};
    DWORD written = 0;
    if (opened.existed && (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get()))) {
        result.error = GetLastError();
    } else if (!::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
               written != bytes.size()) {
        result.error = GetLastError();
    }
    if (!file.Close() && result.error == 0) result.error = GetLastError();
    return result;
}

} // namespace dumpcfg
