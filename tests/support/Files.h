#pragma once

#include "base/win/Handles.h"

#include <windows.h>

#include <string>

namespace vyrtest {

// The whole file; empty when it cannot be opened. Shares writing, as the trace does.
inline std::string ReadBytes(const std::wstring& path) {
    const VyrWin::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    if (!file.Valid()) return {};
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    return bytes;
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
    const VyrWin::FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.Valid()) return;
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace vyrtest
