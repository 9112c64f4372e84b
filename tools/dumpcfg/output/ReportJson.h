#pragma once

#include "tools/dumpcfg/output/Report.h"
#include "tools/dumpcfg/util/Exit.h"

#include <string>

namespace dumpcfg {

// {"version": 1, "command", "dryRun", "check", "file", "plan", "keys",
//  "warnings", ["unreached",] "exit": {"code", "meaning"}, "message"}
std::string ReportJson(const Report& report, const Failure& result);

} // namespace dumpcfg
