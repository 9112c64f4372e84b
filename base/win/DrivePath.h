#pragma once

#include <cstddef>

namespace VyrWin {

// Units of the root of a path below a local drive's root: 3 for "X:\..." or
// "X:/...", 7 for "\\?\X:\..."; 0 for every other form (relative, "X:"
// without its separator, UNC, "\\.\", "\\?\UNC\", "\\?\pipe\").
size_t LocalRootLength(const wchar_t* path);

} // namespace VyrWin
