#pragma once

#include "tools/dumpcfg/apply/Desired.h"
#include "tools/dumpcfg/apply/ParseFault.h"
#include "tools/dumpcfg/settings/Fields.h"

#include <string>

namespace dumpcfg::desired {

// What the file asks of one field: null (absent), the exact form (checked
// as the field's value), or the plain form of the field's shape. Without
// force, choices outside the documented ones are refused.
Desired FieldValue(const Field& field, const Json& value, const std::string& path, bool force);

} // namespace dumpcfg::desired
