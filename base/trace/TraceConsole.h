#pragma once

#include <windows.h>

#include <cstdint>

namespace VyrBase {

// The console the records go to: the process's own, or one this engine
// allocated (and alone frees).
struct TraceConsole {
    HANDLE Handle = nullptr;
    int32_t Allocated = 0;

    TraceConsole() = default;
    ~TraceConsole() { Close(); }
    TraceConsole(const TraceConsole&) = delete;
    TraceConsole& operator=(const TraceConsole&) = delete;

    void Open(const wchar_t* title);
    void Close();
    bool Usable() const noexcept { return Handle != nullptr && Handle != INVALID_HANDLE_VALUE; }
};

} // namespace VyrBase
