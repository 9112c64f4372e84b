#include "base/error/CVyrError.h"

#include "base/error/ErrorDescription.h"

#include <windows.h>

#include <cwchar>
#include <cstdlib>

namespace VyrBase {

// This order is also the order of lines in the dump: Code, Description, File, Function, Line.
bool CVyrError::KeyLess::operator()(const std::wstring& a, const std::wstring& b) const {
    return lstrcmpiW(a.c_str(), b.c_str()) < 0;
}

CVyrError::CVyrError(const ErrorCode& code, const wchar_t* file, int line, const wchar_t* function) {
    wchar_t text[64] = {};
    std::swprintf(text, 64, L"0x%08X", static_cast<unsigned>(code.Value));
    Properties.emplace(L"Code", text);
    if (file != nullptr) Properties.emplace(L"File", file);
    if (line != 0) {
        wchar_t digits[64] = {};
        _ultow(static_cast<unsigned long>(static_cast<uint32_t>(line)), digits, 10);
        Properties.emplace(L"Line", digits);
    }
    if (function != nullptr) Properties.emplace(L"Function", function);
    // For 0xFFFFFFFF the description is that of the last error, while Code keeps 0xFFFFFFFF.
    Properties.emplace(L"Description", GetErrorDescription(code.Value));
}

uint32_t CVyrError::GetCode() {
    const std::wstring& code = Properties[L"Code"];
    // Skips the "0x" and parses the rest as hex: "0x00000005" gives 5. Anything too short to hold
    // a digit gives 0.
    if (code.size() < 3) return 0;
    return static_cast<uint32_t>(std::wcstoul(code.c_str() + 2, nullptr, 16));
}

const wchar_t* CVyrError::GetDescription() { return Properties[L"Description"].c_str(); }

const wchar_t* CVyrError::GetDebugInfo() {
    auto found = Properties.find(L"DebugInfo");
    // Built once and then reused, since the three source properties do not change after
    // construction.
    if (found != Properties.end()) return found->second.c_str();
    std::wstring list;
    for (const wchar_t* key : {L"File", L"Line", L"Function"}) {
        auto item = Properties.find(key);
        if (item == Properties.end()) continue;
        list += item->first;
        // The NULs are part of the string: File "a.cpp" and Line "12" give File, a.cpp, Line, 12,
        // each NUL-ended, and the terminator of c_str() closes the list with a second NUL. Reading
        // it as a plain string yields only "File".
        list += L'\0';
        list += item->second;
        list += L'\0';
    }
    return Properties.emplace(L"DebugInfo", std::move(list)).first->second.c_str();
}

const wchar_t* CVyrError::GetDump() {
    // The old dump must go first, or the new one would contain it. The debug info appears in the
    // dump only if GetDebugInfo has run before.
    Properties.erase(L"Dump");
    std::wstring dump;
    for (const auto& [key, value] : Properties) {
        dump += key;
        dump += L": ";
        dump += value;  // whole, NULs of the debug info included
        dump += L"\r\n";
    }
    return Properties.emplace(L"Dump", std::move(dump)).first->second.c_str();
}

const wchar_t* CVyrError::GetText() { return GetDump(); }

void ThrowError(const ErrorCode& code, const wchar_t* file, int line, const wchar_t* function) {
    // Looking the description up goes through calls that set the last error;
    // the raise leaves the thread with the code its caller had.
    const DWORD lastError = GetLastError();
    CVyrError error(code, file, line, function);
    SetLastError(lastError);
    throw error;
}

} // namespace VyrBase
