#include "base/win/DrivePath.h"

namespace VyrWin {
namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Each test reads a unit only when the units before it matched: never past
// the terminator. Win32 takes a slash after the drive for a backslash; after
// "\\?\" it takes the path as written, where only a backslash separates.
bool StartsWithDriveRoot(const wchar_t* path, bool slash) {
    return IsDriveLetter(path[0]) && path[1] == L':' && (path[2] == L'\\' || (slash && path[2] == L'/'));
}

} // namespace

size_t LocalRootLength(const wchar_t* path) {
    if (path == nullptr) return 0;
    if (StartsWithDriveRoot(path, true)) return 3;
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\' && StartsWithDriveRoot(path + 4, false))
        return 7;
    return 0;
}

} // namespace VyrWin
