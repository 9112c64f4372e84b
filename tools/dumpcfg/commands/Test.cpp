#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/commands/Options.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/crashtest/CrashTest.h"
#include "tools/dumpcfg/output/CrashTestText.h"
#include "tools/dumpcfg/output/ResultWriter.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

// The longest wait the tool offers: a day.
constexpr DWORD kMaxTimeoutSeconds = 86400;

// Progress on stderr while a person waits, the result alone on stdout, the
// outcome's exit status. printed: the result reached stdout (a failure of
// the tool's own prints nothing).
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
    CreateWriter(json)->Print(result, code);
    printed = true;
    return {code, L""};
}

// test [NAME]: a canary crashes and the dump it leaves is found and checked.
class TestCommand final : public Command {
public:
    // CLI11 keeps references to these members and writes them while parsing, so the object must
    // stay in place until then; SetupTest creates it on the heap.
    explicit TestCommand(CLI::App& cmd) {
        cmd.add_option("NAME", exeName_,
                       "The application whose settings are tested (app.exe); without it the global ones")
            ->type_name("");
        cmd.add_flag("--in-place", options_.inPlace,
                     "Crash the canary as NAME, under its settings as they stand, into its real DumpFolder");
        cmd.add_flag("--force", options_.force,
                     "--in-place even when the folder holds DumpCount dumps (the oldest would be replaced)");
        cmd.add_option("--timeout", timeout_, "How long to wait for the dump, in seconds (default 60)")
            ->type_name("SECONDS");
        cmd.add_flag("--keep", options_.keep, "Keep the canary's dump");
        cmd.add_flag("--json", json_, "Machine-readable output (schema version 1)");
    }

    Failure Run(const CLI::App& cmd) override {
        if (!exeName_.empty()) options_.image = FromUtf8(exeName_);
        DWORD seconds = 60;
        if (cmd.count("--timeout") != 0 && (!ParseNumber32(timeout_, seconds) || seconds == 0 || seconds > kMaxTimeoutSeconds))
            return {kExitUsage, L"--timeout: '" + Shown(FromUtf8(timeout_)) + L"' is not a number of seconds from 1 to " +
                                    std::to_wstring(kMaxTimeoutSeconds) + UsageHint(cmd)};
        options_.timeoutSeconds = seconds;
        Failure failure = RunTestCommand(options_, json_, TheReport().objectPrinted);
        TheReport().objectPrinted = TheReport().objectPrinted && json_;
        if (failure.exitCode == kExitUsage) failure.message += UsageHint(cmd);
        return failure;
    }

private:
    std::string exeName_;
    std::string timeout_;
    CrashTestOptions options_;
    bool json_ = false;
};

} // namespace

std::unique_ptr<Command> SetupTest(CLI::App& cmd) { return std::make_unique<TestCommand>(cmd); }

} // namespace dumpcfg
