#include "tools/dumpcfg/crashtest/TestCommand.h"

#include "tools/dumpcfg/crashtest/Render.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {

Failure RunTestCommand(const CrashTestOptions& options, bool json, bool& printed) {
    CrashTestResult result;
    printed = false;
    Failure failure =
        RunCrashTest(options, [](const std::wstring& line) { Err(L"dumpcfg test: " + line + L"\n"); }, result);
    if (failure) {
        for (const LeftBehind& left : result.leftBehind) failure.message += L"; left " + LeftBehindText(left);
        return failure;
    }
    // What stays of the run outweighs how the crash went: both are in the result.
    const int code = result.leftBehind.empty() ? OutcomeExit(result.outcome) : kExitLeftBehind;
    if (json) {
        nlohmann::ordered_json doc = CrashTestJson(result);
        doc["exit"] = {{"code", code}, {"meaning", ToUtf8(ExitMeaning(code))}};
        Out(FromUtf8(doc.dump(2)) + L"\n");
    } else {
        Out(CrashTestText(result));
    }
    printed = true;
    return {code, L""};
}

} // namespace dumpcfg
