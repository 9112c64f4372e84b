#pragma once

// The registry keys the benchmarks write and open; an open key is held by
// VyrWin::RegKey (base/win/Handles.h).

namespace bench {

inline constexpr wchar_t kCrashControl[] = L"System\\CurrentControlSet\\Control\\CrashControl";
inline constexpr wchar_t kLocalDumps[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";
inline constexpr wchar_t kTraceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace";

} // namespace bench
