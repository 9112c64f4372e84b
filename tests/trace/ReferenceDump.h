#pragma once

// The dump text as the first formatter built it, one unit at a time into a
// wide string: the reference the table-driven formatter is held to.
#include "base/win/HexText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

namespace vyrtest {

inline std::wstring ReferenceDumpText(const wchar_t* caption, const void* data, uint32_t size, uint32_t flags) {
    struct Unit {
        uint32_t bytes;
        uint32_t perLine;
        int digits;
        uint32_t groupEvery;
    };
    const Unit unit = (flags & 0x80) != 0 ? Unit{4, 8, 8, 0} : (flags & 0x40) != 0 ? Unit{2, 16, 4, 8} : Unit{1, 32, 2, 8};
    const uint64_t units = size / unit.bytes;
    const int indexDigits = units <= 0xFF ? 2 : units <= 0xFFFF ? 4 : 8;
    const uint64_t lines = (units + unit.perLine - 1) / unit.perLine;
    const uint64_t marks = unit.groupEvery == 0 ? 0 : units / unit.groupEvery;
    const size_t captionLength = caption != nullptr ? std::wcslen(caption) : 0;
    const uint64_t length = captionLength + lines * (4u + static_cast<uint64_t>(indexDigits)) +
                            units * (1u + static_cast<uint64_t>(unit.digits)) + marks * 2u + 2u;
    if (length > (uint64_t{1} << 28)) return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    wchar_t* out = text.data();
    if (captionLength != 0) out = std::copy(caption, caption + captionLength, out);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint64_t first = 0; first < units; first += unit.perLine) {
        *out++ = L'\r';
        *out++ = L'\n';
        *out++ = L' ';
        out = VyrWin::PutHexPadded(out, static_cast<uint32_t>(first), indexDigits);
        *out++ = L':';
        const uint64_t end = first + unit.perLine < units ? first + unit.perLine : units;
        for (uint64_t u = first; u < end; ++u) {
            const uint32_t position = static_cast<uint32_t>(u - first);
            if (unit.groupEvery != 0 && position != 0 && position % unit.groupEvery == 0) {
                *out++ = L' ';
                *out++ = L'-';
            }
            uint32_t value = 0;
            std::memcpy(&value, bytes + u * unit.bytes, unit.bytes);
            *out++ = L' ';
            out = VyrWin::PutHexPadded(out, value, unit.digits);
        }
    }
    if (units % unit.perLine != 0) {
        *out++ = L'\r';
        *out++ = L'\n';
    }
    text.resize(static_cast<size_t>(out - text.data()));
    return text;
}

} // namespace vyrtest
