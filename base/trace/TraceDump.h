#pragma once

#include <cstdint>
#include <string>

namespace VyrBase {

// Upper-case hexadecimal, left-padded with 0 to `digits`; longer values whole.
std::wstring FormatHex(uint32_t value, int digits);

// The dump text: the caption, one line per run of units headed by the
// index of its first unit, and CR LF after a partial last line. Empty when
// the text would exceed 2^28 characters (blocks of some 85 MiB and more).
std::wstring BuildDumpText(const wchar_t* caption, const void* data, uint32_t size, uint32_t flags);

} // namespace VyrBase
