#pragma once

#include "settings/Listing.h"
#include "util/Exit.h"

namespace dumpcfg {

// Prints the listing as text or JSON; a key that could not be read is the failure.
Failure PrintListing(const Listing& listing, bool json);

} // namespace dumpcfg
