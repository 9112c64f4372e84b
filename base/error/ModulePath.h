#pragma once

#include <windows.h>

#include <string>

namespace VyrBase {

// Full paths for the modules this library loads: a module named without a
// folder is found in the current folder and on PATH first, where a
// less-privileged user may have put one. Empty when the folder is unknown.

// The system folder's file of that name ("wbem\\wmiutils.dll" included).
std::wstring SystemModulePath(const wchar_t* name);

// The file of that name in the folder of a loaded module (null: the
// application's own executable).
std::wstring PathBesideModule(HMODULE module, const wchar_t* name);

// The module that holds this library's code: the DLL, or the program that
// links it statically.
HMODULE OwnModule();

} // namespace VyrBase
