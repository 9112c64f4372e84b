#pragma once

#include "tools/dumpcfg/apply/Desired.h"
#include "tools/dumpcfg/apply/ParseFault.h"
#include "tools/dumpcfg/settings/Fields.h"

#include <string>
#include <vector>

// What the file asks of the values outside the fields and of the keys below
// an application's subkey.
namespace dumpcfg::desired {

// "otherValues" of the key at section: every value of the key outside the
// fields of def (all values without a def), by registry name; null deletes one.
std::vector<OtherValue> OtherValues(const KeyDef* def, const Json& value, const std::string& section, bool force);

// "subkeys" of the key at section, depth levels below the application's
// subkey: every key below, by name; null removes one with all below it.
std::vector<DesiredSubkey> Subkeys(const Json& value, const std::string& section, int depth, bool force);

} // namespace dumpcfg::desired
