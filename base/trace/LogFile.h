#pragma once

#include "TraceSettings.h"

#include <windows.h>

namespace VyrBase {

// Opens the log file at the start of a run: emptied, or kept and marked with
// the start separator (own files only). Closes it again.
void PrepareLogFile(const TraceSettings& settings);

// Append-only handle of the log file, creating missing directories once.
HANDLE OpenLogFile(const wchar_t* path, bool shared, bool keep);

// Creates every missing directory of the file path, each with the log
// directory DACL. False when the path has no directory part, is too long,
// or a directory cannot be created.
bool CreateLogDirectories(const wchar_t* path);

// Append access, shared for reading and writing; when the open fails, the
// missing directories are created and the same open is made once more. The
// handle is checked before it is returned (LogFileHandle.h), and emptied
// then when asked.
HANDLE OpenForAppend(const wchar_t* path, bool empty);

} // namespace VyrBase
