#pragma once

#include <string>
#include <vector>

namespace dumpcfg {

// Letters inserted, deleted, replaced or two neighbours swapped, to turn a
// into b; letters compared without case.
size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest to word when it is near enough to be a typing
// slip (a quarter of its letters, at least 1 and never more than 3), else empty.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

} // namespace dumpcfg
