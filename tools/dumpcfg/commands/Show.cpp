#include "commands/Command.h"
#include "settings/Listing.h"
#include "settings/ListingJson.h"
#include "settings/ListingText.h"
#include "util/Text.h"

namespace dumpcfg {
namespace {

// show: both keys, every value with its type; an unreadable key is a failure.
class Show final : public Command {
public:
    explicit Show(CLI::App& cmd) { cmd.add_flag("--json", json_, "Machine-readable output (schema version 1)"); }

    Failure Run(const CLI::App&) override {
        const Listing listing = ReadListing();
        Out(json_ ? FromUtf8(ListingJson(listing)) : ListingText(listing));
        if (const ListedKey* unreadable = FirstUnreadable(listing))
            return Win32Failure(L"cannot read " + unreadable->key.Shown(), unreadable->key.error);
        return {};
    }

private:
    bool json_ = false;
};

} // namespace

std::unique_ptr<Command> SetupShow(CLI::App& cmd) { return std::make_unique<Show>(cmd); }

} // namespace dumpcfg
