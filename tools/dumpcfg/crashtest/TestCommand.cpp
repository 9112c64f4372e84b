#include "crashtest/TestCommand.h"

#include "crashtest/Render.h"
#include "util/Text.h"

namespace dumpcfg {

Failure RunTestCommand(const CrashTestOptions& options, bool json) {
    CrashTestResult result;
    Failure failure =
        RunCrashTest(options, [](const std::wstring& line) { Err(L"dumpcfg test: " + line + L"\n"); }, result);
    if (failure) {
        for (const LeftBehind& left : result.leftBehind) failure.message += L"; left " + LeftBehindText(left);
        return failure;
    }
    if (json) Out(FromUtf8(CrashTestJson(result).dump(2)) + L"\n");
    else Out(CrashTestText(result));
    // What stays of the run outweighs how the crash went: both are in the result.
    return {result.leftBehind.empty() ? OutcomeExit(result.outcome) : kExitLeftBehind, L""};
}

} // namespace dumpcfg
