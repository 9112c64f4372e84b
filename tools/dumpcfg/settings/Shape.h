#pragma once

#include "tools/dumpcfg/util/RawValue.h"

#include <windows.h>

#include <string>

namespace dumpcfg {

// How the DLL writes a value, and so what it must hold to be read back.
enum class Shape {
    Number,   // REG_DWORD, written unchanged
    Count,    // REG_DWORD; 0 removes the value
    Flag,     // REG_DWORD 0 or 1
    Path,     // REG_EXPAND_SZ, neither empty nor absent
    Folder,   // REG_EXPAND_SZ, may be empty; absent stays absent
    Switch,   // REG_DWORD written unchanged, on 1; 0 removes the value
    File,     // REG_SZ; empty removes the value, absent stays absent
    DumpFlags,   // REG_DWORD of MINIDUMP_TYPE flags; 0 removes the value
};

bool IsNumberShape(Shape shape);
bool IsTextShape(Shape shape);
// The DLL removes the value for 0 (numbers) or an empty text.
bool RemovesWhenEmpty(Shape shape);
// The type the DLL stores a text of this shape with.
DWORD TextType(Shape shape);
// The value of a plain text as the DLL stores it.
RawValue PlainText(Shape shape, const std::wstring& text);

} // namespace dumpcfg
