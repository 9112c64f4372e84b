#pragma once

#include <windows.h>

#include <string>

namespace VyrWin {

// Whether an open handle reaches the whole path asked for: every folder level,
// not only the name, so that a link or junction anywhere on the way shows as
// another path. The path asked for is taken as the platform resolves it (a
// full path without "." and "..", the trailing dots and blanks it drops, the
// long name for an 8.3 name); a "\\?\" path stands as written. Only paths
// below a local drive's root (DrivePath.h) can match.
bool HasFinalPath(HANDLE handle, const wchar_t* path);

// The normalized DOS path ("\\?\X:\...") an open handle reaches; empty when
// it cannot be read (GetLastError says why).
std::wstring FinalPathOf(HANDLE handle);

} // namespace VyrWin
