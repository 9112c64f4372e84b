#pragma once

#include <cstdint>
#include <string>

namespace VyrBase {

// Upper-case hexadecimal, left-padded with 0 to `digits`; longer values whole.
std::wstring FormatHex(uint32_t value, int digits);

// The dump text in code page 1251, one byte per character: the caption,
// one line per run of units headed by the index of its first unit, and
// CR LF after a partial last line.
class DumpText {
public:
    DumpText(const wchar_t* caption, uint32_t size, uint32_t flags) noexcept;

    // Bytes of the text; 0 when there is none, or when it would exceed 2^28
    // characters (blocks of some 85 MiB and more): such a dump is dropped.
    size_t Length() const noexcept { return length_; }

    // Writes the text into out, which has room for Length() bytes, reading
    // exactly the units that lie in the block; returns the end of the text.
    char* Write(char* out, const void* data) const noexcept;

private:
    const wchar_t* caption_;
    size_t captionLength_ = 0;
    uint32_t unitBytes_ = 1;
    uint64_t units_ = 0;
    int indexDigits_ = 2;
    size_t length_ = 0;
};

} // namespace VyrBase
