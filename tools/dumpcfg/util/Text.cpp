#include "tools/dumpcfg/util/Text.h"

#include "base/win/Handles.h"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace dumpcfg {
namespace {

bool IsHigh(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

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

// Shown, except that the line ends the tool writes itself stay.
std::wstring Escape(const std::wstring& text, bool keepLineEnds) {
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            const unsigned code = 0x10000 + ((static_cast<unsigned>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            if (IsFormatCharacter(code)) {
                shown += Escaped(code);
            } else {
                shown += c;
                shown += text[i + 1];
            }
            ++i;
        } else if ((IsControlCharacter(c) && !(keepLineEnds && c == L'\n')) || IsHigh(c) || IsLow(c) ||
                   IsFormatCharacter(c)) {
            shown += Escaped(c);
        } else {
            shown += c;
        }
    }
    return shown;
}

void Write(DWORD which, const std::wstring& text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const std::wstring escaped = Escape(text, true);
    std::wstring lines;
    lines.reserve(escaped.size());
    for (wchar_t c : escaped) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    } else {
        const std::string bytes = ToUtf8(lines);
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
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

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

size_t FindLoneSurrogate(const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            ++i;
        } else if (IsHigh(text[i]) || IsLow(text[i])) {
            return i;
        }
    }
    return std::wstring::npos;
}

std::wstring Shown(const std::wstring& text) { return Escape(text, false); }

void Out(const std::wstring& text) { Write(STD_OUTPUT_HANDLE, text); }
void Err(const std::wstring& text) { Write(STD_ERROR_HANDLE, text); }

std::wstring Expand(const std::wstring& text) {
    const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::wstring expanded(size, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
    if (written == 0 || written > size) return text;
    expanded.resize(written - 1);
    return expanded;
}

std::wstring DescribeError(unsigned long code) {
    wchar_t head[40];
    wsprintfW(head, L"%lu (0x%08lX)", code, code);
    std::wstring text = head;
    VyrWin::LocalBlock message;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(message.OutAs<wchar_t>()), 0,
        nullptr);
    if (length != 0 && message.Valid()) {
        std::wstring body(static_cast<const wchar_t*>(message.Get()), length);
        while (!body.empty() && (body.back() == L'\n' || body.back() == L'\r' || body.back() == L' ')) body.pop_back();
        text += L": " + body;
    }
    return text;
}

} // namespace dumpcfg
