#pragma once

#include "tools/dumpcfg/canary/CanaryReport.h"

#include <functional>
#include <string>

namespace dumpcfg {

// How the canary's run went, as far as the tool can see it.
struct CanaryRun {
    unsigned long startError = 0;   // CreateProcessW failed with this code
    bool reported = false;          // it named its process and thread
    CanaryReport report;
    bool ended = false;             // it ended within the timeout (else the tool ended it)
    unsigned long exitCode = 0;
    unsigned long long endedAfterMs = 0;
};

// Starts the program at path as a real application starts (the system's
// default error mode, no debugger, a console of its own hidden), reads the
// line it writes, and waits up to timeoutMs for it and for the processes it
// started while it crashed (the postmortem debugger) to end; one still
// running then is ended by the tool. progress is called about once a second,
// reported once its line was read (or its wait for it ended), right before it faults.
CanaryRun RunCanary(const std::wstring& path, unsigned long timeoutMs,
                    const std::function<void(unsigned long long elapsedMs)>& progress,
                    const std::function<void()>& reported = {});

// The canary's own exit codes: it could not start its thread, or its fault was handled.
constexpr unsigned long kCanaryNoThread = 2, kCanarySurvived = 3;

} // namespace dumpcfg
