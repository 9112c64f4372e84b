#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/commands/Listing.h"
#include "tools/dumpcfg/commands/Options.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/commands/Writing.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

// app NAME: one application's subkey of LocalDumps, set or with --remove
// removed; with no option only shown, as show --app shows it.
class AppCommand final : public Command {
public:
    explicit AppCommand(CLI::App& cmd) {
        cmd.add_option("NAME", exeName_, "The application's file name, app.exe")->required()->type_name("");
        AddSetOptions(cmd, AppKey(), options_);
        cmd.add_flag("--remove", remove_, "Remove the application's subkey");
        AddJsonFlag(cmd);
    }

    Failure Run(const CLI::App& cmd) override {
        const std::wstring name = FromUtf8(exeName_);
        const std::wstring error = CheckExeName(name, options_.force);
        if (!error.empty()) return {kExitUsage, L"NAME: " + error + UsageHint(cmd)};
        DesiredKey desired;
        const Field* given = FirstGiven(cmd, AppKey());
        if (remove_) {
            if (given != nullptr)
                return {kExitUsage, L"--remove: removes the whole subkey; " + FromUtf8(given->option) +
                                        L" cannot go with it" + UsageHint(cmd)};
            desired.removeKey = true;
        } else if (given == nullptr) {
            // Creating the subkey would turn dumps on for it (and LocalDumps for every application).
            return PrintListing(ReadAppListing(name), TheReport().json);
        } else {
            if (Failure failure = DesiredFromOptions(cmd, AppKey(), options_, desired)) return failure;
            desired.createKey = true;
        }
        return RunApp(name, desired, options_.dryRun);
    }

private:
    std::string exeName_;
    SetOptions options_;
    bool remove_ = false;
};

} // namespace

std::unique_ptr<Command> SetupApp(CLI::App& cmd) { return std::make_unique<AppCommand>(cmd); }

} // namespace dumpcfg
