#pragma once

#include "tools/dumpcfg/apply/Desired.h"
#include "tools/dumpcfg/apply/ParseFault.h"

#include <string>
#include <utility>
#include <vector>

namespace dumpcfg::desired {

// "apps": each application's subkey by its executable's name; null removes
// one, anything else makes it exist.
std::vector<std::pair<std::wstring, DesiredKey>> Apps(const Json& value, bool force);

} // namespace dumpcfg::desired
