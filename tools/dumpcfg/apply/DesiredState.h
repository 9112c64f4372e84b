#pragma once

#include "apply/Desired.h"

#include <string>

namespace dumpcfg {

// Parses and validates the document. On failure the error names the field
// at fault: "memory.dumpFile: must not be empty". Without force, choices
// outside the documented ones are refused.
bool ParseDesiredState(const std::string& utf8, bool force, DesiredState& state, std::wstring& error);

} // namespace dumpcfg
