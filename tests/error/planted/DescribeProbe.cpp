// The lookup linked into a DLL of its own, to be copied into a folder of the
// test's choosing: the module beside the DLL comes before the program's.
#include "base/error/ErrorDescription.h"

#include <cwchar>

extern "C" __declspec(dllexport) size_t DescribeCode(uint32_t code, wchar_t* text, size_t capacity) {
    const std::wstring description = VyrBase::GetErrorDescription(code);
    if (capacity == 0) return description.size();
    const size_t copied = description.size() < capacity ? description.size() : capacity - 1;
    std::wmemcpy(text, description.c_str(), copied);
    text[copied] = L'\0';
    return description.size();
}
