#pragma once

#include "base/win/DrivePath.h"

namespace VyrBase {

// The log's folders may come from the environment, which a less-privileged
// user can set: the trace only writes below the root of a local drive
// (VyrWin::LocalRootLength), never to a share (a privileged caller would
// authenticate there), a device or a pipe (whose server would learn who
// calls), nor relative to the current folder.
//
// Such a path, on a drive that is no network drive.
bool IsLocalDrivePath(const wchar_t* path);

} // namespace VyrBase
