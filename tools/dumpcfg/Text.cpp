/*
 * Converts between UTF-16 and UTF-8, prints to the standard streams and puts Windows error codes
 * into words. Out and Err share one writer, which ends lines in CR LF and then sends UTF-16 to a
 * console or UTF-8 to anything else.
 */
#include "Text.h"

#include <windows.h>

namespace dumpcfg {
namespace {

void Write(DWORD which, const std::wstring& text) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    std::wstring lines;
    lines.reserve(text.size());
    for (wchar_t c : text) {
        // Text has to arrive with a bare \n: one that already held \r\n would come out as \r\r\n.
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode fails for a pipe or file, where WriteConsoleW would not work either.
    if (GetConsoleMode(handle, &mode)) {
        WriteConsoleW(handle, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    } else {
        const std::string bytes = ToUtf8(lines);
        WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

} // namespace

std::string ToUtf8(const std::wstring& text) {
    // The API fails on a length of 0, so empty text returns early. With the length given, no
    // terminator is counted and a NUL inside the text is converted like any other character.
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

void Out(const std::wstring& text) { Write(STD_OUTPUT_HANDLE, text); }
void Err(const std::wstring& text) { Write(STD_ERROR_HANDLE, text); }

std::wstring DescribeError(unsigned long code) {
    wchar_t head[40];
    wsprintfW(head, L"%lu (0x%08lX)", code, code);
    std::wstring text = head;
    wchar_t* message = nullptr;
    // IGNORE_INSERTS is needed because no arguments are passed for a message's %1. The system
    // allocates the buffer, hence the LocalFree below.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length != 0 && message != nullptr) {
        std::wstring body(message, length);
        while (!body.empty() && (body.back() == L'\n' || body.back() == L'\r' || body.back() == L' ')) body.pop_back();
        text += L": " + body;
    }
    if (message != nullptr) LocalFree(message);
    return text;
}

} // namespace dumpcfg
