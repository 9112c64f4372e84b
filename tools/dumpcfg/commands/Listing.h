#pragma once

#include "tools/dumpcfg/settings/Listing.h"
#include "tools/dumpcfg/util/Exit.h"

namespace dumpcfg {

// Prints the listing as text or JSON; a key that could not be read is the failure.
Failure PrintListing(const Listing& listing, bool json);

} // namespace dumpcfg
