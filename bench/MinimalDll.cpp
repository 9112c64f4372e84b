// The smallest DLL the toolchain builds the way it builds ours: the yardstick
// of the load benchmark.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
