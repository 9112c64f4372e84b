// Hex dump records: a memory block as lines of bytes, words or double words.
#include "base/trace/TraceDump.h"

#include "base/trace/CTraceImpl.h"
#include "base/trace/Cp1251.h"
#include "base/trace/LastErrorGuard.h"

#include "base/win/HexText.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace VyrBase {
namespace {

// A dump text longer than this is not built: the record is dropped.
constexpr uint64_t kMaxDumpUnits = uint64_t{1} << 28;

// The two digits of every byte value, looked up instead of computed.
struct HexPairs {
    char pair[256][2];
    constexpr HexPairs() : pair{} {
        const char* const digits = VyrWin::HexDigits(VyrWin::HexCase::Upper);
        for (int value = 0; value < 256; ++value) {
            pair[value][0] = digits[value >> 4];
            pair[value][1] = digits[value & 0xF];
        }
    }
};
constexpr HexPairs kHex;

inline char* PutByte(char* out, unsigned value) {
    std::memcpy(out, kHex.pair[value & 0xFF], 2);
    return out + 2;
}

// The index, 2, 4 or 8 digits, as in "\r\n 0020:".
char* PutLineStart(char* out, uint64_t index, int digits) {
    out[0] = '\r';
    out[1] = '\n';
    out[2] = ' ';
    out += 3;
    const auto value = static_cast<uint32_t>(index);
    if (digits == 8) {
        out = PutByte(out, value >> 24);
        out = PutByte(out, value >> 16);
    }
    if (digits >= 4) out = PutByte(out, value >> 8);
    out = PutByte(out, value);
    *out = ':';
    return out + 1;
}

// A blank and the unit's digits, most significant byte first: the unit is
// little-endian in memory.
template <unsigned Bytes>
inline char* PutUnit(char* out, const unsigned char* unit) {
    *out++ = ' ';
    for (unsigned b = Bytes; b-- > 0;) out = PutByte(out, unit[b]);
    return out;
}

// The units of one line, in groups of eight; words and bytes put " -"
// between the groups.
template <unsigned Bytes>
char* PutUnits(char* out, const unsigned char* units, uint32_t count) {
    constexpr bool kMarks = Bytes != 4;
    for (uint32_t group = 0; group < count; group += 8, units += 8 * Bytes) {
        if (kMarks && group != 0) {
            out[0] = ' ';
            out[1] = '-';
            out += 2;
        }
        if (count - group >= 8) {
            for (unsigned k = 0; k < 8; ++k) out = PutUnit<Bytes>(out, units + k * Bytes);
        } else {
            for (uint32_t k = 0; k < count - group; ++k) out = PutUnit<Bytes>(out, units + k * Bytes);
        }
    }
    return out;
}

template <unsigned Bytes>
char* PutLines(char* out, const unsigned char* data, uint64_t units, int indexDigits) {
    constexpr uint32_t kPerLine = 32 / Bytes;
    for (uint64_t first = 0; first < units; first += kPerLine, data += kPerLine * Bytes) {
        out = PutLineStart(out, first, indexDigits);
        const uint64_t left = units - first;
        out = PutUnits<Bytes>(out, data, left < kPerLine ? static_cast<uint32_t>(left) : kPerLine);
    }
    if ((units & (kPerLine - 1)) != 0) {
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
    }
    return out;
}

} // namespace

std::wstring FormatHex(uint32_t value, int digits) {
    std::wstring text(static_cast<size_t>(std::max(digits, 8)), L'\0');
    text.resize(static_cast<size_t>(VyrWin::PutHexPadded(text.data(), value, digits) - text.data()));
    return text;
}

DumpText::DumpText(const wchar_t* caption, uint32_t size, uint32_t flags) noexcept
    : caption_(caption), captionLength_(caption != nullptr ? std::wcslen(caption) : 0) {
    unitBytes_ = (flags & 0x80) != 0 ? 4 : (flags & 0x40) != 0 ? 2 : 1;
    const uint64_t perLine = 32 / unitBytes_;
    const uint64_t digits = uint64_t{2} * unitBytes_;
    // The whole size counts, top bit or not: exactly the units that lie
    // inside the block are read, never a byte beyond it.
    units_ = size / unitBytes_;
    indexDigits_ = units_ <= 0xFF ? 2 : units_ <= 0xFFFF ? 4 : 8;
    const uint64_t fullLines = units_ / perLine;
    const uint64_t rest = units_ % perLine;
    const uint64_t lines = fullLines + (rest != 0 ? 1 : 0);
    // Each line: CR LF, blank, index, colon; each unit: blank and digits;
    // " -" between groups of eight units inside a line of words or bytes.
    const uint64_t marksPerLine = unitBytes_ == 4 ? 0 : perLine / 8 - 1;
    const uint64_t marks = unitBytes_ == 4 ? 0 : fullLines * marksPerLine + (rest != 0 ? (rest - 1) / 8 : 0);
    const uint64_t body = captionLength_ + lines * (4u + static_cast<uint64_t>(indexDigits_)) + units_ * (1u + digits);
    // The limit counts every possible group mark and the closing CR LF.
    if (body + (unitBytes_ == 4 ? 0 : units_ / 8) * 2 + 2 > kMaxDumpUnits) return;
    length_ = static_cast<size_t>(body + marks * 2 + (rest != 0 ? 2 : 0));
}

char* DumpText::Write(char* out, const void* data) const noexcept {
    if (length_ == 0) return out;
    // One byte per unit at most; the lines that follow are ASCII.
    if (captionLength_ != 0) out += ConvertTo1251(caption_, captionLength_, out);
    const auto* bytes = static_cast<const unsigned char*>(data);
    switch (unitBytes_) {
    case 4: return PutLines<4>(out, bytes, units_, indexDigits_);
    case 2: return PutLines<2>(out, bytes, units_, indexDigits_);
    default: return PutLines<1>(out, bytes, units_, indexDigits_);
    }
}

void CTraceImpl::WriteTraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size,
                                uint32_t flags) {
    LastErrorGuard lastError;

    // The text goes straight into the record, behind the header that every
    // record has, in the bytes the outputs take.
    const DumpText text(caption, size, flags);
    if (text.Length() == 0) return;
    RecordBuffer record(text.Length() + 256);
    BuildHeader(level, record);
    char* out = record.Reserve(text.Length());
    if (out == nullptr) return;
    record.Commit(static_cast<size_t>(text.Write(out, data) - out));
    record.Append("\r\n", 3);
    if (!record.Failed()) WriteRecord(level, record);
}

} // namespace VyrBase
