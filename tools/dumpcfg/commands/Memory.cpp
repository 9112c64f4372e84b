#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/commands/Options.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/commands/Writing.h"
#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {
namespace {

// memory: CrashControl's values through Memory::Config and DumpFileConfig.
class Memory final : public Command {
public:
    explicit Memory(CLI::App& cmd) {
        AddSetOptions(cmd, MemoryKey(), options_);
        AddJsonFlag(cmd);
    }

    Failure Run(const CLI::App& cmd) override {
        DesiredKey desired;
        if (Failure failure = DesiredFromOptions(cmd, MemoryKey(), options_, desired)) return failure;
        return RunSetKey(MemoryKey(), desired, options_.dryRun);
    }

private:
    SetOptions options_;
};

} // namespace

std::unique_ptr<Command> SetupMemory(CLI::App& cmd) { return std::make_unique<Memory>(cmd); }

} // namespace dumpcfg
