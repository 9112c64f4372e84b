#pragma once

#include <string>

namespace dumpcfg {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// Writes to standard output or error: wide text to a console, UTF-8 to a
// pipe or file. Lines end in CR LF, as Windows tools write them.
void Out(const std::wstring& text);
void Err(const std::wstring& text);

// "5 (0x00000005): Access is denied."
std::wstring DescribeError(unsigned long code);

} // namespace dumpcfg
