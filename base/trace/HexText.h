#pragma once

#include <cstdint>

namespace VyrBase {

// Upper-case hexadecimal without leading zeros, padded on the left with 0 to
// at least minDigits; a longer value is written whole. Returns the end.
template <typename Char>
Char* PutHexPadded(Char* out, uint32_t value, int minDigits) {
    Char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<Char>("0123456789ABCDEF"[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    for (int pad = minDigits - count; pad > 0; --pad) *out++ = static_cast<Char>('0');
    while (count > 0) *out++ = digits[--count];
    return out;
}

} // namespace VyrBase
