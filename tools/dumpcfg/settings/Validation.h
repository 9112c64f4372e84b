#pragma once

#include "tools/dumpcfg/settings/Fields.h"

#include <windows.h>

#include <string>

namespace dumpcfg {

// The plain form of one value for the command line and the file: the text,
// the number or the flag as the DLL stores it; an empty error when it is valid.
std::wstring CheckText(const Field& field, const std::wstring& text);
std::wstring CheckNumber(const Field& field, DWORD number, bool force);

// A path Windows reads at a crash or at start, in a process and folder the
// tool does not choose: it has to be fully qualified (a drive letter, a
// colon and \ or /, as Win32 paths are; %NAME% expanded first) and on a
// local drive (no share, no mapped network drive). Empty when it is, or with
// force, or for an empty DumpFolder (Windows' default folder).
std::wstring CheckLocalPath(const Field& field, const std::wstring& text, bool force);

// Empty when the name can be an application's subkey: a file name Windows
// Error Reporting matches, ending in .exe (with force any other ending),
// else why not.
std::wstring CheckExeName(const std::wstring& name, bool force);
// Empty, or why a name of a registry value or key below one holds what no
// one types: a control character.
std::wstring CheckNameText(const std::wstring& name);

} // namespace dumpcfg
