#include "LogFile.h"

#include "Handles.h"
#include "LogFileHandle.h"
#include "SecurityDescriptor.h"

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
    HANDLE file = CreateLogFileHandle(path, empty);
    if (file == INVALID_HANDLE_VALUE && CreateLogDirectories(path)) file = CreateLogFileHandle(path, empty);
    return AcceptLogFile(file, path, empty);
}

HANDLE OpenLogFile(const wchar_t* path, bool shared, bool keep) { return OpenForAppend(path, !shared && !keep); }

void PrepareLogFile(const TraceSettings& settings) {
    const bool shared = settings.Common();
    const bool keep = (settings.Params() & TraceParam::KeepFile) != 0;
    FileHandle file(OpenLogFile(settings.FilePath.c_str(), shared, keep));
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

    // The root: a drive up to its backslash, or the leading backslashes and
    // the server name of a UNC or device path. Only a backslash ends it.
    size_t i = 0;
    const size_t rootFrom = path[0] == L'\\' ? 3 : 0;
    for (;; ++i) {
        if (path[i] == L'\0') return false;
        // The root stays in the working copy that CreateDirectoryW is given below.
        // cppcheck-suppress unreadVariable
        work[i] = path[i];
        if (path[i] == L'\\' && i >= rootFrom) break;
    }

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (BuildSecurityDescriptor(kLogDirectoryAccessCount, kLogDirectoryAccess, nullptr, kBuiltinAdministrators,
                                &descriptor) != ERROR_SUCCESS)
        descriptor = nullptr;
    HeapBlock descriptorBlock(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, TRUE};

    for (++i; i < length; ++i) {
        work[i] = IsPathSeparator(path[i]) ? L'\\' : path[i];
        if (IsPathSeparator(path[i + 1])) {
            if (!CreateDirectoryW(work, &attributes) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        }
    }
    return true;
}

} // namespace VyrBase
