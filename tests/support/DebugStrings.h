#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vyrtest {

// Runs the command line under a debugger loop (DEBUG_ONLY_THIS_PROCESS) and
// returns what the process sent with OutputDebugStringA, in order.
std::vector<std::string> DebugStrings(const std::wstring& commandLine, DWORD& exitCode);

} // namespace vyrtest
