#pragma once

#include "tools/dumpcfg/util/Exit.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <vector>

namespace dumpcfg {

// One subcommand: it holds what its options parse into, and runs with it.
class Command {
public:
    virtual ~Command() = default;
    // Runs what was parsed; cmd is the subcommand the options were added to.
    virtual Failure Run(const CLI::App& cmd) = 0;
};

// One row of the tool: the subcommand's name and the line --help gives it,
// and the Setup that adds its options to it and returns the command.
struct CommandEntry {
    const char* name;
    const char* description;
    std::unique_ptr<Command> (*setup)(CLI::App& cmd);
};

// Every subcommand, in the order --help lists them.
const std::vector<CommandEntry>& CommandTable();

} // namespace dumpcfg
