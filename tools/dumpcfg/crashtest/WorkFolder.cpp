#include "tools/dumpcfg/crashtest/WorkFolder.h"

#include "base/win/Handles.h"
#include "base/win/HexText.h"
#include "tools/dumpcfg/util/RawValue.h"

#include "base/win/FinalPath.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <algorithm>

namespace dumpcfg {
namespace {

// A name the system's generator chose: 128 bits, as hex.
unsigned long RandomText(std::wstring& text) {
    BYTE bytes[16];
    const NTSTATUS status = BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) return ERROR_GEN_FAILURE;
    text = VyrWin::HexBytes<wchar_t>(bytes, sizeof bytes, VyrWin::HexCase::Lower, L"");
    return 0;
}

// "S-1-5-21-..." of the account this process runs as.
unsigned long UserSid(std::wstring& sid) {
    VyrWin::KernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out())) return GetLastError();
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size == 0 ? sizeof(TOKEN_USER) : size);
    if (!GetTokenInformation(token.Get(), TokenUser, user.data(), size, &size)) return GetLastError();
    VyrWin::LocalBlock text;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, text.OutAs<wchar_t>()))
        return GetLastError();
    sid = static_cast<const wchar_t*>(text.Get());
    return 0;
}

std::wstring ParentOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Opened for deletion, never through a link at its last level; what it is
// is read from the handle.
VyrWin::KernelHandle OpenUnfollowed(const std::wstring& path, bool folder, DWORD access) {
    return VyrWin::KernelHandle(CreateFileW(path.c_str(), access,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0),
                                            nullptr));
}

// Empty when the handle holds a plain file (or folder) of that kind, else why not.
std::wstring PlainKind(HANDLE handle, bool folder, unsigned long& error) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        error = GetLastError();
        return L"cannot read what it is";
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return L"it is a link now, not what the run made";
    if (((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return folder ? L"it is a file now, not the folder the run made" : L"it is a folder now, not the file the run made";
    return L"";
}

} // namespace

std::wstring FinalFolderPath(const std::wstring& path, bool followLink) {
    const VyrWin::KernelHandle folder =
        followLink ? VyrWin::KernelHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr))
                   : OpenUnfollowed(path, true, FILE_READ_ATTRIBUTES);
    unsigned long error = 0;
    if (!folder.Valid() || !PlainKind(folder.Get(), true, error).empty()) return L"";
    return VyrWin::FinalPathOf(folder.Get());
}

std::wstring DeleteWithin(const std::wstring& path, bool folder, const std::wstring& parentFinal, unsigned long& error) {
    error = 0;
    const VyrWin::KernelHandle handle = OpenUnfollowed(path, folder, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    if (!handle.Valid()) {
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            error = 0;
            return L"";
        }
        return L"cannot be opened";
    }
    return DeleteOpenedWithin(handle.Get(), folder, parentFinal, error);
}

std::wstring DeleteOpenedWithin(void* handle, bool folder, const std::wstring& parentFinal, unsigned long& error) {
    error = 0;
    std::wstring why = PlainKind(handle, folder, error);
    if (!why.empty()) return why;
    const std::wstring final = VyrWin::FinalPathOf(handle);
    if (final.empty()) {
        error = GetLastError();
        return L"cannot read where it is";
    }
    // A drive's root reads with its backslash (\\?\C:\), any other folder without.
    std::wstring parent = parentFinal;
    if (!parent.empty() && parent.back() == L'\\') parent.pop_back();
    if (parent.empty() || !SameName(ParentOf(final), parent))
        return L"it is " + final + L" now, outside the folder it was made in";
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
        error = GetLastError();
        return error == ERROR_DIR_NOT_EMPTY ? L"it holds what the run did not make" : L"cannot be deleted";
    }
    return L"";
}

Failure WorkFolder::Create(const std::wstring& parent) {
    std::wstring random, sid;
    if (const unsigned long code = RandomText(random)) return Win32Failure(L"cannot draw a random name", code);
    if (const unsigned long code = UserSid(sid)) return Win32Failure(L"cannot read this run's account", code);
    // Full control for SYSTEM, the Administrators and this account, passed
    // on to what is made inside; protected, so nothing is inherited.
    const std::wstring sddl =
        L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + sid + L")";
    VyrWin::LocalBlock descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, descriptor.Out(), nullptr))
        return Win32Failure(L"cannot make the work folder's permissions", GetLastError());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
    const std::wstring path = parent + L"dumpcfg-test-" + random;
    if (!CreateDirectoryW(path.c_str(), &attributes)) return Win32Failure(L"cannot create the folder " + path, GetLastError());
    path_ = path;
    cleaned_ = false;
    final_ = FinalFolderPath(path_);
    if (final_.empty()) return Win32Failure(L"cannot read where the folder " + path + L" is", ERROR_PATH_NOT_FOUND);
    return {};
}

Failure WorkFolder::MakeFolder(const std::wstring& name, std::wstring& made) {
    made = path_ + L"\\" + name;
    if (!CreateDirectoryW(made.c_str(), nullptr)) return Win32Failure(L"cannot create the folder " + made, GetLastError());
    Made(name, Kind::Folder);
    return {};
}

void WorkFolder::Made(const std::wstring& name, Kind kind, bool keep) { made_.push_back({name, kind, keep}); }

std::vector<LeftBehind> WorkFolder::Clean() {
    std::vector<LeftBehind> left;
    if (cleaned_) return left;
    cleaned_ = true;
    bool kept = false;
    for (auto entry = made_.rbegin(); entry != made_.rend(); ++entry) {
        const std::wstring path = path_ + L"\\" + entry->name;
        if (entry->keep || std::any_of(made_.begin(), made_.end(), [&](const Entry& other) {
                return other.keep && other.name.size() > entry->name.size() &&
                       SameName(other.name.substr(0, entry->name.size() + 1), entry->name + L"\\");
            })) {
            kept = true;
            continue;
        }
        // The folder above it, as made: its final path below the work folder's.
        const std::wstring above = ParentOf(entry->name);
        const std::wstring parentFinal = above.empty() ? final_ : final_ + L"\\" + above;
        const bool folder = entry->kind == Kind::Folder;
        unsigned long error = 0;
        std::wstring why = DeleteWithin(path, folder, parentFinal, error);
        // Waited for only when the run made it and ran it; anything else may be held for ever.
        for (int attempt = 0; !why.empty() && entry->kind == Kind::Image &&
                              (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && attempt < 40;
             ++attempt) {
            Sleep(50);
            why = DeleteWithin(path, folder, parentFinal, error);
        }
        if (!why.empty()) left.push_back({path, error, why});
    }
    if (kept) return left;
    unsigned long error = 0;
    const std::wstring why = DeleteWithin(path_, true, ParentOf(final_), error);
    if (!why.empty()) left.push_back({path_, error, why});
    return left;
}

} // namespace dumpcfg
