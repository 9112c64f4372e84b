#pragma once

#include "base/trace/TraceSettings.h"

#include <windows.h>

namespace VyrBase {

// Opens the log file at the start of a run: emptied, or kept and marked with
// the start separator (own files only). Closes it again.
void PrepareLogFile(const TraceSettings& settings);

// Append-only handle of the log file, creating missing directories once.
HANDLE OpenLogFile(const wchar_t* path, bool shared, bool keep);

// Proves every folder level of the file path from its root down and creates
// each missing one with the log directory DACL (LogFolder.h). False when the
// path is not below a local drive's root (LogPath.h), is too long, or a level
// is refused or cannot be created.
bool CreateLogDirectories(const wchar_t* path);

// Append access, shared for reading and writing, on a path below a local
// drive's root only; when the open of the existing file fails, the folder
// levels are proved or created and a new file is made where nothing stands.
// The handle is checked before it is returned (LogFileHandle.h), and emptied
// then when asked.
HANDLE OpenForAppend(const wchar_t* path, bool empty);

} // namespace VyrBase
