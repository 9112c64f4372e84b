#pragma once

#include "tools/dumpcfg/apply/Plan.h"

#include <string>

namespace dumpcfg {

// Calls the DLL's operations the plan writes through, each given its record
// from plan.record: 0, or the code of the call that failed, with operation
// naming it.
unsigned long CallDll(const KeyPlan& plan, std::wstring& operation);

} // namespace dumpcfg
