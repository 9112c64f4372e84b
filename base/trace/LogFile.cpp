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

// A path longer than the working copy is refused before anything is created,
// never cut. Up to 520 units every directory fits with its terminator: a
// separator stands at index 519 at the latest, so a name ends by 518.
bool FitsWorkingCopy(const wchar_t* path, size_t& length) {
    length = 0;
    while (length <= kWorkUnits && path[length] != L'\0') ++length;
    return length <= kWorkUnits;
}

// The levels as the file's open will meet them ("." and ".." resolved,
// slashes turned, into full); a "\\?\" path stands as written.
bool ResolveLevels(const wchar_t* path, size_t root, wchar_t* full, const wchar_t*& source, size_t& length) {
    source = path;
    if (root != 3) return true;
    const DWORD fullLength = GetFullPathNameW(path, kWorkUnits + 1, full, nullptr);
    if (fullLength == 0 || fullLength > kWorkUnits || VyrWin::LocalRootLength(full) != 3) return false;
    source = full;
    length = fullLength;
    return true;
}

// The log directories' descriptor, from the heap; null when it cannot be built.
PSECURITY_DESCRIPTOR BuildLogDirectoryDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (BuildSecurityDescriptor(kLogDirectoryAccessCount, kLogDirectoryAccess, nullptr, kBuiltinAdministrators,
                                &descriptor) != ERROR_SUCCESS)
        descriptor = nullptr;
    return descriptor;
}

// Each level in turn from the root down, proved or created before anything
// below it; work holds the root and is named by each level as it grows.
bool ProveLevels(const wchar_t* source, size_t root, size_t length, wchar_t* work, SECURITY_ATTRIBUTES* attributes) {
    for (size_t i = root; i < length; ++i) {
        work[i] = IsPathSeparator(source[i]) ? L'\\' : source[i];
        if (IsPathSeparator(source[i + 1]) && !IsPathSeparator(source[i]) && !ProveFolderLevel(work, attributes))
            return false;
    }
    return true;
}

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
    size_t length = 0;
    if (!FitsWorkingCopy(path, length)) return false;

    // The root: "X:\" or "\\?\X:\" of a local drive, nothing else; no
    // share, device, pipe or relative path is walked.
    const size_t root = VyrWin::LocalRootLength(path);
    if (root == 0 || !IsLocalDrivePath(path)) return false;
    wchar_t full[kWorkUnits + 1];
    const wchar_t* source = path;
    if (!ResolveLevels(path, root, full, source, length)) return false;
    for (size_t i = 0; i < root; ++i) {
        // The root stays in the working copy that each level is named by below.
        // cppcheck-suppress unreadVariable
        work[i] = source[i];
    }

    const VyrWin::HeapBlock descriptor(BuildLogDirectoryDescriptor());
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.Get(), TRUE};
    return ProveLevels(source, root, length, work, &attributes);
}

} // namespace VyrBase
