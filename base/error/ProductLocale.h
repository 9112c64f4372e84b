#pragma once

#include <windows.h>

#include <cstdint>

namespace VyrBase {

// Advapi32, loaded on first use and kept for the process.
HMODULE GetAdvapi32Module();

// Reads "ProductLocale" under root\SOFTWARE\Morvale\Quillane into buffer.
// *capacity: in, the buffer's size in characters; out, the size needed (6).
// 0 on success; 87 without a buffer, 127 without the registry functions,
// 13 for data of another type or length, or without a terminator in its
// first six characters, 122 for a buffer too small, or the registry's own code.
uint32_t GetProductLocale(HKEY root, wchar_t* buffer, uint32_t* capacity);

} // namespace VyrBase
