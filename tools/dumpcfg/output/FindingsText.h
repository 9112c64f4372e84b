#pragma once

#include "tools/dumpcfg/diagnose/Finding.h"

#include <string>
#include <vector>

namespace dumpcfg {

// One line per finding: "warning HKLM\...\Value = data: message".
std::wstring DiagnoseText(const std::vector<Finding>& findings);

// A warning or note before or after a write, as diagnose prints a finding
// about a value; one about a whole key names it in its message:
// "warning KEY\Value = data: message" or "warning: message".
std::wstring WarningText(const Finding& finding);

} // namespace dumpcfg
