#pragma once

#include <cstddef>

namespace VyrDumps {

// Longest application name taken, in characters: a file name has at most
// 255, and so has the name of a registry key.
constexpr size_t kMaxExeName = 255;

// Room for LocalDumps\<name> and its terminator.
constexpr size_t kAppKeyUnits = 128 + kMaxExeName;

// The application's subkey of LocalDumps into keyName when name is a plain
// file name that an executable can have: not empty, no folder separator,
// control character or character that file names cannot hold (: * ? " < > |),
// at most kMaxExeName characters, no trailing dot or blank, and no device
// name (CON, NUL, COM1, ...) with or without an extension. Otherwise traces
// the rule under the label and answers false; the last error is untouched.
bool AppKeyName(const wchar_t* name, const wchar_t* label, const wchar_t* argument, wchar_t (&keyName)[kAppKeyUnits]);

} // namespace VyrDumps
