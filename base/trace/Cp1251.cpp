#include "Cp1251.h"

#include <windows.h>

namespace VyrBase {

// ASCII is the same in code page 1251 and goes across unit by unit; from
// the first other character on, the platform converts.
size_t ConvertTo1251(const wchar_t* text, size_t length, char* out) {
    size_t i = 0;
    while (i < length && text[i] < 0x80) {
        out[i] = static_cast<char>(text[i]);
        ++i;
    }
    if (i == length) return length;
    const size_t rest = length - i;
    if (rest > 0x7FFFFFFF) return i;
    const int produced = WideCharToMultiByte(1251, 0, text + i, static_cast<int>(rest), out + i, static_cast<int>(rest),
                                             nullptr, nullptr);
    return i + static_cast<size_t>(produced > 0 ? produced : 0);
}

} // namespace VyrBase
