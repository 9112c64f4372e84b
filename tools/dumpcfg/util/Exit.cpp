#include "util/Exit.h"

#include "util/Text.h"

namespace dumpcfg {

int Win32Exit(unsigned long code) {
    if (code == 0) return kExitSuccess;
    if (code > 0xFFFF) return kExitInternal;
    return kExitWin32Base + static_cast<int>(code);
}

Failure Win32Failure(const std::wstring& what, unsigned long code) {
    return {Win32Exit(code), what + L": " + DescribeError(code)};
}

const wchar_t* ExitCodeHelp() {
    return L"Exit status:\n"
           L"  0          success; apply --check: the machine matches; diagnose: nothing above info\n"
           L"  1          apply --check: the machine differs from the file\n"
           L"  2          usage error\n"
           L"  3          apply: the file is not a valid desired state\n"
           L"  4          diagnose: the highest finding is a warning\n"
           L"  5          diagnose: the highest finding is an error\n"
           L"  6          test: a dump appeared, but not of the configured kind\n"
           L"  7          test: no dump appeared within the timeout\n"
           L"  8          test: the canary did not crash as planned\n"
           L"  9          internal error of the tool\n"
           L"  10         test --in-place: refused, the folder holds DumpCount dumps already\n"
           L"  11         user-apps --stop: applications' subkeys are left, so LocalDumps stays and every application\n"
           L"             is still dumped (--stop --all removes them too)\n"
           L"  1000 + N   Win32 error N (1005: access denied, 1008: out of memory)\n";
}

} // namespace dumpcfg
