#include "base/trace/TraceConsole.h"

namespace VyrBase {

void TraceConsole::Open(const wchar_t* title) {
    if (!Usable()) {
        // Fails when the process already has a console; that one is used then.
        Allocated = AllocConsole() ? 1 : 0;
        Handle = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    if (Usable()) SetConsoleTitleW(title);
}

void TraceConsole::Close() {
    if (Allocated != 0) FreeConsole();
    Allocated = 0;
    Handle = nullptr;
}

} // namespace VyrBase
