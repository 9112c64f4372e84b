/*
 * Each write or delete goes straight to the registry API on a handle copied from the Key at
 * construction. Success returns at once; most failures go through Fail, which traces the status
 * and leaves it as the thread's last error. Two outcomes bypass Fail: a null string, refused
 * before any registry call, and a missing value on deletion.
 */
#include "common/registry/Record.h"

#include "base/trace/ModuleTrace.h"
#include "common/registry/RecordGuard.h"

#include <cwchar>

namespace Registry {
namespace {

// The last error is set after the trace, since tracing may make calls that change it. The constant
// false lets a caller return the result directly.
bool Fail(const wchar_t* label, const wchar_t* call, LSTATUS status) {
    const DWORD code = static_cast<DWORD>(status);
    GetModuleTrace().TraceW(TraceLevel::Error, call, label, static_cast<unsigned>(code));
    SetLastError(code);
    return false;
}

} // namespace

Record::Record(const Key& key) : handle(key.Handle()) {
    if (handle == nullptr) RefuseRecordWithoutKey();
}

bool Record::SetValue(const wchar_t* valueName, DWORD value) {
    const LSTATUS status =
        RegSetValueExW(handle, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    if (status != ERROR_SUCCESS) return Fail(L"Registry::Record::SetValue", L"[%s] RegSetValueEx(), 0x%08X", status);
    return true;
}

bool Record::SetValue(const wchar_t* valueName, const wchar_t* value, bool expandable) {
    if (value == nullptr) {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Pointer %s: NULL", L"Registry::Record::SetValue_String",
                                L"String");
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Bytes, not characters, with the terminator counted: L"ab" gives (2 + 1) * 2 = 6.
    const DWORD bytes = static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t));
    const LSTATUS status = RegSetValueExW(handle, valueName, 0, expandable ? REG_EXPAND_SZ : REG_SZ,
                                          reinterpret_cast<const BYTE*>(value), bytes);
    if (status != ERROR_SUCCESS) return Fail(L"Registry::Record::SetValue", L"[%s] RegSetValueEx(), 0x%08X", status);
    return true;
}

bool Record::DeleteValue(const wchar_t* valueName) {
    const LSTATUS status = RegDeleteValueW(handle, valueName);
    if (status == ERROR_SUCCESS) return true;
    if (status == ERROR_FILE_NOT_FOUND) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return Fail(L"Registry::Record::DeleteValue", L"[%s] RegDeleteValue(), 0x%08X", status);
}

} // namespace Registry
