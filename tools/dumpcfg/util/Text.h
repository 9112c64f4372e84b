#pragma once

#include <string>

namespace dumpcfg {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// Position of the first unpaired UTF-16 surrogate, or npos.
size_t FindLoneSurrogate(const std::wstring& text);

// C0, DEL and C1: no Windows path or file name holds one.
bool IsControlCharacter(wchar_t c);
// Unicode's format characters (Cf), U+202E among them; code is a code point.
bool IsFormatCharacter(unsigned code);
// Position of the first control character, or npos.
size_t FindControlCharacter(const std::wstring& text);

// Text from the registry, a file or the command line as it may be printed:
// control characters, format characters and unpaired surrogates become
// "<U+001B>", "<U+202E>". Angle
// brackets cannot occur in a Windows path, so the form cannot be mistaken
// for part of one.
std::wstring Shown(const std::wstring& text);

// Writes to standard output or error: wide text to a console, UTF-8 to a
// pipe or file. Lines end in CR LF, as Windows tools write them. Any control
// or format character other than the line ends is escaped as Shown does.
void Out(const std::wstring& text);
void Err(const std::wstring& text);

// %NAME% replaced by the environment's value; the text as given if it cannot be.
std::wstring Expand(const std::wstring& text);

// "5 (0x00000005): Access is denied."
std::wstring DescribeError(unsigned long code);

} // namespace dumpcfg
