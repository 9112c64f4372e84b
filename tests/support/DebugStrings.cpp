#include "tests/support/DebugStrings.h"

#include <windows.h>

namespace vyrtest {
namespace {

// The process, started under this thread's debugger loop.
bool StartDebugged(const std::wstring& commandLine, PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS | CREATE_NO_WINDOW,
                          nullptr, nullptr, &startup, &process) != FALSE;
}

// The string as the debuggee sent it, without its terminator.
std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    std::string text(info.nDebugStringLength, '\0');
    SIZE_T got = 0;
    ReadProcessMemory(process, info.lpDebugStringData, text.data(), text.size(), &got);
    text.resize(got);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Only a first-chance breakpoint is handled here; any other exception goes
// back to the debuggee.
DWORD ExceptionStatus(const EXCEPTION_DEBUG_INFO& exception) {
    if (!exception.dwFirstChance || exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
        return DBG_EXCEPTION_NOT_HANDLED;
    return DBG_CONTINUE;
}

// The image files a debugger is handed are its own to close.
void CloseImageFile(HANDLE file) {
    if (file != nullptr) CloseHandle(file);
}

} // namespace

std::vector<std::string> DebugStrings(const std::wstring& commandLine, DWORD& exitCode) {
    std::vector<std::string> strings;
    PROCESS_INFORMATION process{};
    if (!StartDebugged(commandLine, process)) return strings;
    for (bool running = true; running;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 30000)) break;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT:
            strings.push_back(ReadDebugString(process.hProcess, event.u.DebugString));
            break;
        case EXCEPTION_DEBUG_EVENT:
            status = ExceptionStatus(event.u.Exception);
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseImageFile(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseImageFile(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            exitCode = event.u.ExitProcess.dwExitCode;
            running = false;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return strings;
}

} // namespace vyrtest
