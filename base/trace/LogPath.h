#pragma once

#include <windows.h>

#include <cstddef>

namespace VyrBase {

// The log's folders may come from the environment, which a less-privileged
// user can set: the trace only writes below the root of a local drive, never
// to a share (a privileged caller would authenticate there), a device or a
// pipe (whose server would learn who calls), nor relative to the current
// folder.
//
// Units of the root of such a path: 3 for "X:\..." or "X:/...", 7 for
// "\\?\X:\..."; 0 for every other form (relative, "X:" without its separator,
// UNC, "\\.\", "\\?\UNC\", "\\?\pipe\").
size_t LocalRootLength(const wchar_t* path);

// The same form, on a drive that is no network drive.
bool IsLocalDrivePath(const wchar_t* path);

} // namespace VyrBase
