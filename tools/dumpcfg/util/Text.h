#pragma once

#include "base/win/ShownText.h"
#include "base/win/Utf8.h"

#include <string>

namespace dumpcfg {

// The shared text pieces, under the names the tool has always used.
using VyrWin::FindControlCharacter;
using VyrWin::FindLoneSurrogate;
using VyrWin::FromUtf8;
using VyrWin::IsControlCharacter;
using VyrWin::IsFormatCharacter;
using VyrWin::Shown;
using VyrWin::ToUtf8;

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
