#include "util/File.h"

#include <vector>

namespace dumpcfg {

bool FileHandle::Close() {
    if (!Valid()) return true;
    const bool closed = CloseHandle(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
}

BoundedRead ReadBounded(const std::wstring& path, DWORD bound) {
    BoundedRead read;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) {
        read.error = GetLastError();
        return read;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        read.error = GetLastError();
        return read;
    }
    read.size = static_cast<ULONGLONG>(size.QuadPart);
    if (size.QuadPart > bound) {
        read.tooLarge = true;
        read.sizeKnown = true;
        return read;
    }
    std::vector<char> chunk(static_cast<size_t>(bound) + 1);
    DWORD got = 0;
    while (read.bytes.size() <= bound &&
           ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size() - read.bytes.size()), &got, nullptr) &&
           got > 0)
        read.bytes.append(chunk.data(), got);
    read.tooLarge = read.bytes.size() > bound;
    return read;
}

unsigned long WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return GetLastError();
    DWORD written = 0;
    unsigned long code = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size())
        code = GetLastError();
    if (!file.Close() && code == 0) code = GetLastError();
    return code;
}

} // namespace dumpcfg
