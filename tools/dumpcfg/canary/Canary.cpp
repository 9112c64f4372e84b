// dumpcfg-canary: started by `dumpcfg test`, it says which of its threads is
// about to fault and then lets that thread take one unhandled access
// violation, so that the crash reaches the system's crash handling as any
// application's would. It has no options and handles nothing.
#include "base/win/Handles.h"
#include "tools/dumpcfg/canary/CanaryReport.h"

#include <windows.h>

namespace {

DWORD WINAPI Crash(void*) {
    const std::string line =
        dumpcfg::FormatCanaryReport({GetCurrentProcessId(), GetCurrentThreadId()});
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    // A write to address 0 that the compiler cannot see through: a real
    // fault, neither a trap instruction nor a raised exception.
    volatile ULONG_PTR address = 0;
    // cppcheck-suppress nullPointer
    *reinterpret_cast<volatile int*>(address) = 0x0DEADC0D;
    return 0;
}

} // namespace

int main() {
    const VyrWin::KernelHandle thread(CreateThread(nullptr, 0, Crash, nullptr, 0, nullptr));
    if (!thread.Valid()) return 2;
    WaitForSingleObject(thread.Get(), INFINITE);
    // Only reached when the fault was handled after all: the caller sees
    // that the canary did not crash as planned.
    return 3;
}
