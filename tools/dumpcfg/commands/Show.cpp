/*
 * Reads the stored dump settings and prints them as text or as one JSON object, with a failure for
 * an unreadable key given back only after the listing is printed.
 */
#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/commands/Listing.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/output/ResultWriter.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {

Failure PrintListing(const Listing& listing, bool json) {
    CreateWriter(json)->Print(listing);
    // The JSON listing is the run's one object, so PrintReport must not add a second; after text
    // the flag stays false.
    TheReport().objectPrinted = json;
    if (const ListedKey* unreadable = FirstUnreadable(listing))
        return ReadFailure(unreadable->key);
    return {};
}

namespace {

// show: both keys, every value with its type; an unreadable key is a failure.
// With --app one application's subkey alone.
class Show final : public Command {
public:
    explicit Show(CLI::App& cmd) {
        cmd.add_flag("--json", json_, "Machine-readable output (schema version 1)");
        cmd.add_option("--app", app_, "Only this application's subkey and what holds for it")->type_name("NAME");
        cmd.add_flag("--force", force_, "With --app: take a name that does not end in .exe");
    }

    Failure Run(const CLI::App& cmd) override {
        // Decided by whether the option was given, not by its text: --app with an empty name is
        // still checked as a name instead of listing everything.
        if (cmd.count("--app") == 0) return PrintListing(ReadListing(), json_);
        const std::wstring name = FromUtf8(app_);
        const std::wstring error = CheckExeName(name, force_);
        if (!error.empty()) return {kExitUsage, L"--app: " + error};
        return PrintListing(ReadAppListing(name), json_);
    }

private:
    bool json_ = false;
    bool force_ = false;
    std::string app_;
};

} // namespace

std::unique_ptr<Command> SetupShow(CLI::App& cmd) { return std::make_unique<Show>(cmd); }

} // namespace dumpcfg
