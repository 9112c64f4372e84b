#pragma once

#include <string>

namespace VyrWin {

// UTF-16 to UTF-8 and back.
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// Position of the first unpaired UTF-16 surrogate, or npos.
size_t FindLoneSurrogate(const std::wstring& text);

// The halves of a UTF-16 surrogate pair.
inline bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace VyrWin
