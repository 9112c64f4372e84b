#include "base/win/FinalPath.h"

#include "base/win/DrivePath.h"
#include "base/win/Handles.h"

#include <cwchar>

namespace VyrWin {
namespace {

// A path asked for must fit; a longer final path is taken from the heap.
constexpr DWORD kPathUnits = 1024;

bool SameText(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
    if (aLength == 0 || bLength == 0) return aLength == bLength;
    if (aLength > 0x7FFFFFFF || bLength > 0x7FFFFFFF) return false;
    return CompareStringOrdinal(a, static_cast<int>(aLength), b, static_cast<int>(bLength), TRUE) == CSTR_EQUAL;
}

// The path of the file a handle reaches. A volume mounted in a folder has no
// drive letter, so its DOS path fails and the NT path serves (the DOS form
// first: under Wine the NT form costs four times as much). Normalizing asks
// every folder on the way, which may refuse; the path as opened is the last
// resort.
class FinalPath {
public:
    bool Read(HANDLE file) {
        dos_ = Query(file, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        return dos_ || Query(file, FILE_NAME_NORMALIZED | VOLUME_NAME_NT) || Query(file, FILE_NAME_OPENED | VOLUME_NAME_NT);
    }
    // The DOS form alone.
    bool ReadDos(HANDLE file) {
        dos_ = Query(file, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        return dos_;
    }
    const wchar_t* Text() const { return text_; }
    size_t Length() const { return length_; }
    bool Dos() const { return dos_; }

private:
    bool Query(HANDLE file, DWORD flags) {
        text_ = local_;
        DWORD length = GetFinalPathNameByHandleW(file, local_, kPathUnits, flags);
        if (length >= kPathUnits) {
            grown_.Reset(HeapAlloc(GetProcessHeap(), 0, (static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
            if (grown_.Get() == nullptr) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);   // HeapAlloc sets none
                return false;
            }
            auto* grown = static_cast<wchar_t*>(grown_.Get());
            text_ = grown;
            const DWORD needed = length;
            length = GetFinalPathNameByHandleW(file, grown, needed + 1, flags);
            if (length > needed) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);   // grew again since the first read
                return false;
            }
        }
        length_ = length;
        return length != 0;
    }

    // cppcheck-suppress uninitMemberVarPrivate
    wchar_t local_[kPathUnits];
    const wchar_t* text_ = local_;
    size_t length_ = 0;
    bool dos_ = false;
    HeapBlock grown_;
};

// The components of a path after its drive's root, one by one.
class Components {
public:
    Components(const wchar_t* text, size_t length) : text_(text), length_(length) {}
    bool Next(const wchar_t*& name, size_t& nameLength) {
        if (at_ >= length_) return false;
        size_t end = at_;
        while (end < length_ && text_[end] != L'\\') ++end;
        name = text_ + at_;
        nameLength = end - at_;
        at_ = end + 1;
        return true;
    }

private:
    const wchar_t* text_;
    size_t length_;
    size_t at_ = 0;
};

size_t WithoutTrailingDotsAndBlanks(const wchar_t* name, size_t length) {
    while (length > 0 && (name[length - 1] == L'.' || name[length - 1] == L' ')) --length;
    return length;
}

// Whether one component as asked for names the entry found: as written, as
// the platform reads it, or as the 8.3 name of that entry, looked up in its
// folder (the final path up to it, null when the final path has no form that
// the lookup takes). Only that one folder is listed.
bool NamesEntry(const wchar_t* asked, size_t askedLength, const wchar_t* found, size_t foundLength,
                const wchar_t* folder, size_t folderLength) {
    if (SameText(asked, askedLength, found, foundLength)) return true;
    const size_t trimmed = WithoutTrailingDotsAndBlanks(asked, askedLength);
    if (trimmed == 0) return false;
    if (trimmed != askedLength && SameText(asked, trimmed, found, foundLength)) return true;
    if (folder == nullptr || folderLength + 1 + trimmed >= kPathUnits) return false;
    // A wildcard would find some other entry.
    for (size_t i = 0; i < trimmed; ++i)
        if (std::wcschr(L"*?<>\"", asked[i]) != nullptr) return false;
    wchar_t query[kPathUnits];
    std::wmemcpy(query, folder, folderLength);
    query[folderLength] = L'\\';
    std::wmemcpy(query + folderLength + 1, asked, trimmed);
    query[folderLength + 1 + trimmed] = L'\0';
    WIN32_FIND_DATAW entry;
    const FindHandle find(FindFirstFileExW(query, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    if (!find.Valid()) return false;
    return SameText(entry.cFileName, std::wcslen(entry.cFileName), found, foundLength);
}

// The path asked for, "X:\...": for "X:\" resolved as a full path into
// full, after "\\?\" as written.
bool ResolveAsked(const wchar_t* path, size_t root, wchar_t* full, const wchar_t*& asked, size_t& askedLength) {
    asked = path + root - 3;
    askedLength = std::wcslen(asked);
    if (root != 3) return true;
    const DWORD length = GetFullPathNameW(path, kPathUnits, full, nullptr);
    if (length == 0 || length >= kPathUnits || LocalRootLength(full) != 3) return false;
    asked = full;
    askedLength = length;
    return true;
}

// Where a final path goes on below its drive's root, and the folder lookups
// may start from (the DOS form only; null otherwise).
struct BelowRoot {
    const wchar_t* text = nullptr;
    size_t length = 0;
    const wchar_t* lookups = nullptr;
};

// "\\?\X:\...", on the drive asked for.
bool BelowDosRoot(const FinalPath& found, wchar_t letter, BelowRoot& below) {
    const wchar_t* text = found.Text();
    if (LocalRootLength(text) != 7 || (text[4] | 0x20) != (letter | 0x20)) return false;
    below.text = text + 7;
    below.length = found.Length() - 7;
    below.lookups = text;
    return true;
}

// "\Device\...\..." of the drive asked for.
bool BelowDeviceRoot(const FinalPath& found, wchar_t letter, BelowRoot& below) {
    const wchar_t* text = found.Text();
    const wchar_t drive[] = {letter, L':', L'\0'};
    wchar_t device[kPathUnits];
    if (QueryDosDeviceW(drive, device, kPathUnits) == 0) return false;
    const size_t deviceLength = std::wcslen(device);
    if (found.Length() <= deviceLength || text[deviceLength] != L'\\' ||
        !SameText(text, deviceLength, device, deviceLength))
        return false;
    below.text = text + deviceLength + 1;
    below.length = found.Length() - deviceLength - 1;
    return true;
}

// Whether the components asked for and those found pair up one by one, each
// naming the entry found (NamesEntry).
bool SameComponents(const wchar_t* asked, size_t askedLength, const BelowRoot& below) {
    Components want(asked, askedLength);
    Components have(below.text, below.length);
    for (;;) {
        const wchar_t* wanted = nullptr;
        const wchar_t* had = nullptr;
        size_t wantedLength = 0;
        size_t hadLength = 0;
        const bool moreWanted = want.Next(wanted, wantedLength);
        if (moreWanted != have.Next(had, hadLength)) return false;
        if (!moreWanted) return true;
        const size_t folderLength = below.lookups != nullptr ? static_cast<size_t>(had - below.lookups) - 1 : 0;
        if (!NamesEntry(wanted, wantedLength, had, hadLength, below.lookups, folderLength)) return false;
    }
}

} // namespace

bool HasFinalPath(HANDLE handle, const wchar_t* path) {
    const size_t root = LocalRootLength(path);
    if (root == 0) return false;
    wchar_t full[kPathUnits];
    const wchar_t* asked = nullptr;
    size_t askedLength = 0;
    if (!ResolveAsked(path, root, full, asked, askedLength)) return false;

    FinalPath found;
    if (!found.Read(handle)) return false;
    BelowRoot below;
    const bool onDrive = found.Dos() ? BelowDosRoot(found, asked[0], below) : BelowDeviceRoot(found, asked[0], below);
    if (!onDrive) return false;
    return SameComponents(asked + 3, askedLength - 3, below);
}

std::wstring FinalPathOf(HANDLE handle) {
    FinalPath found;
    if (!found.ReadDos(handle)) return std::wstring();
    return std::wstring(found.Text(), found.Length());
}

} // namespace VyrWin
