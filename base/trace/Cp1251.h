#pragma once

#include <cstddef>

namespace VyrBase {

// UTF-16 to code page 1251, one byte per unit at most, into out (room for
// length bytes): best fit, the default character for the rest. Returns the
// bytes produced. out may lie in the same block as the text, at or before
// its first unit: each byte lands on units already read (a record narrowed
// in place).
size_t ConvertTo1251(const wchar_t* text, size_t length, char* out);

} // namespace VyrBase
