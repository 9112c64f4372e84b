#pragma once

#include <string>

namespace vyrtest {

struct ChildResult {
    unsigned long exitCode = 0xFFFFFFFF;
    std::string out;   // standard output, as bytes
    std::string err;   // standard error, as bytes
};

// Runs a command line with captured output and waits for it (bounded), in
// the given current folder (empty: the caller's).
ChildResult RunChild(const std::wstring& commandLine, unsigned long timeoutMs = 60000,
                     const std::wstring& currentDirectory = {});

// Full path of a file beside the running test executable.
std::wstring BesideExecutable(const std::wstring& fileName);

} // namespace vyrtest
