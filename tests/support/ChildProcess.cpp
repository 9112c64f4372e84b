#include "ChildProcess.h"

#include <windows.h>

#include <chrono>
#include <vector>

namespace vyrtest {
namespace {

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    void Close() {
        if (h != nullptr) CloseHandle(h);
        h = nullptr;
    }
};

} // namespace

struct RunningChild::Pipes {
    Handle outRead, errRead, process, thread;
    bool started = false;
};

RunningChild::RunningChild(const std::wstring& commandLine, const std::wstring& currentDirectory)
    : pipes_(std::make_unique<Pipes>()) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle outWrite, errWrite;
    if (!CreatePipe(&pipes_->outRead.h, &outWrite.h, &inherit, 0) || !CreatePipe(&pipes_->errRead.h, &errWrite.h, &inherit, 0))
        return;
    SetHandleInformation(pipes_->outRead.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(pipes_->errRead.h, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite.h;
    startup.hStdError = errWrite.h;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    pipes_->started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                     currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup,
                                     &process) != FALSE;
    if (!pipes_->started) return;
    pipes_->process.h = process.hProcess;
    pipes_->thread.h = process.hThread;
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
    outReader_ = std::thread(drain, pipes_->outRead.h, &ChildResult::out, nullptr);
    errReader_ = std::thread(drain, pipes_->errRead.h, &ChildResult::err, &errClosed_);
}

RunningChild::~RunningChild() { Finish(); }

bool RunningChild::WaitForErr(const std::string& text, unsigned long timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                      [&] { return result_.err.find(text) != std::string::npos || errClosed_; });
    return result_.err.find(text) != std::string::npos;
}

void RunningChild::Kill() {
    if (!finished_ && pipes_->started) TerminateProcess(pipes_->process.h, 1);
}

ChildResult RunningChild::Finish(unsigned long timeoutMs) {
    if (!finished_ && pipes_->started) {
        outReader_.join();
        errReader_.join();
        if (WaitForSingleObject(pipes_->process.h, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(pipes_->process.h, 1);
        DWORD code = 0;
        GetExitCodeProcess(pipes_->process.h, &code);
        result_.exitCode = code;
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
