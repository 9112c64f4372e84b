#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace VyrWin {

enum class HexCase { Lower, Upper };

constexpr const char* HexDigits(HexCase letters) {
    return letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
}

// Upper-case hexadecimal without leading zeros, padded on the left with 0 to
// at least minDigits; a longer value is written whole. Returns the end.
template <typename Char>
Char* PutHexPadded(Char* out, uint32_t value, int minDigits) {
    Char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<Char>(HexDigits(HexCase::Upper)[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    for (int pad = minDigits - count; pad > 0; --pad) *out++ = static_cast<Char>('0');
    while (count > 0) *out++ = digits[--count];
    return out;
}

// Two digits per byte, the bytes apart by separator (empty: none).
template <typename Char>
std::basic_string<Char> HexBytes(const unsigned char* bytes, size_t count, HexCase letters, const Char* separator) {
    const char* const digits = HexDigits(letters);
    std::basic_string<Char> text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) text += separator;
        text += static_cast<Char>(digits[bytes[i] >> 4]);
        text += static_cast<Char>(digits[bytes[i] & 0xF]);
    }
    return text;
}

} // namespace VyrWin
