#pragma once

#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/output/Report.h"
#include "tools/dumpcfg/util/Exit.h"

#include <CLI/CLI.hpp>

#include <vector>

namespace dumpcfg {

// The run's report; one a process.
Report& TheReport();

// Adds --json to a command whose run the report describes.
void AddJsonFlag(CLI::App& cmd);

// The plans' warnings before they are written: what diagnose would find in
// the planned state, that a CrashControl change takes effect at the next
// restart, that LocalDumps would be created. The same for a dry run.
void WarnAboutPlans(Report& report, const std::vector<KeyPlan>& plans);

// The end of the run: with --json the result object, unless the command
// printed an object of its own.
void PrintReport(const Report& report, const Failure& result);

} // namespace dumpcfg
