#pragma once

#include <string>

namespace dumpcfg {

// Brings the machine to the desired state in the JSON file (schema version 1)
// through the DLL, or with check only reports the drift: 0 when it matches,
// 1 when it does not. 13 for an invalid file, the system's code when it
// cannot be read, the DLL's code when a write fails.
int RunApply(const std::wstring& path, bool check);

} // namespace dumpcfg
