#pragma once

#include "tools/dumpcfg/settings/Listing.h"

#include <string>

namespace dumpcfg {

// show: each key's header line, one line a value with its type, and for
// each application what holds for it.
std::wstring ListingText(const Listing& listing);

} // namespace dumpcfg
