#pragma once

#include <cstdio>
#include <cwchar>
#include <string>

namespace dumpcfg {

// The one line the canary writes to its standard output before it crashes:
// which process and which of its threads takes the access violation, so that
// the dump's exception stream can be held against it.
struct CanaryReport {
    unsigned long processId = 0;
    unsigned long threadId = 0;
};

inline std::string FormatCanaryReport(const CanaryReport& report) {
    char line[96];
    std::snprintf(line, sizeof line, "dumpcfg-canary process %lu thread %lu crashes\n", report.processId,
                  report.threadId);
    return line;
}

// True when text begins with a whole report line.
inline bool ParseCanaryReport(const std::string& text, CanaryReport& report) {
    const size_t end = text.find('\n');
    if (end == std::string::npos) return false;
    unsigned long process = 0, thread = 0;
    char tail[16] = {};
    if (std::sscanf(text.substr(0, end).c_str(), "dumpcfg-canary process %lu thread %lu %15s", &process, &thread,
                    tail) != 3 ||
        std::string(tail) != "crashes" || process == 0 || thread == 0)
        return false;
    report = {process, thread};
    return true;
}

} // namespace dumpcfg
