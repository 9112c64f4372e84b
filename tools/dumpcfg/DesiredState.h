#pragma once

#include "Plan.h"

#include <optional>
#include <string>

namespace dumpcfg {

// A desired state read from JSON (schema version 1). A section left out is
// not touched; a section that is null asks for its key not to exist.
struct DesiredState {
    std::optional<DesiredKey> memory;
    std::optional<DesiredKey> userApps;
};

// Parses and validates the document. On failure the error names the field
// at fault: "memory.dumpFile: must not be empty". Without force, choices
// outside the documented ones are refused.
bool ParseDesiredState(const std::string& utf8, bool force, DesiredState& state, std::wstring& error);

// The plain form of one value for the command line and the file: the text,
// the number or the flag as the DLL stores it; an empty error when it is valid.
std::wstring CheckText(const Field& field, const std::wstring& text);
std::wstring CheckNumber(const Field& field, DWORD number, bool force);

} // namespace dumpcfg
