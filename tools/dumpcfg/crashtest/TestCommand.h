#pragma once

#include "tools/dumpcfg/crashtest/CrashTest.h"
#include "tools/dumpcfg/util/Exit.h"

namespace dumpcfg {

// dumpcfg test: progress on stderr while a person waits, the result alone
// on stdout (text, or JSON with json), the outcome's exit status. printed:
// the result reached stdout (a failure of the tool's own prints nothing).
Failure RunTestCommand(const CrashTestOptions& options, bool json, bool& printed);

} // namespace dumpcfg
