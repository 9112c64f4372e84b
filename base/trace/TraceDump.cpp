// Hex dump records: a memory block as lines of bytes, words or double words.
#include "TraceDump.h"

#include "CTraceImpl.h"
#include "HexText.h"
#include "LastErrorGuard.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace VyrBase {
namespace {

const wchar_t kHexDigits[] = L"0123456789ABCDEF";

// A dump text longer than this is not built: the record is dropped.
constexpr uint64_t kMaxDumpUnits = uint64_t{1} << 28;

struct Unit {
    uint32_t bytes;       // 4, 2 or 1
    uint32_t perLine;     // 8, 16 or 32
    int digits;           // 8, 4 or 2
    uint32_t groupEvery;  // group mark before positions that are multiples (0: none)
};

Unit UnitOf(uint32_t flags) {
    if ((flags & 0x80) != 0) return {4, 8, 8, 0};
    if ((flags & 0x40) != 0) return {2, 16, 4, 8};
    return {1, 32, 2, 8};
}

wchar_t* PutHex(wchar_t* out, uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kHexDigits[value & 0xF];
        value >>= 4;
    }
    return out + digits;
}

} // namespace

std::wstring FormatHex(uint32_t value, int digits) {
    std::wstring text(static_cast<size_t>(std::max(digits, 8)), L'\0');
    text.resize(static_cast<size_t>(PutHexPadded(text.data(), value, digits) - text.data()));
    return text;
}

std::wstring BuildDumpText(const wchar_t* caption, const void* data, uint32_t size, uint32_t flags) {
    const Unit unit = UnitOf(flags);
    // The whole size counts, top bit or not: exactly the units that lie
    // inside the block are read, never a byte beyond it.
    const uint64_t units = size / unit.bytes;
    const int indexDigits = units <= 0xFF ? 2 : units <= 0xFFFF ? 4 : 8;
    const uint64_t lines = (units + unit.perLine - 1) / unit.perLine;
    const uint64_t marks = unit.groupEvery == 0 ? 0 : units / unit.groupEvery;

    const size_t captionLength = caption != nullptr ? std::wcslen(caption) : 0;
    // Each line: CR LF, blank, index, colon; each unit: blank and digits.
    const uint64_t length = captionLength + lines * (4u + static_cast<uint64_t>(indexDigits)) +
                            units * (1u + static_cast<uint64_t>(unit.digits)) + marks * 2u + 2u;
    if (length > kMaxDumpUnits) return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    wchar_t* out = text.data();
    if (captionLength != 0) out = std::copy(caption, caption + captionLength, out);

    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint64_t first = 0; first < units; first += unit.perLine) {
        *out++ = L'\r';
        *out++ = L'\n';
        *out++ = L' ';
        out = PutHex(out, static_cast<uint32_t>(first), indexDigits);
        *out++ = L':';
        const uint64_t end = first + unit.perLine < units ? first + unit.perLine : units;
        for (uint64_t u = first; u < end; ++u) {
            const uint32_t position = static_cast<uint32_t>(u - first);
            if (unit.groupEvery != 0 && position != 0 && position % unit.groupEvery == 0) {
                *out++ = L' ';
                *out++ = L'-';
            }
            uint32_t value = 0;
            std::memcpy(&value, bytes + u * unit.bytes, unit.bytes);  // little-endian
            *out++ = L' ';
            out = PutHex(out, value, unit.digits);
        }
    }
    if (units % unit.perLine != 0) {
        *out++ = L'\r';
        *out++ = L'\n';
    }
    text.resize(static_cast<size_t>(out - text.data()));
    return text;
}

void CTraceImpl::WriteTraceDump(uint32_t level, const wchar_t* caption, const void* data, uint32_t size,
                                uint32_t flags) {
    LastErrorGuard lastError;

    const std::wstring text = BuildDumpText(caption, data, size, flags);
    if (text.empty()) return;
    RecordBuffer record(text.size() + 256);
    BuildRecordW(level, text.c_str(), text.size(), record);
    if (!record.Failed()) WriteRecord(level, record);
}

} // namespace VyrBase
