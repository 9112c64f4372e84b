#pragma once

#include <windows.h>

namespace VyrBase {

// Both separate the folders of a log file's path.
inline bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The log folder is writable by every module of the product, of any user: a
// name there may be a link to someone else's file, a file another account
// planted, and a folder taken from the environment may be a pipe. These opens
// follow no reparse point at the file, let a server identify the caller but
// never impersonate it, and hand out the handle only after it proved to be
// this file on a disk: one link, no reparse point, owned by a trusted account
// and a final path that is the whole path asked for (the proofs of base/win).
//
// The existing file, with append access and write access too when the file
// is to be emptied, and READ_CONTROL for its owner; nothing is checked yet.
HANDLE OpenExistingLogFile(const wchar_t* path, bool empty);

// A new file where nothing stands (the existing one when another writer made
// it in the meantime), with the same access; only after every folder level
// of its path has been proved (LogFolder.h).
HANDLE CreateNewLogFile(const wchar_t* path, bool empty);

// The handle when it passes the checks (emptied first when asked);
// otherwise it is closed and INVALID_HANDLE_VALUE comes back.
HANDLE AcceptLogFile(HANDLE file, const wchar_t* path, bool empty);

// The checks above on an open handle.
bool IsOwnLogFile(HANDLE file, const wchar_t* path);

} // namespace VyrBase
