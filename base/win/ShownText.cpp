#include "base/win/ShownText.h"

#include "base/win/Utf8.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace VyrWin {
namespace {

struct Range {
    unsigned first, last;
};

// Unicode's format characters (general category Cf): invisible, and some
// reorder what follows them on the screen (U+202E turns the rest of a line
// around), so a printed name could read as another.
constexpr Range kFormat[] = {{0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
                             {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
                             {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
                             {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
                             {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
                             {0xE0020, 0xE007F}};

std::wstring Escaped(unsigned code) {
    wchar_t text[16];
    wsprintfW(text, L"<U+%04X>", code);
    return text;
}

std::wstring Escape(const std::wstring& text, bool keepLineEnds) {
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            const unsigned code = 0x10000 + ((static_cast<unsigned>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            if (IsFormatCharacter(code)) {
                shown += Escaped(code);
            } else {
                shown += c;
                shown += text[i + 1];
            }
            ++i;
        } else if ((IsControlCharacter(c) && !(keepLineEnds && c == L'\n')) || IsHighSurrogate(c) ||
                   IsLowSurrogate(c) || IsFormatCharacter(c)) {
            shown += Escaped(c);
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace

bool IsControlCharacter(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsFormatCharacter(unsigned code) {
    return std::any_of(std::begin(kFormat), std::end(kFormat),
                       [&](const Range& r) { return code >= r.first && code <= r.last; });
}

size_t FindControlCharacter(const std::wstring& text) {
    const auto found = std::find_if(text.begin(), text.end(), IsControlCharacter);
    return found == text.end() ? std::wstring::npos : static_cast<size_t>(found - text.begin());
}

std::wstring Shown(const std::wstring& text) { return Escape(text, false); }

std::wstring ShownKeepingLineEnds(const std::wstring& text) { return Escape(text, true); }

} // namespace VyrWin
