#pragma once

#include "diagnose/Finding.h"

#include <vector>

namespace dumpcfg {

// Every check in its order, each adding what it finds.
std::vector<Finding> Diagnose();

} // namespace dumpcfg
