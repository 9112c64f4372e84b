// A canary whose fault is handled after all: it names its process and thread
// as the real one does, then exits with the code the real one keeps for that.
#include "tools/dumpcfg/canary/CanaryReport.h"

#include <windows.h>

int main() {
    const std::string line = dumpcfg::FormatCanaryReport({GetCurrentProcessId(), GetCurrentThreadId()});
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 3;
}
