#pragma once

#include "tools/dumpcfg/diagnose/Finding.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace dumpcfg {

// {"severity", "key", "value", "data", "message"}: one finding, as diagnose
// --json and the result object of --json list it.
nlohmann::ordered_json FindingJson(const Finding& finding);

// {"version": 1, "findings": [{"severity", "key", "value", "data", "message"}]}
std::string DiagnoseJson(const std::vector<Finding>& findings);

} // namespace dumpcfg
