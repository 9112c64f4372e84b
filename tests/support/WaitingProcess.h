#pragma once

#include <windows.h>

namespace vyrtest {

// Another process that stays until the test lets it go: cmd.exe waiting for
// a line on a pipe whose writing end (release) the caller holds; closing
// release ends it with exit status 0. False when it could not start (last
// error set).
bool StartWaitingCmd(PROCESS_INFORMATION& process, HANDLE& release);

} // namespace vyrtest
