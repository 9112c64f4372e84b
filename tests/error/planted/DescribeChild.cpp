// Prints the description of each code on its command line, one per line in
// UTF-8: a program with the lookup linked in, to be copied into a folder of
// the test's choosing.
#include "base/error/ErrorDescription.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int i = 1; i < argc; ++i) {
        const std::wstring text = VyrBase::GetErrorDescription(static_cast<uint32_t>(std::wcstoul(argv[i], nullptr, 0)));
        std::string utf8(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
        utf8.back() = '\n';
        DWORD written = 0;
        WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
    return 0;
}
