/*
 * Sets the global values of LocalDumps, or deletes them with --stop. The constructor binds the
 * options to members, which parsing fills before Run is called. Run refuses options that
 * contradict each other, then hands over to RunStop or RunSetKey, which plan and write.
 */
#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/commands/Options.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/commands/Writing.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

// user-apps: LocalDumps' global values, or with --stop none of them.
class UserApps final : public Command {
public:
    explicit UserApps(CLI::App& cmd) {
        AddSetOptions(cmd, UserAppsKey(), options_);
        cmd.add_flag("--stop", stop_,
                     "Stop local dumps: delete the global values, and the key when no application's subkey is left");
        cmd.add_flag("--all", all_,
                     "With --stop: remove every application's subkey too, and LocalDumps with them (rolled back as a whole)");
        AddJsonFlag(cmd);
    }

    Failure Run(const CLI::App& cmd) override {
        if (stop_) {
            // A value given along with --stop would be set and deleted at once; the message names
            // the first such option.
            if (const Field* field = FirstGiven(cmd, UserAppsKey()))
                return {kExitUsage, L"--stop: deletes every global value; " + FromUtf8(field->option) +
                                        L" cannot go with it" + UsageHint(cmd)};
            return RunStop(all_, options_.dryRun);
        }
        // Reached only without --stop: going on would drop --all silently and set values for
        // someone who asked for a removal.
        if (all_) return {kExitUsage, L"--all: goes with --stop only" + UsageHint(cmd)};
        DesiredKey desired;
        if (Failure failure = DesiredFromOptions(cmd, UserAppsKey(), options_, desired)) return failure;
        return RunSetKey(UserAppsKey(), desired, options_.dryRun);
    }

private:
    SetOptions options_;
    bool stop_ = false, all_ = false;
};

} // namespace

std::unique_ptr<Command> SetupUserApps(CLI::App& cmd) { return std::make_unique<UserApps>(cmd); }

} // namespace dumpcfg
