#pragma once

#include "diagnose/Finding.h"

#include <string>
#include <vector>

namespace dumpcfg {

// One line per finding: "warning HKLM\...\Value = data: message".
std::wstring DiagnoseText(const std::vector<Finding>& findings);

// {"version": 1, "findings": [{"severity", "key", "value", "data", "message"}]}
std::string DiagnoseJson(const std::vector<Finding>& findings);

} // namespace dumpcfg
