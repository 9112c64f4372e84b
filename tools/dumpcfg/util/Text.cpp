#include "tools/dumpcfg/util/Text.h"

#include "base/win/Handles.h"

#include <windows.h>

namespace dumpcfg {
namespace {

void Write(DWORD which, const std::wstring& text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const std::wstring escaped = VyrWin::ShownKeepingLineEnds(text);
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

void Out(const std::wstring& text) { Write(STD_OUTPUT_HANDLE, text); }
void Err(const std::wstring& text) { Write(STD_ERROR_HANDLE, text); }

std::wstring Expand(const std::wstring& text) {
    const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::wstring expanded(size, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
    // More than size means the environment changed between the two calls and the result no longer
    // fits; the text is then returned unexpanded.
    if (written == 0 || written > size) return text;
    // The count includes the terminator, which a wstring must not carry as a character: 4 written
    // for "abc" leaves 3.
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
