#pragma once

#include "tools/dumpcfg/util/Exit.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <vector>

namespace dumpcfg {

// Parses the process's command line into app, whose subcommands are given.
// A value when the run ends here: the help or the version printed (success),
// or a usage failure with the help of the command it concerns.
std::optional<Failure> ParseCommandLine(CLI::App& app, const std::vector<CLI::App*>& subcommands);

} // namespace dumpcfg
