#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vyrtest {

// The exit status of a child that did not end within its time: it and
// everything it started were ended.
constexpr unsigned long kTimedOut = 0xFFFFFFFE;

struct ChildResult {
    unsigned long exitCode = 0xFFFFFFFF;
    std::string out;   // standard output, as bytes
    std::string err;   // standard error, as bytes
};

// A child process with captured output that the caller can read while it
// runs: a test waits for what the child says, not for a guessed time.
class RunningChild {
public:
    // Started in the given current folder (empty: the caller's); exitCode
    // stays 0xFFFFFFFF when it could not start.
    explicit RunningChild(const std::wstring& commandLine, const std::wstring& currentDirectory = {});
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Whether standard error holds text: true once it does, false when the
    // child closed it without or timeoutMs passed.
    bool WaitForErr(const std::string& text, unsigned long timeoutMs);
    // Ends the child at once, with every process it started, when it is still running.
    void Kill();
    // The child's process id (0 when it did not start).
    unsigned long ProcessId() const;
    // Waits for it (bounded; then it and every process it started are ended,
    // and the exit status is kTimedOut), reads to the end of its output and
    // returns what it wrote. Processes it left running are ended too.
    ChildResult Finish(unsigned long timeoutMs = 60000);

private:
    struct Pipes;
    void StartReaders();

    std::unique_ptr<Pipes> pipes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    ChildResult result_;
    bool errClosed_ = false;
    bool finished_ = false;
    std::thread outReader_, errReader_;
};

// Runs a command line with captured output and waits for it (bounded), in
// the given current folder (empty: the caller's).
ChildResult RunChild(const std::wstring& commandLine, unsigned long timeoutMs = 60000,
                     const std::wstring& currentDirectory = {});

// Full path of a file beside the running test executable.
std::wstring BesideExecutable(const std::wstring& fileName);

} // namespace vyrtest
