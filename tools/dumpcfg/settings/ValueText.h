#pragma once

#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <windows.h>

#include <optional>
#include <string>

namespace dumpcfg {

// What a number means for the values that encode a choice; empty otherwise.
std::wstring Meaning(const std::wstring& name, DWORD number);
// "0 none, 1 complete, 2 kernel, 3 small, 7 automatic".
std::wstring AllowedChoices(const Field& field);
bool IsAllowed(const Field& field, DWORD number);

// "REG_DWORD 7 (automatic)", "REG_EXPAND_SZ %SystemRoot%\MEMORY.DMP", "(absent)",
// "REG_BINARY 01 02 03"; text escaped for printing.
std::wstring Describe(const std::wstring& name, const std::optional<RawValue>& value);

// A value's name as people read it: "(default)" for the unnamed one. Not escaped.
std::wstring ValueName(const std::wstring& name);

} // namespace dumpcfg
