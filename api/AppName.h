#pragma once

#include <cstddef>

namespace VyrDumps {

// Longest application name taken, in characters: a file name has at most
// 255, and so has the name of a registry key.
constexpr size_t kMaxExeName = 255;

// Room for LocalDumps\<name> and its terminator.
constexpr size_t kAppKeyUnits = 128 + kMaxExeName;

// The application's subkey of LocalDumps into keyName when name is a plain
// file name: not empty, no folder separator, at most kMaxExeName
// characters. Otherwise traces why under the label, sets the last error to
// 87 and answers false.
bool AppKeyName(const wchar_t* name, const wchar_t* label, const wchar_t* argument, wchar_t (&keyName)[kAppKeyUnits]);

} // namespace VyrDumps
