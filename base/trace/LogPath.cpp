#include "base/trace/LogPath.h"

#include <windows.h>

namespace VyrBase {

bool IsLocalDrivePath(const wchar_t* path) {
    const size_t root = VyrWin::LocalRootLength(path);
    if (root == 0) return false;
    const wchar_t drive[] = {path[root - 3], L':', L'\\', L'\0'};
    return GetDriveTypeW(drive) != DRIVE_REMOTE;
}

} // namespace VyrBase
