#pragma once

#include <windows.h>

#include <string>

namespace vyrtest {

// Every test process sees HKEY_LOCAL_MACHINE redirected into a private key
// below HKEY_CURRENT_USER and works in a private temporary folder; both are
// removed when the process ends. Processes that skip the redirection (the
// tool tests, whose child processes cannot inherit it) call
// DisableRegistryIsolation() before RUN_ALL_TESTS.
void DisableRegistryIsolation();

// Path below HKEY_CURRENT_USER of the key that stands in for HKLM.
const std::wstring& PrivateRootPath();

// The process's private working folder, without a trailing backslash;
// emptied before each test.
const std::wstring& WorkDirectory();

// Installs the isolation as a GoogleTest environment.
void InstallIsolation();

// Temporarily shows the real HKEY_LOCAL_MACHINE to the calling process.
class RealLocalMachine {
public:
    RealLocalMachine();
    ~RealLocalMachine();
    RealLocalMachine(const RealLocalMachine&) = delete;
    RealLocalMachine& operator=(const RealLocalMachine&) = delete;
};

} // namespace vyrtest
