#pragma once

// Code page 1251 as Windows converts it, for the tests that put it in place
// of Wine's through this executable's import table: a surrogate pair becomes
// one default character (Wine makes it two), every other unit one byte.
#include <windows.h>

namespace vyrtest {

// The platform's own conversion, taken from the patch before it is used.
inline decltype(&WideCharToMultiByte)& RealToMultiByte() {
    static decltype(&WideCharToMultiByte) real = nullptr;
    return real;
}

inline int WINAPI PairAsOneByte(UINT page, DWORD flags, LPCWCH text, int length, LPSTR out, int size, LPCCH fallback,
                                LPBOOL used) {
    if (page != 1251 || length <= 0 || out == nullptr) {
        return RealToMultiByte()(page, flags, text, length, out, size, fallback, used);
    }
    int produced = 0;
    for (int i = 0; i < length && produced < size; ++i) {
        if (i + 1 < length && IS_HIGH_SURROGATE(text[i]) && IS_LOW_SURROGATE(text[i + 1])) {
            out[produced++] = '?';
            ++i;
            continue;
        }
        if (RealToMultiByte()(page, flags, text + i, 1, out + produced, 1, fallback, used) != 1) return 0;
        ++produced;
    }
    return produced;
}

} // namespace vyrtest
