#pragma once

#include <windows.h>

namespace VyrWin {

// An open that follows no reparse point at its last level and lets a server
// identify the caller but never impersonate it.
constexpr DWORD kUnfollowedOpenFlags =
    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// What an open handle reaches, each read from the handle itself. Together
// with HasTrustedOwner (TrustedOwner.h) and HasFinalPath (FinalPath.h) they
// prove that a handle is what a path was meant to name: no pipe, device or
// link, no file planted by another account.

// A file or folder on a disk: no pipe, console or device.
bool IsOnDisk(HANDLE handle);

enum class EntryKind { File, Folder };

// No reparse point (a link or junction), and a folder exactly when a folder
// is asked for.
bool IsEntryOfKind(HANDLE handle, EntryKind kind);

// A file with one link: no other name reaches the same bytes.
bool HasOneLink(HANDLE handle);

// All of them for a file on a local drive, in this order: on a disk, a file
// and no reparse point, one link, a trusted owner, and reached at the whole
// path asked for (a link planted on the host side of Wine's drive shows
// neither a reparse attribute nor a second link; only the final path names
// its target).
bool IsLocalFileOfItsOwn(HANDLE file, const wchar_t* path);

} // namespace VyrWin
