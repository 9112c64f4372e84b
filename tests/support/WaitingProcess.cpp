/*
 * Starts a cmd.exe that blocks reading an inherited pipe until the caller closes the writing end.
 */
#include "tests/support/WaitingProcess.h"

#include <string>

namespace vyrtest {

bool StartWaitingCmd(PROCESS_INFORMATION& process, HANDLE& release) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    release = nullptr;
    if (!CreatePipe(&readEnd, &release, &inherit, 0)) return false;
    // The pipe was created with both ends inheritable. If the child held a copy of the writing
    // end, closing release here would not end its input.
    SetHandleInformation(release, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    wchar_t system[MAX_PATH];
    bool started = GetSystemDirectoryW(system, MAX_PATH) != 0;
    if (started) {
        // CreateProcessW may write into the command line, so it gets a modifiable string.
        std::wstring commandLine = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c set /p waiting=";
        started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                 &startup, &process) != FALSE;
    }
    // The cleanup below may change the last error, so the code is saved here and put back before
    // returning.
    const DWORD error = GetLastError();
    CloseHandle(readEnd);
    if (!started) {
        CloseHandle(release);
        release = nullptr;
    }
    SetLastError(error);
    return started;
}

} // namespace vyrtest
