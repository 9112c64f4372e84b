#pragma once

#include "base/trace/ModuleTrace.h"
#include "common/registry/Record.h"

namespace VyrDumps {

// Writes the number, or removes the value for 0; a value that was absent
// already is no failure, any other failure to remove it is.
inline bool SetOrRemove(Registry::Record& record, const wchar_t* name, DWORD value) {
    if (value != 0) return record.SetValue(name, value);
    return record.DeleteValue(name) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The same for a text: null or empty removes it.
inline bool SetOrRemove(Registry::Record& record, const wchar_t* name, const wchar_t* value, bool expandable) {
    if (value != nullptr && *value != L'\0') return record.SetValue(name, value, expandable);
    return record.DeleteValue(name) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// A record that begins with its size: the DLL knows only its own. A refusal
// is traced and leaves the caller's last error alone, as the specified
// setters' checks do.
inline bool KnownSize(unsigned long size, unsigned long known, const wchar_t* label) {
    if (size == known) return true;
    GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Config.Size: %u UNKNOWN", label, static_cast<unsigned>(size));
    return false;
}

} // namespace VyrDumps
