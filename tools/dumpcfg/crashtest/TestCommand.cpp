/*
 * Runs the crash test and prints its result in the form asked for; a run that fails prints no
 * result and hands its own failure back.
 */
#include "crashtest/TestCommand.h"

#include "crashtest/Render.h"
#include "util/Text.h"

namespace dumpcfg {

Failure RunTestCommand(const CrashTestOptions& options, bool json) {
    CrashTestResult result;
    const Failure failure =
        RunCrashTest(options, [](const std::wstring& line) { Err(L"dumpcfg test: " + line + L"\n"); }, result);
    if (failure) return failure;
    if (json) Out(FromUtf8(CrashTestJson(result).dump(2)) + L"\n");
    else Out(CrashTestText(result));
    // The message is empty because the result is already printed; only the exit status is left to
    // pass on.
    return {OutcomeExit(result.outcome), L""};
}

} // namespace dumpcfg
