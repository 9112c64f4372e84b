#pragma once

#include <cstddef>

namespace VyrBase {

// UTF-16 to code page 1251, one byte per unit at most, into out (room for
// length bytes): best fit, the default character for the rest. Returns the
// bytes produced.
size_t ConvertTo1251(const wchar_t* text, size_t length, char* out);

} // namespace VyrBase
