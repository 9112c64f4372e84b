#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/util/Text.h"

#include "ApplySchema.h"

namespace dumpcfg {
namespace {

// schema: the JSON Schema of the file that apply reads.
class Schema final : public Command {
public:
    explicit Schema(CLI::App&) {}

    Failure Run(const CLI::App&) override {
        // The schema the build makes from the field table, embedded: the file
        // shipped in the package and the tool's own answer cannot drift apart.
        Out(FromUtf8(kApplySchema));
        return {};
    }
};

} // namespace

std::unique_ptr<Command> SetupSchema(CLI::App& cmd) { return std::make_unique<Schema>(cmd); }

} // namespace dumpcfg
