#include "tools/dumpcfg/crashtest/CanaryRun.h"

#include "base/win/Handles.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace dumpcfg {
namespace {

// Processes whose parent is the canary and that were made after it: the
// postmortem debugger is started by the crashing process itself. A process
// that once had the canary's id as its parent is older than the canary. The
// handles are kept, so that an id reused meanwhile cannot be waited for.
std::vector<VyrWin::KernelHandle> ChildrenOf(DWORD pid, HANDLE canary) {
    std::vector<VyrWin::KernelHandle> children;
    FILETIME born{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(canary, &born, &exited, &kernel, &user)) return children;
    VyrWin::KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ParentProcessID != pid || entry.th32ProcessID == pid) continue;
        VyrWin::KernelHandle child(
            OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        FILETIME childBorn{};
        if (!child.Valid() || !GetProcessTimes(child.Get(), &childBorn, &exited, &kernel, &user) ||
            CompareFileTime(&childBorn, &born) < 0)
            continue;
        children.push_back(std::move(child));
    }
    return children;
}

// Waits for handle in steps of a second, telling progress; false at the deadline.
bool WaitWithProgress(HANDLE handle, ULONGLONG start, ULONGLONG deadline,
                      const std::function<void(unsigned long long)>& progress) {
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        const DWORD step = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 1000));
        if (WaitForSingleObject(handle, step) == WAIT_OBJECT_0) return true;
        if (progress) progress(GetTickCount64() - start);
    }
}

// The canary's process as started, and the read end of its standard output.
struct Started {
    VyrWin::KernelHandle reader;
    VyrWin::KernelHandle nul;
    VyrWin::KernelHandle process;
    VyrWin::KernelHandle thread;
    DWORD id = 0;
};

// False, with the system's code in error, when the canary cannot be started.
bool Start(const std::wstring& path, Started& started, unsigned long& error) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    VyrWin::KernelHandle writer;
    if (!CreatePipe(started.reader.Out(), writer.Out(), &inherit, 0)) {
        error = GetLastError();
        return false;
    }
    SetHandleInformation(started.reader.Get(), HANDLE_FLAG_INHERIT, 0);
    started.nul.Reset(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = started.nul.Get();
    startup.hStdOutput = writer.Get();
    startup.hStdError = started.nul.Get();
    std::wstring commandLine = L"\"" + path + L"\"";
    PROCESS_INFORMATION info{};
    // The default error mode: an inherited SEM_NOGPFAULTERRORBOX would keep
    // the crash from the system's crash handling.
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                        CREATE_DEFAULT_ERROR_MODE | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
        error = GetLastError();
        return false;
    }
    started.process.Reset(info.hProcess);
    started.thread.Reset(info.hThread);
    started.id = info.dwProcessId;
    // The writer goes now: the pipe ends for the reader when the canary and
    // the debugger it starts close it.
    return true;
}

// The report line is short and written at once, the crash right after it;
// the pipe is polled so that a canary that writes nothing cannot hold the
// tool past the deadline.
std::string ReadReport(const Started& canary, ULONGLONG deadline) {
    std::string text;
    while (text.find('\n') == std::string::npos && text.size() < 512 && GetTickCount64() < deadline) {
        DWORD available = 0;
        if (!PeekNamedPipe(canary.reader.Get(), nullptr, 0, nullptr, &available, nullptr)) break;   // closed
        if (available == 0) {
            if (WaitForSingleObject(canary.process.Get(), 20) == WAIT_OBJECT_0 &&
                (!PeekNamedPipe(canary.reader.Get(), nullptr, 0, nullptr, &available, nullptr) || available == 0))
                break;
            continue;
        }
        char chunk[128];
        DWORD got = 0;
        if (!ReadFile(canary.reader.Get(), chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr) || got == 0)
            break;
        text.append(chunk, got);
    }
    return text;
}

// Waits for the canary and the crash handling it started, ending what still
// runs at the deadline.
void AwaitEnd(const Started& canary, ULONGLONG start, ULONGLONG deadline,
              const std::function<void(unsigned long long)>& progress, CanaryRun& run) {
    run.ended = WaitWithProgress(canary.process.Get(), start, deadline, progress);
    // Taken while the canary still stands or right after: its children are
    // the crash handling it started.
    const std::vector<VyrWin::KernelHandle> children = ChildrenOf(canary.id, canary.process.Get());
    if (!run.ended) {
        TerminateProcess(canary.process.Get(), 1);
        WaitForSingleObject(canary.process.Get(), 5000);
    }
    for (const VyrWin::KernelHandle& handle : children) {
        if (!WaitWithProgress(handle.Get(), start, deadline, progress)) {
            run.ended = false;
            TerminateProcess(handle.Get(), 1);
            WaitForSingleObject(handle.Get(), 5000);
        }
    }
}

} // namespace

CanaryRun RunCanary(const std::wstring& path, unsigned long timeoutMs,
                    const std::function<void(unsigned long long elapsedMs)>& progress,
                    const std::function<void()>& reported) {
    CanaryRun run;
    Started canary;
    if (!Start(path, canary, run.startError)) return run;

    const ULONGLONG start = GetTickCount64();
    const ULONGLONG deadline = start + timeoutMs;
    run.reported = ParseCanaryReport(ReadReport(canary, deadline), run.report) && run.report.processId == canary.id;
    if (reported) reported();

    AwaitEnd(canary, start, deadline, progress, run);
    DWORD code = 0;
    GetExitCodeProcess(canary.process.Get(), &code);
    run.exitCode = code;
    run.endedAfterMs = GetTickCount64() - start;
    return run;
}

} // namespace dumpcfg
