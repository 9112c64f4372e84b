#pragma once

#include <cstdarg>
#include <cstddef>

namespace VyrBase {

// At least as many units as the format and its arguments produce, read from
// the format and the strings' lengths alone, without formatting them; 0 when
// the format holds a conversion the bound does not know (the caller then
// measures). A too small figure never makes a record wrong, only slower: the
// formatting into it runs out of room and the caller measures then.
size_t MessageBound(const wchar_t* format, va_list args);
size_t MessageBound(const char* format, va_list args);

} // namespace VyrBase
