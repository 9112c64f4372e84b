#pragma once

#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace dumpcfg {

using OrderedJson = nlohmann::ordered_json;

// The exact form: {"type": "REG_SZ", "data": "text"}, {"type": "REG_DWORD",
// "data": 5}, or {"type": ..., "bytes": "0102"} for what data cannot carry
// unchanged.
OrderedJson ExactJson(const RawValue& value);

// A value as the desired state file gives it: null when absent, the plain
// number, flag or text when the DLL writes it that way, else the exact form.
OrderedJson DesiredJson(const Field& field, const std::optional<RawValue>& value);

// A value as show --json lists it: {"type", "data", "meaning"}; data null
// with "size" and "bytes" when it is no number or clean text.
OrderedJson ShownJson(const std::wstring& name, const RawValue& value);

} // namespace dumpcfg
