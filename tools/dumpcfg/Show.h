#pragma once

#include <string>

namespace dumpcfg {

// Both keys with every value, its type and its meaning.
std::wstring ShowText();

// The same as a JSON document (UTF-8), schema version 1.
std::string ShowJson();

} // namespace dumpcfg
