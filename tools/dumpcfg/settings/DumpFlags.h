#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dumpcfg {

// MINIDUMP_TYPE flags: "MiniDumpWithFullMemory|MiniDumpWithHandleData" or a
// number. An empty error when parsed.
std::wstring ParseDumpFlags(const std::wstring& text, DWORD& flags);
// The flags by their names, "MiniDumpNormal" for 0; bits without a name as 0x...
std::wstring DumpFlagNames(DWORD flags);
// Every name ParseDumpFlags takes, "MiniDumpNormal" first, then by bit.
std::vector<std::wstring> DumpFlagNameList();

} // namespace dumpcfg
