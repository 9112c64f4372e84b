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

// A file read whole up to a bound.
struct BoundedRead {
    unsigned long error = 0;   // nonzero: the file could not be opened or sized
    bool tooLarge = false;     // larger than the bound: bytes holds no more than bound + 1
    bool sizeKnown = false;    // tooLarge by the size the file reported (else it grew while read)
    ULONGLONG size = 0;        // the reported size
    std::string bytes;
};

// Reads no more than bound + 1 bytes even if the file grows meanwhile.
BoundedRead ReadBounded(const std::wstring& path, DWORD bound);

// Creates or replaces the file with these bytes; 0 or the Win32 code.
unsigned long WriteWholeFile(const std::wstring& path, const std::string& bytes);

} // namespace dumpcfg
