#pragma once

#include "tools/dumpcfg/apply/Desired.h"
#include "tools/dumpcfg/apply/ParseFault.h"
#include "tools/dumpcfg/settings/Fields.h"

#include <string>

namespace dumpcfg::desired {

// The section of one key of def at path: its fields by their JSON names,
// "otherValues", and an application's "subkeys"; null asks for the key not
// to exist.
DesiredKey Section(const KeyDef& def, const Json& value, const std::string& path, bool force);

} // namespace dumpcfg::desired
