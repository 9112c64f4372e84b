#pragma once

#include <windows.h>

#include <string>

namespace dumpcfg {

// A file read whole up to a bound: only a path on a local drive or a share
// (opening \\.\pipe\NAME would connect to whoever serves it), no reparse
// point followed, the caller only identified to a server, and no byte read
// before the handle proved to be a file of its own on a disk (on a local
// drive also one link, no link on the way, a trusted owner).
struct BoundedRead {
    std::wstring refused;      // not empty: why the path or the file was refused; nothing was read
    unsigned long error = 0;   // nonzero: the file could not be opened or sized
    bool tooLarge = false;     // larger than the bound: bytes holds no more than bound + 1
    bool sizeKnown = false;    // tooLarge by the size the file reported (else it grew while read)
    ULONGLONG size = 0;        // the reported size
    std::string bytes;
};

// Reads no more than bound + 1 bytes even if the file grows meanwhile.
BoundedRead ReadBounded(const std::wstring& path, DWORD bound);

// Writes these bytes to a new file (CREATE_NEW), or with replace to an
// existing one; either after the checks of ReadBounded, and emptied only then.
struct FileWrite {
    std::wstring refused;      // not empty: why the path or the file was refused; nothing was written
    unsigned long error = 0;   // nonzero: the Win32 code; ERROR_FILE_EXISTS when it exists and replace is off
};
FileWrite WriteNewFile(const std::wstring& path, const std::string& bytes, bool replace);

} // namespace dumpcfg
