/*
 * Registry paths shared by several operations, relative to the HKEY_LOCAL_MACHINE root they open.
 */
#pragma once

namespace VyrDumps {

inline constexpr wchar_t kCrashControlKey[] = L"System\\CurrentControlSet\\Control\\CrashControl";
inline constexpr wchar_t kLocalDumpsKey[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

} // namespace VyrDumps
