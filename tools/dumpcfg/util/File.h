#pragma once

#include <windows.h>

#include <string>

namespace dumpcfg {

// A file handle that closes itself; Close says whether the close succeeded,
// which decides whether a write reached the file.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // True when there was nothing to close or CloseHandle succeeded.
    bool Close();

private:
    HANDLE handle_;
};

// Why the path names no file on a disk or a share, found before anything is
// opened (opening \\.\pipe\NAME connects to whoever serves it); empty when it does.
std::wstring RefusedPath(const std::wstring& path);

// A file read whole up to a bound, through the opens the DLL uses for its
// log file: no reparse point followed, the caller only identified to a
// server, and no byte read before the handle proved to be a file of its
// own on a disk (one link, not a link, the name asked for).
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
// existing one after the checks of ReadBounded, emptied only then.
struct FileWrite {
    std::wstring refused;      // not empty: why the path or the file was refused; nothing was written
    unsigned long error = 0;   // nonzero: the Win32 code; ERROR_FILE_EXISTS when it exists and replace is off
};
FileWrite WriteNewFile(const std::wstring& path, const std::string& bytes, bool replace);

} // namespace dumpcfg
