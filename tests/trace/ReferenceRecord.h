#pragma once

// A record as the builder first made it: the message formatted into a buffer
// of its own, as long as it needs up to the bound, then header, message and
// CR LF appended one after another, a wide message converted by one call of
// the platform. The reference the records built in place are held to.
#include <windows.h>

#include <locale.h>
#include <stdio.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace vyrtest {

constexpr size_t kReferenceMaxMessageBytes = size_t{1} << 20;

// The engine's formatting locale.
inline _locale_t ReferenceLocale() {
    static const _locale_t locale = _create_locale(LC_ALL, "Russian");
    return locale;
}

inline std::string ReferenceRecordW(const std::string& header, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int needed = _vscwprintf_l(format, ReferenceLocale(), measure);
    va_end(measure);
    const size_t units = needed < 0 ? 0 : static_cast<size_t>(needed);
    std::vector<wchar_t> text(units + 1);
    _vsnwprintf_l(text.data(), text.size(), format, ReferenceLocale(), args);
    va_end(args);
    const size_t length = units < kReferenceMaxMessageBytes / 2 ? units : kReferenceMaxMessageBytes / 2;
    std::string bytes(length, '\0');
    if (length != 0) {
        const int produced = WideCharToMultiByte(1251, 0, text.data(), static_cast<int>(length), bytes.data(),
                                                 static_cast<int>(length), nullptr, nullptr);
        bytes.resize(produced > 0 ? static_cast<size_t>(produced) : 0);
    }
    return header + bytes + "\r\n";
}

inline std::string ReferenceRecordA(const std::string& header, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int needed = _vscprintf_l(format, ReferenceLocale(), measure);
    va_end(measure);
    const size_t units = needed < 0 ? 0 : static_cast<size_t>(needed);
    std::vector<char> text(units + 1);
    _vsnprintf_l(text.data(), text.size(), format, ReferenceLocale(), args);
    va_end(args);
    const size_t length = units < kReferenceMaxMessageBytes ? units : kReferenceMaxMessageBytes;
    return header + std::string(text.data(), length) + "\r\n";
}

} // namespace vyrtest
