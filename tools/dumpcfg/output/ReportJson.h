#pragma once

#include "output/Report.h"
#include "util/Exit.h"

#include <string>

namespace dumpcfg {

// {"version": 1, "command", "dryRun", "check", "file", "plan", "keys",
//  "warnings", ["unreached",] "exit": {"code", "meaning"}, "message"}
std::string ReportJson(const Report& report, const Failure& result);

} // namespace dumpcfg
