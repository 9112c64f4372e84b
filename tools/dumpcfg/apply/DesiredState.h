#pragma once

#include "tools/dumpcfg/apply/Desired.h"

#include <string>

namespace dumpcfg {

// Parses and validates the file's bytes: UTF-8 (a byte-order mark is
// allowed) or UTF-16 with its byte-order mark, little- or big-endian. On failure the error names the field
// at fault: "memory.dumpFile: must not be empty". Without force, choices
// outside the documented ones are refused.
bool ParseDesiredState(const std::string& bytes, bool force, DesiredState& state, std::wstring& error);

} // namespace dumpcfg
