#pragma once

// The registry keys the benchmarks write and open, and the scoped key they
// are held by.
#include <windows.h>

namespace bench {

inline constexpr wchar_t kCrashControl[] = L"System\\CurrentControlSet\\Control\\CrashControl";
inline constexpr wchar_t kLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
inline constexpr wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";

// An open registry key, closed when it goes.
class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey() { Close(); }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    LSTATUS Create(HKEY parent, const wchar_t* path, REGSAM access, DWORD* disposition = nullptr) {
        Close();
        return RegCreateKeyExW(parent, path, 0, nullptr, 0, access, nullptr, &key_, disposition);
    }
    LSTATUS Open(HKEY parent, const wchar_t* path, REGSAM access) {
        Close();
        return RegOpenKeyExW(parent, path, 0, access, &key_);
    }
    void Close() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

} // namespace bench
