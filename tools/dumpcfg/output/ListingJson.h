#pragma once

#include "tools/dumpcfg/settings/Listing.h"

#include <string>

namespace dumpcfg {

// show --json: {"version": 1, "memory", "userApps", "apps"}, each key with
// "key", "exists", "error" when it cannot be read, "values" and for each
// application "effective".
std::string ListingJson(const Listing& listing);

} // namespace dumpcfg
