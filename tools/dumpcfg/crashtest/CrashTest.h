#pragma once

#include "tools/dumpcfg/crashtest/CanaryRun.h"
#include "tools/dumpcfg/crashtest/DumpCheck.h"
#include "tools/dumpcfg/crashtest/Reasons.h"
#include "tools/dumpcfg/crashtest/WorkFolder.h"
#include "tools/dumpcfg/util/Exit.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

struct CrashTestOptions {
    std::optional<std::wstring> image;   // NAME.exe whose settings are tested; none: the global ones
    bool inPlace = false;                // as NAME.exe's settings stand, into its real DumpFolder
    bool force = false;                  // --in-place even when the folder is full
    bool keep = false;                   // keep the canary's dump
    unsigned long timeoutSeconds = 60;
};

enum class CrashOutcome {
    Configured,   // a dump of the configured kind
    OtherKind,    // a dump, but not of that kind (or not sound)
    NoDump,       // nothing within the timeout
    NoCrash,      // the canary did not crash as planned
    Refused,      // --in-place into a full folder without --force
};

// The exit status of each outcome.
int OutcomeExit(CrashOutcome outcome);
// "configured", "otherKind", "noDump", "noCrash", "refused".
const char* OutcomeName(CrashOutcome outcome);

struct CrashTestResult {
    CrashOutcome outcome = CrashOutcome::NoCrash;
    bool inPlace = false;
    std::wstring image;        // NAME.exe, empty for the global settings
    std::wstring canaryName;   // the name the canary crashed under
    DumpKind asked;            // the effective DumpType and CustomDumpFlags
    std::wstring askedFrom;    // where DumpType came from: own, global, default
    std::wstring folder;       // where the dump was looked for, expanded
    CanaryRun canary;
    std::wstring dumpPath;     // the dump found, empty when none
    bool dumpKept = false;
    DumpFacts facts;
    DumpVerdict verdict;
    std::vector<Reason> reasons;   // NoDump: why; Refused: the refusal
    std::wstring detail;           // NoCrash and Refused: what happened
    unsigned long timeoutSeconds = 0;
    std::vector<LeftBehind> leftBehind;   // what the run made and could not take away
};

using Progress = std::function<void(const std::wstring& line)>;

// Runs the canary as the options say and judges what appears. Isolated (the
// default): a subkey of its own for a uniquely named copy of the canary,
// written through the DLL with the effective DumpType and CustomDumpFlags
// and a fresh DumpFolder, removed again whatever happens; the work folder
// and what the run made in it are taken away, and what stays is in
// result.leftBehind. The failure is the tool's own (a key that cannot be
// read, a subkey that stays); every outcome of the crash itself is in result.
Failure RunCrashTest(const CrashTestOptions& options, const Progress& progress, CrashTestResult& result);

} // namespace dumpcfg
