#pragma once

#include <string>

namespace dumpcfg {

// The exit status, one scheme for every command. The tool's own outcomes
// stay below 1000; a Win32 failure N exits with 1000 + N, so that no code
// of the system can be mistaken for one of them.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitDrift = 1,          // apply --check: the machine differs from the file
    kExitUsage = 2,          // the command line is wrong
    kExitInvalidFile = 3,    // the file for apply is not a valid desired state
    kExitWarnings = 4,       // diagnose: the highest finding is a warning
    kExitErrors = 5,         // diagnose: the highest finding is an error
    kExitOtherKind = 6,      // test: a dump, but not of the configured kind
    kExitNoDump = 7,         // test: no dump within the timeout
    kExitNoCrash = 8,        // test: the canary did not crash as planned
    kExitInternal = 9,       // a fault of the tool itself
    kExitRefused = 10,       // test --in-place: the folder is full, and no --force
    kExitStillDumping = 11,  // user-apps --stop, apply: LocalDumps stays, and every application's dumps with it
    kExitNotReached = 12,    // apply: a key the file gives as null stays; what holds it is named
    kExitLeftBehind = 13,    // test: files or folders the run made stay; the result names them
};

constexpr int kExitWin32Base = 1000;

// 1000 + code; codes past 0xFFFF are no Win32 error codes and exit as kExitInternal.
int Win32Exit(unsigned long code);

// A failure on its way to main: the exit status and the line that says why.
struct Failure {
    int exitCode = kExitSuccess;
    std::wstring message;
    explicit operator bool() const { return exitCode != kExitSuccess; }
};

// "cannot read HKLM\...: 5 (0x00000005): Access is denied." and 1005.
Failure Win32Failure(const std::wstring& what, unsigned long code);

// The table of --help and of docs/dumpcfg.md.
const wchar_t* ExitCodeHelp();

// What an exit status means, from that one table: its row's text, or for
// 1000 + N "Win32 error N" with the system's message.
std::wstring ExitMeaning(int code);

} // namespace dumpcfg
