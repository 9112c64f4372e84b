#include "base/trace/Cp1251.h"

#include <windows.h>

#include <cstring>

namespace VyrBase {
namespace {

// Units taken at a time: read whole before any byte of theirs is stored, so
// that a text narrowed in place never loses a unit it has not read yet. A
// long text goes a block at a time through a scratch area, tested once a
// block: a test every 16 units doubles its cost.
constexpr size_t kAsciiBlock = 256;
constexpr size_t kAsciiRun = 16;
constexpr size_t kPiece = 2048;

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The ASCII steps each copy from unit i on while the text is ASCII and
// return where the first unit they did not copy stands.

// Whole blocks of kAsciiBlock units.
size_t CopyAsciiBlocks(const wchar_t* text, size_t length, size_t i, char* out) {
    for (; length - i >= kAsciiBlock; i += kAsciiBlock) {
        char bytes[kAsciiBlock];
        wchar_t high = 0;
        const wchar_t* units = text + i;
        for (size_t k = 0; k < kAsciiBlock; ++k) {
            high = static_cast<wchar_t>(high | units[k]);
            bytes[k] = static_cast<char>(units[k]);
        }
        if (high >= 0x80) break;
        std::memcpy(out + i, bytes, sizeof bytes);
    }
    return i;
}

// Whole runs of kAsciiRun units.
size_t CopyAsciiRuns(const wchar_t* text, size_t length, size_t i, char* out) {
    for (; length - i >= kAsciiRun; i += kAsciiRun) {
        wchar_t units[kAsciiRun];
        std::memcpy(units, text + i, sizeof units);
        unsigned high = 0;
        char bytes[kAsciiRun];
        for (size_t k = 0; k < kAsciiRun; ++k) {
            high |= units[k];
            bytes[k] = static_cast<char>(units[k]);
        }
        if (high >= 0x80) break;
        std::memcpy(out + i, bytes, sizeof bytes);
    }
    return i;
}

// Unit by unit.
size_t CopyAsciiUnits(const wchar_t* text, size_t length, size_t i, char* out) {
    while (i < length && text[i] < 0x80) {
        out[i] = static_cast<char>(text[i]);
        ++i;
    }
    return i;
}

// The rest from its first other character on (at ascii), converted by the
// platform; returns the bytes of the whole text then in out.
size_t ConvertRest(const wchar_t* text, size_t length, size_t ascii, char* out) {
    if (length - ascii > 0x7FFFFFFF) return ascii;
    size_t i = ascii;
    size_t produced = ascii;
    while (i < length) {
        size_t piece = length - i;
        if (piece > kPiece) {
            piece = kPiece;
            // A surrogate pair stays in one piece: the platform maps the pair, not its halves.
            if (IsHighSurrogate(text[i + piece - 1])) --piece;
        }
        char scratch[kPiece];
        const int bytes = WideCharToMultiByte(1251, 0, text + i, static_cast<int>(piece), scratch, static_cast<int>(piece),
                                              nullptr, nullptr);
        // As one conversion of the rest would: a failure keeps nothing of it.
        if (bytes <= 0) return ascii;
        std::memcpy(out + produced, scratch, static_cast<size_t>(bytes));
        produced += static_cast<size_t>(bytes);
        i += piece;
    }
    return produced;
}

} // namespace

// ASCII is the same in code page 1251 and goes across unit by unit; from
// the first other character on, the platform converts, a piece at a time
// through a scratch area.
size_t ConvertTo1251(const wchar_t* text, size_t length, char* out) {
    size_t i = CopyAsciiBlocks(text, length, 0, out);
    i = CopyAsciiRuns(text, length, i, out);
    i = CopyAsciiUnits(text, length, i, out);
    if (i == length) return length;
    return ConvertRest(text, length, i, out);
}

} // namespace VyrBase
