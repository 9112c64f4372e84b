#pragma once

#include <string>

namespace dumpcfg::desired {

// The file's text as UTF-8: UTF-8 with or without its byte-order mark, or
// UTF-16 in either byte order after its mark (what PowerShell 5's > writes).
// Throws Invalid for any other bytes.
std::string Utf8Text(const std::string& bytes);

} // namespace dumpcfg::desired
