#include "base/trace/MessageBound.h"

#include <emmintrin.h>

#include <cstdint>

namespace VyrBase {
namespace {

// Units a number or a character gives at most, before its width: 22 octal
// digits of 64 bits with a 0 in front, a sign, 0x.
constexpr size_t kInteger = 26;
// A double in %f: 309 digits before the point, then the precision.
constexpr size_t kFloating = 330;
// Past this the caller's bound cuts the text anyway.
constexpr size_t kTooLarge = size_t{1} << 24;
// A multibyte character of a wide argument in narrow output.
constexpr size_t kBytesPerUnit = 4;

// Its length, 16 bytes at a time once aligned: a unit-by-unit pass over a
// long argument costs as much as measuring the message. An aligned load never
// crosses into the next page, so nothing past the text's page is read.
template <typename Unit>
size_t Length(const Unit* text) {
    const Unit* p = text;
    for (; reinterpret_cast<uintptr_t>(p) % 16 != 0; ++p)
        if (*p == Unit{}) return static_cast<size_t>(p - text);
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 16 / sizeof(Unit)) {
        const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<uintptr_t>(p)));
        const __m128i found = sizeof(Unit) == 2 ? _mm_cmpeq_epi16(block, zero) : _mm_cmpeq_epi8(block, zero);
        if (_mm_movemask_epi8(found) != 0) break;
    }
    while (*p != Unit{}) ++p;
    return static_cast<size_t>(p - text);
}

// Units up to the first NUL, reading no more than limit.
template <typename Unit>
size_t Length(const Unit* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != Unit{}) ++n;
    return n;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Digits of a width or precision; false past any size a record can hold.
template <typename Char>
bool Digits(const Char*& p, size_t& value) {
    for (; IsDigit(static_cast<int>(*p)); ++p) {
        value = value * 10 + static_cast<size_t>(*p - Char('0'));
        if (value > kTooLarge) return false;
    }
    return true;
}

// One conversion's flags, width, precision and argument size.
struct Conversion {
    size_t width = 0;
    bool precise = false;
    size_t precision = 0;
    bool wide64 = false;   // 8 bytes for ll, I64 and I; h, l, w and I32 fit an int
    int stringWidth = 0;   // -1 narrow, +1 wide, 0 the format's own width
};

// The argument's size: h, l, ll, w, I64, I32, I.
template <typename Char>
void ReadSize(const Char*& p, Conversion& conversion) {
    if (*p == Char('h')) {
        ++p;
        conversion.stringWidth = -1;
    } else if (*p == Char('l')) {
        ++p;
        conversion.stringWidth = 1;
        if (*p == Char('l')) {
            ++p;
            conversion.wide64 = true;
            conversion.stringWidth = 0;
        }
    } else if (*p == Char('w')) {
        ++p;
        conversion.stringWidth = 1;
    } else if (*p == Char('I')) {
        ++p;
        if (p[0] == Char('6') && p[1] == Char('4')) {
            p += 2;
            conversion.wide64 = true;
        } else if (p[0] == Char('3') && p[1] == Char('2')) {
            p += 2;
        } else {
            conversion.wide64 = true;
        }
    }
}

// Everything between the % and the conversion's letter; false past any
// width or precision a record can hold.
template <typename Char>
bool ReadConversion(const Char*& p, Conversion& conversion) {
    while (*p == Char('-') || *p == Char('+') || *p == Char(' ') || *p == Char('#') || *p == Char('0')) ++p;
    if (!Digits(p, conversion.width)) return false;
    if (*p == Char('.')) {
        ++p;
        conversion.precise = true;
        if (!Digits(p, conversion.precision)) return false;
    }
    ReadSize(p, conversion);
    return true;
}

// The units a string argument gives; false when a precision would count in
// the other width.
bool StringContent(const void* text, bool wideArgument, bool wideFormat, const Conversion& conversion,
                   size_t& content) {
    if (text == nullptr) {
        content = 6;   // "(null)"
    } else if (wideArgument == wideFormat) {
        const size_t precision = conversion.precision;
        content = conversion.precise ? (wideArgument ? Length(static_cast<const wchar_t*>(text), precision)
                                                     : Length(static_cast<const char*>(text), precision))
                                     : (wideArgument ? Length(static_cast<const wchar_t*>(text))
                                                     : Length(static_cast<const char*>(text)));
    } else if (conversion.precise) {
        return false;   // a precision counts in one width or the other
    } else if (wideArgument) {
        content = Length(static_cast<const wchar_t*>(text)) * kBytesPerUnit;
    } else {
        content = Length(static_cast<const char*>(text));   // a byte gives one unit at most
    }
    return true;
}

// Takes the conversion's argument and says how many units it gives at most,
// before the width; false for a conversion the bound does not know.
bool Content(int letter, const Conversion& conversion, va_list* args, bool wideFormat, size_t& content) {
    switch (letter) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        if (conversion.wide64) {
            (void)va_arg(*args, long long);
        } else {
            (void)va_arg(*args, int);
        }
        content = kInteger + conversion.precision;
        return true;
    case 'c': case 'C':
        (void)va_arg(*args, int);
        content = kBytesPerUnit;
        return true;
    case 'p':
        (void)va_arg(*args, const void*);
        content = kInteger;
        return true;
    case 'e': case 'E': case 'f': case 'g': case 'G': case 'a': case 'A':
        (void)va_arg(*args, double);
        content = kFloating + (conversion.precise ? conversion.precision : 6);
        return true;
    case 's': case 'S': {
        // %S is the other width; h and l name one outright.
        bool wideArgument = letter == 's' ? wideFormat : !wideFormat;
        if (conversion.stringWidth != 0) wideArgument = conversion.stringWidth > 0;
        return StringContent(va_arg(*args, const void*), wideArgument, wideFormat, conversion, content);
    }
    default:
        return false;   // *, %n, %Z, z, j, t, L and whatever else: measured instead
    }
}

// wideFormat: %s names the output's own width (wide in a wide format). A
// width or precision taken from the arguments (*) is left to the measure:
// how a formatter reads those is not the bound's to guess.
template <typename Char>
size_t Bound(const Char* format, va_list* args, bool wideFormat) {
    size_t total = 0;
    for (const Char* p = format; *p != Char{}; ++p) {
        if (*p != Char('%')) {
            ++total;
            continue;
        }
        ++p;
        if (*p == Char('%')) {
            ++total;
            continue;
        }
        Conversion conversion;
        size_t content = 0;
        if (!ReadConversion(p, conversion) || !Content(static_cast<int>(*p), conversion, args, wideFormat, content))
            return 0;
        total += conversion.width > content ? conversion.width : content;
        if (total > kTooLarge) return 0;
    }
    return total;
}

} // namespace

size_t MessageBound(const wchar_t* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const size_t bound = Bound(format, &copy, true);
    va_end(copy);
    return bound;
}

size_t MessageBound(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const size_t bound = Bound(format, &copy, false);
    va_end(copy);
    return bound;
}

} // namespace VyrBase
