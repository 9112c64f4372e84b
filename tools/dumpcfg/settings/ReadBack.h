#pragma once

#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Exit.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <optional>

namespace dumpcfg {

// What the DLL would store for this field given a stored value: the field
// read back as its record takes it, or a failure when it cannot be (a type
// where a number is needed, text the DLL cannot write back).
Failure ReadForDll(const KeySnapshot& key, const Field& field, const std::optional<RawValue>& stored,
                   std::optional<RawValue>& asWritten);

// Whether the value is one the DLL writes from a plain number, flag or text
// of the field, so that the desired state file can give it in that form.
bool IsPlain(const Field& field, const RawValue& value);

} // namespace dumpcfg
