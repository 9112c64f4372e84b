#pragma once

#include "tools/dumpcfg/apply/ParseFault.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <windows.h>

#include <string>
#include <vector>

// The kinds of value a member of the file holds; each throws Invalid naming
// path when the member holds another.
namespace dumpcfg::desired {

// An integer from 0 to 4294967295.
DWORD Number32(const Json& value, const std::string& path);

// A string, without NUL.
std::wstring Text(const Json& value, const std::string& path);

// A string of hexadecimal digit pairs: "0102".
std::vector<BYTE> Hex(const Json& value, const std::string& path);

// {"type": "REG_SZ", "data": "text"}, {"type": "REG_DWORD", "data": 5} or
// {"type": "REG_BINARY", "bytes": "0102"}: this type and these bytes.
RawValue ExactValue(const Json& value, const std::string& path);

} // namespace dumpcfg::desired
