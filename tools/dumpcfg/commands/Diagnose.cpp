#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/diagnose/Checks.h"
#include "tools/dumpcfg/output/ResultWriter.h"

namespace dumpcfg {
namespace {

// diagnose: the findings; the exit status names the highest severity.
class DiagnoseCommand final : public Command {
public:
    explicit DiagnoseCommand(CLI::App& cmd) {
        cmd.add_flag("--json", json_, "Machine-readable output (schema version 1)");
    }

    Failure Run(const CLI::App&) override {
        const std::vector<Finding> findings = Diagnose();
        CreateWriter(json_)->Print(findings);
        TheReport().objectPrinted = json_;
        switch (Highest(findings)) {
        case Severity::Error: return {kExitErrors, L""};
        case Severity::Warning: return {kExitWarnings, L""};
        case Severity::Info: break;
        }
        return {};
    }

private:
    bool json_ = false;
};

} // namespace

std::unique_ptr<Command> SetupDiagnose(CLI::App& cmd) { return std::make_unique<DiagnoseCommand>(cmd); }

} // namespace dumpcfg
