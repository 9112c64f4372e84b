// A separate process for the tests that need one: the module trace reads its
// settings once per process, and a debugger or a console belongs to a process.
//
//   setter_child.exe ROOT ACTION   HKLM redirected to HKCU\ROOT, then ACTION
//   setter_child.exe console       own private settings, trace to the console,
//                                  then check the console's title and text
#include "VyrDumpConfigApi.h"

#include "base/win/Handles.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The record starts complete and an action spoils just the member it names, so a refusal can be
// put down to that member. Another action that begins with "memory" sets the complete record, and
// everything else goes to UserApps. The setter's Win32 code is returned unchanged.
unsigned long Run(const wchar_t* action) {
    VyrDumps::Memory::Config memory{};
    memory.DumpFile = L"D:\\memory.dmp";
    memory.MiniDumps.Dir = L"D:\\mini";
    if (std::wcscmp(action, L"memory-empty-file") == 0) memory.DumpFile = L"";
    if (std::wcscmp(action, L"memory-empty-dir") == 0) memory.MiniDumps.Dir = L"";
    if (std::wcscmp(action, L"memory-both-null") == 0) memory.DumpFile = memory.MiniDumps.Dir = nullptr;
    if (std::wcsncmp(action, L"memory", 6) == 0) return VyrDumps::Memory::Config::Set(memory);
    const VyrDumps::UserApps::Config userApps{L"D:\\dumps", 0, 1};
    return VyrDumps::UserApps::Config::Set(userApps);
}

bool Redirect(const std::wstring& root) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return false;
    return RegOverridePredefKey(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS;
}

// Writes through HKLM, so it must come after Redirect; before it, the value would land in the
// machine's own Trace key.
void SetDword(const wchar_t* name, DWORD value) {
    VyrWin::RegKey key;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\vyrcc0\\Trace", 0, nullptr, 0,
                    KEY_SET_VALUE, nullptr, key.Out(), nullptr);
    RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

int ConsoleCheck() {
    const std::wstring root = L"Software\\VyrDumpConfigApiTests\\console-" + std::to_wstring(GetCurrentProcessId());
    if (!Redirect(root)) return 2;
    SetDword(L"EnableMask", 8);
    SetDword(L"ParamsMask", 0x10);

    // Both masks must be stored before this first setter call, because the trace reads its
    // settings once in a process. The empty DumpFile makes the call fail, which gives the trace a
    // record to show.
    const unsigned long result = Run(L"memory-empty-file");

    wchar_t title[256] = {};
    GetConsoleTitleW(title, 256);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(out, &info);
    // Covers the whole buffer, not just the window: 120 columns by 300 rows make 36000 cells. Rows
    // follow each other without line breaks, so a record that wraps at the right edge is still
    // found as one string.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::string screen(cells, ' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterA(out, screen.data(), cells, COORD{0, 0}, &read);
    screen.resize(read);

    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, root.c_str());

    const bool titled = std::wcscmp(title, L"VyrDumpConfigApi") == 0;
    const bool shown = screen.find("E> [VyrDumps::Memory::Config::Set] Config.DumpFile: NULL or EMPTY") != std::string::npos;
    std::fprintf(stderr, "result %lu, title %s, record %s\n", result, titled ? "set" : "missing", shown ? "shown" : "missing");
    // 87 is ERROR_INVALID_PARAMETER. The line printed above tells which of the three checks
    // failed.
    return result == 87 && titled && shown ? 0 : 1;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 2 && std::wcscmp(argv[1], L"console") == 0) return ConsoleCheck();
    if (argc != 3 || !Redirect(argv[1])) return 3;
    // "ACTION-N" repeats the action N times.
    std::wstring action = argv[2];
    // "memory-empty-file-3" runs memory-empty-file three times; in plain "memory-empty-file" the
    // last part is no number, so the whole string stays the action. The size test keeps a trailing
    // dash, as in "memory-", from handing std::stoi an empty string, which throws.
    int times = 1;
    const size_t dash = action.find_last_of(L'-');
    if (dash != std::wstring::npos && action.find_first_not_of(L"0123456789", dash + 1) == std::wstring::npos &&
        dash + 1 < action.size()) {
        times = std::stoi(action.substr(dash + 1));
        action.resize(dash);
    }
    unsigned long result = 0;
    for (int i = 0; i < times; ++i) result = Run(action.c_str());
    return static_cast<int>(result);
}
