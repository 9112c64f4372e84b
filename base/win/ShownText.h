#pragma once

#include <string>

namespace VyrWin {

// C0, DEL and C1: no Windows path or file name holds one.
bool IsControlCharacter(wchar_t c);
// Unicode's format characters (Cf), U+202E among them; code is a code point.
bool IsFormatCharacter(unsigned code);
// Position of the first control character, or npos.
size_t FindControlCharacter(const std::wstring& text);

// Text from the registry, a file or the command line as it may be printed:
// control characters, format characters and unpaired surrogates become
// "<U+001B>", "<U+202E>". Angle brackets cannot occur in a Windows path, so
// the form cannot be mistaken for part of one.
std::wstring Shown(const std::wstring& text);
// The same, except that line feeds stay: for text whose lines the caller
// wrote itself.
std::wstring ShownKeepingLineEnds(const std::wstring& text);

} // namespace VyrWin
