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

    // Both pipes; only their write ends are inherited.
    bool Create(VyrWin::KernelHandle& outWrite, VyrWin::KernelHandle& errWrite) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(outRead.Out(), outWrite.Out(), &inherit, 0) ||
            !CreatePipe(errRead.Out(), errWrite.Out(), &inherit, 0))
            return false;
        SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead.Get(), HANDLE_FLAG_INHERIT, 0);
        return true;
    }

    bool CreateJob() {
        job.Reset(CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        return job.Valid() &&
               SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    // The child, suspended, writing into the pipes' write ends.
    bool Launch(const std::wstring& commandLine, const std::wstring& currentDirectory, HANDLE outWrite,
                HANDLE errWrite) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        PROCESS_INFORMATION info{};
        std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
        line.push_back(L'\0');
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr,
                            currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup, &info))
            return false;
        process.Reset(info.hProcess);
        thread.Reset(info.hThread);
        return true;
    }

    // In the job before it runs, so that nothing it starts escapes it; ended
    // when it cannot be put there.
    bool Run() {
        if (!AssignProcessToJobObject(job.Get(), process.Get())) {
            TerminateProcess(process.Get(), 1);
            WaitForSingleObject(process.Get(), INFINITE);
            return false;
        }
        ResumeThread(thread.Get());
        return true;
    }
};

RunningChild::RunningChild(const std::wstring& commandLine, const std::wstring& currentDirectory)
    : pipes_(std::make_unique<Pipes>()) {
    VyrWin::KernelHandle outWrite, errWrite;
    if (!pipes_->Create(outWrite, errWrite) || !pipes_->CreateJob()) return;
    pipes_->started = pipes_->Launch(commandLine, currentDirectory, outWrite.Get(), errWrite.Get());
    if (!pipes_->started) return;
    if (!pipes_->Run()) {
        pipes_->started = false;
        return;
    }
    // Only the child holds the write ends now: each read ends when it exits.
    outWrite.Close();
    errWrite.Close();
    StartReaders();
}

// One thread a pipe, each appending what it reads to the result.
void RunningChild::StartReaders() {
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
