#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace VyrBase {

// The description of a code from the message table of its family, in the
// product's language; "0x%08X (%d)" when there is none. -1 describes the
// calling thread's last error.
std::wstring GetErrorDescription(uint32_t code);

// The message-table module for a code's family, or null for the system's table.
const wchar_t* GetMessageModuleName(uint32_t code);

// The message from the module (null: the system's table), trimmed.
std::wstring FormatErrorMessage(uint32_t id, HMODULE module);

// Cuts the text at its last CR and removes insert markers (a percent sign,
// the character after it, and a following blank).
std::wstring TrimMessage(std::wstring text);

// The language that messages are looked up in: the product's locale, else Russian.
uint32_t GetMessageLanguage();

} // namespace VyrBase
