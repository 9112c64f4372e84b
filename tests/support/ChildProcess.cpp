#include "tests/support/ChildProcess.h"

#include "base/win/Handles.h"

#include <windows.h>

#include <chrono>
#include <vector>

namespace vyrtest {
struct RunningChild::Pipes {
    VyrWin::KernelHandle outRead, errRead, process, thread;
    // The child and every process it starts: ended together on a timeout, and
    // by the system when this process ends first.
    VyrWin::KernelHandle job;
    bool started = false;
};

RunningChild::RunningChild(const std::wstring& commandLine, const std::wstring& currentDirectory)
    : pipes_(std::make_unique<Pipes>()) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    VyrWin::KernelHandle outWrite, errWrite;
    if (!CreatePipe(pipes_->outRead.Out(), outWrite.Out(), &inherit, 0) ||
        !CreatePipe(pipes_->errRead.Out(), errWrite.Out(), &inherit, 0))
        return;
    SetHandleInformation(pipes_->outRead.Get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(pipes_->errRead.Get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite.Get();
    startup.hStdError = errWrite.Get();
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    pipes_->job.Reset(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!pipes_->job.Valid() ||
        !SetInformationJobObject(pipes_->job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return;
    pipes_->started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                                     nullptr, currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup,
                                     &process) != FALSE;
    if (!pipes_->started) return;
    pipes_->process.Reset(process.hProcess);
    pipes_->thread.Reset(process.hThread);
    // In the job before it runs, so that nothing it starts escapes it.
    if (!AssignProcessToJobObject(pipes_->job.Get(), process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        pipes_->started = false;
        return;
    }
    ResumeThread(process.hThread);
    // Only the child holds the write ends now: each read ends when it exits.
    outWrite.Close();
    errWrite.Close();
    const auto drain = [this](HANDLE pipe, std::string ChildResult::*into, bool* closed) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            const std::lock_guard<std::mutex> hold(mutex_);
            (result_.*into).append(buffer, got);
            changed_.notify_all();
        }
        const std::lock_guard<std::mutex> hold(mutex_);
        if (closed != nullptr) *closed = true;
        changed_.notify_all();
    };
    outReader_ = std::thread(drain, pipes_->outRead.Get(), &ChildResult::out, nullptr);
    errReader_ = std::thread(drain, pipes_->errRead.Get(), &ChildResult::err, &errClosed_);
}

RunningChild::~RunningChild() { Finish(); }

bool RunningChild::WaitForErr(const std::string& text, unsigned long timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                      [&] { return result_.err.find(text) != std::string::npos || errClosed_; });
    return result_.err.find(text) != std::string::npos;
}

void RunningChild::Kill() {
    if (!finished_ && pipes_->started) TerminateJobObject(pipes_->job.Get(), 1);
}

unsigned long RunningChild::ProcessId() const {
    return pipes_->started ? GetProcessId(pipes_->process.Get()) : 0;
}

ChildResult RunningChild::Finish(unsigned long timeoutMs) {
    if (!finished_ && pipes_->started) {
        // The child first, bounded; then whatever it left running, which
        // also holds the pipes' write ends the readers wait on.
        const bool ended = WaitForSingleObject(pipes_->process.Get(), timeoutMs) == WAIT_OBJECT_0;
        TerminateJobObject(pipes_->job.Get(), 1);
        WaitForSingleObject(pipes_->process.Get(), INFINITE);
        outReader_.join();
        errReader_.join();
        DWORD code = 0;
        GetExitCodeProcess(pipes_->process.Get(), &code);
        result_.exitCode = ended ? code : kTimedOut;
    }
    finished_ = true;
    return result_;
}

ChildResult RunChild(const std::wstring& commandLine, unsigned long timeoutMs, const std::wstring& currentDirectory) {
    return RunningChild(commandLine, currentDirectory).Finish(timeoutMs);
}

std::wstring BesideExecutable(const std::wstring& fileName) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + fileName;
}

} // namespace vyrtest
