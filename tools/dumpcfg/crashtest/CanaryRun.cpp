#include "tools/dumpcfg/crashtest/CanaryRun.h"

#include "tools/dumpcfg/crashtest/ScopedHandle.h"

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
std::vector<ScopedHandle> ChildrenOf(DWORD pid, HANDLE canary) {
    std::vector<ScopedHandle> children;
    FILETIME born{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(canary, &born, &exited, &kernel, &user)) return children;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != pid || entry.th32ProcessID == pid) continue;
        ScopedHandle child(
            OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        FILETIME childBorn{};
        if (!child.valid() || !GetProcessTimes(child.get(), &childBorn, &exited, &kernel, &user) ||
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

} // namespace

CanaryRun RunCanary(const std::wstring& path, unsigned long timeoutMs,
                    const std::function<void(unsigned long long elapsedMs)>& progress,
                    const std::function<void()>& reported) {
    CanaryRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        run.startError = GetLastError();
        return run;
    }
    ScopedHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    ScopedHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nul.get();
    startup.hStdOutput = writer.get();
    startup.hStdError = nul.get();
    std::wstring commandLine = L"\"" + path + L"\"";
    PROCESS_INFORMATION info{};
    // The default error mode: an inherited SEM_NOGPFAULTERRORBOX would keep
    // the crash from the system's crash handling.
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                        CREATE_DEFAULT_ERROR_MODE | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
        run.startError = GetLastError();
        return run;
    }
    ScopedHandle process(info.hProcess), thread(info.hThread);
    writer.Reset();   // the pipe ends for the reader when the canary and the debugger it starts close it

    const ULONGLONG start = GetTickCount64();
    const ULONGLONG deadline = start + timeoutMs;
    // The report line is short and written at once, the crash right after
    // it; the pipe is polled so that a canary that writes nothing cannot
    // hold the tool past the deadline.
    std::string text;
    while (text.find('\n') == std::string::npos && text.size() < 512 && GetTickCount64() < deadline) {
        DWORD available = 0;
        if (!PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr)) break;   // closed
        if (available == 0) {
            if (WaitForSingleObject(process.get(), 20) == WAIT_OBJECT_0 &&
                (!PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr) || available == 0))
                break;
            continue;
        }
        char chunk[128];
        DWORD got = 0;
        if (!ReadFile(reader.get(), chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr) || got == 0) break;
        text.append(chunk, got);
    }
    run.reported = ParseCanaryReport(text, run.report) && run.report.processId == info.dwProcessId;
    if (reported) reported();

    run.ended = WaitWithProgress(process.get(), start, deadline, progress);
    // Taken while the canary still stands or right after: its children are
    // the crash handling it started.
    const std::vector<ScopedHandle> children = ChildrenOf(info.dwProcessId, process.get());
    if (!run.ended) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), 5000);
    }
    for (const ScopedHandle& handle : children) {
        if (!WaitWithProgress(handle.get(), start, deadline, progress)) {
            run.ended = false;
            TerminateProcess(handle.get(), 1);
            WaitForSingleObject(handle.get(), 5000);
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    run.exitCode = code;
    run.endedAfterMs = GetTickCount64() - start;
    return run;
}

} // namespace dumpcfg
