#include "base/trace/LogFile.h"

#include "base/trace/LogFileHandle.h"
#include "base/trace/LogFolder.h"
#include "base/trace/LogPath.h"
#include "base/trace/SecurityDescriptor.h"

#include "base/win/Handles.h"

namespace VyrBase {
namespace {

constexpr size_t kWorkUnits = 520;

const char kStartSeparator[] =
    "\r\n"
    "********************************************************************"
    "\r\n\r\n";
static_assert(sizeof kStartSeparator - 1 == 74, "start separator is 74 bytes");

} // namespace

HANDLE OpenForAppend(const wchar_t* path, bool empty) {
    // Nothing but a path below a local drive's root is ever opened.
    if (VyrWin::LocalRootLength(path) == 0) return INVALID_HANDLE_VALUE;
    HANDLE file = OpenExistingLogFile(path, empty);
    // A new file only where every folder level above it has been proved.
    if (file == INVALID_HANDLE_VALUE && CreateLogDirectories(path)) file = CreateNewLogFile(path, empty);
    return AcceptLogFile(file, path, empty);
}

HANDLE OpenLogFile(const wchar_t* path, bool shared, bool keep) { return OpenForAppend(path, !shared && !keep); }

void PrepareLogFile(const TraceSettings& settings) {
    const bool shared = settings.Common();
    const bool keep = (settings.Params() & TraceParam::KeepFile) != 0;
    VyrWin::FileHandle file(OpenLogFile(settings.FilePath.c_str(), shared, keep));
    if (!shared && keep && file.Valid()) {
        DWORD written = 0;
        WriteFile(file.Get(), kStartSeparator, sizeof kStartSeparator - 1, &written, nullptr);
    }
}

bool CreateLogDirectories(const wchar_t* path) {
    wchar_t work[kWorkUnits] = {};
    if (path == nullptr || path[0] == L'\0') return false;
    // A path longer than the working copy is refused before anything is created,
    // never cut. Up to 520 units every directory fits with its terminator: a
    // separator stands at index 519 at the latest, so a name ends by 518.
    size_t length = 0;
    while (length <= kWorkUnits && path[length] != L'\0') ++length;
    if (length > kWorkUnits) return false;

    // The root: "X:\" or "\\?\X:\" of a local drive, nothing else; no
    // share, device, pipe or relative path is walked.
    const size_t root = VyrWin::LocalRootLength(path);
    if (root == 0 || !IsLocalDrivePath(path)) return false;
    // The levels as the file's open will meet them ("." and ".." resolved,
    // slashes turned); a "\\?\" path stands as written.
    wchar_t full[kWorkUnits + 1];
    const wchar_t* source = path;
    if (root == 3) {
        const DWORD fullLength = GetFullPathNameW(path, kWorkUnits + 1, full, nullptr);
        if (fullLength == 0 || fullLength > kWorkUnits || VyrWin::LocalRootLength(full) != 3) return false;
        source = full;
        length = fullLength;
    }
    for (size_t i = 0; i < root; ++i) {
        // The root stays in the working copy that each level is named by below.
        // cppcheck-suppress unreadVariable
        work[i] = source[i];
    }

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (BuildSecurityDescriptor(kLogDirectoryAccessCount, kLogDirectoryAccess, nullptr, kBuiltinAdministrators,
                                &descriptor) != ERROR_SUCCESS)
        descriptor = nullptr;
    VyrWin::HeapBlock descriptorBlock(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, TRUE};

    // Each level in turn from the root down, proved or created before
    // anything below it.
    for (size_t i = root; i < length; ++i) {
        work[i] = IsPathSeparator(source[i]) ? L'\\' : source[i];
        if (IsPathSeparator(source[i + 1]) && !IsPathSeparator(source[i]) && !ProveFolderLevel(work, &attributes))
            return false;
    }
    return true;
}

} // namespace VyrBase
