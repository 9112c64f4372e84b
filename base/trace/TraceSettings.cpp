#include "base/trace/TraceSettings.h"

#include "base/trace/LogPath.h"

#include "base/win/Handles.h"

#include <windows.h>

#include <cwchar>

namespace {

constexpr DWORD kStringUnits = 520;

// For reading values; the key stays empty when it cannot be opened.
bool OpenKey(HKEY parent, const wchar_t* name, VyrWin::RegKey& key) {
    if (RegOpenKeyExW(parent, name, 0, KEY_QUERY_VALUE, key.Out()) == ERROR_SUCCESS) return true;
    key.Release();
    return false;
}

bool ReadNumber(HKEY key, const wchar_t* name, uint32_t& value) {
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    value = data;
    return true;
}

// The text up to its first NUL or the end of the data; never past the
// bytes the registry returned, terminated or not.
bool ReadString(HKEY key, const wchar_t* name, std::wstring& value) {
    wchar_t buffer[kStringUnits];
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    const size_t units = size / sizeof(wchar_t);
    size_t length = 0;
    while (length < units && buffer[length] != L'\0') ++length;
    value.assign(buffer, length);
    return true;
}

// The rule holds for the path a folder becomes with its backslash: "C:"
// gives "C:\name", a local drive path.
bool IsLocalFolder(const wchar_t* folder, size_t length) {
    std::wstring path(folder, length);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return VyrBase::IsLocalDrivePath(path.c_str());
}

// The values as read, before they replace the settings in force.
struct ReadValues {
    uint32_t enable = 0;
    uint32_t params = 0;
    uint32_t common = 0;
    uint32_t context = static_cast<uint32_t>(-1);
    std::wstring commonFileName;
};

// The machine's values under the trace key, for every module.
void ReadMachineValues(HKEY traceKey, ReadValues& values) {
    ReadNumber(traceKey, L"EnableMask", values.enable);
    ReadNumber(traceKey, L"ParamsMask", values.params);
    ReadNumber(traceKey, L"CommonFileFlag", values.common);
}

// The module's own subkey, where present, over the machine's values.
void ReadModuleValues(HKEY traceKey, const std::wstring& moduleName, ReadValues& values) {
    VyrWin::RegKey moduleKey;
    if (!OpenKey(traceKey, moduleName.c_str(), moduleKey)) return;
    ReadNumber(moduleKey.Get(), L"EnableMask", values.enable);
    ReadNumber(moduleKey.Get(), L"ParamsMask", values.params);
    ReadNumber(moduleKey.Get(), L"CommonFileFlag", values.common);
    ReadNumber(moduleKey.Get(), L"ContextMask", values.context);
    if (values.common != 0) ReadString(moduleKey.Get(), L"CommonFileName", values.commonFileName);
}

// The machine's forced values, over the module's.
void ReadForcedValues(HKEY traceKey, ReadValues& values) {
    ReadNumber(traceKey, L"ForceEnableMask", values.enable);
    ReadNumber(traceKey, L"ForceParamsMask", values.params);
    ReadNumber(traceKey, L"ForceCommonFileFlag", values.common);
    uint32_t disableContext = 0;
    if (ReadNumber(traceKey, L"DisableContextFlag", disableContext) && disableContext != 0)
        values.context = static_cast<uint32_t>(-1);
}

// The log file: the shared file named when common, else VyrTrace.log when
// common or the module's own, in TracePath or the default folder. A shared
// file that is not below a local drive's root counts as not set.
void ChooseFilePath(HKEY traceKey, const std::wstring& moduleName, const ReadValues& values, std::wstring& filePath) {
    if (values.common != 0 && !values.commonFileName.empty() &&
        VyrBase::IsLocalDrivePath(values.commonFileName.c_str())) {
        filePath = values.commonFileName;
        return;
    }
    const std::wstring fileName = ApplyLogExtension(values.common != 0 ? std::wstring(L"VyrTrace") : moduleName);
    std::wstring folder;
    if (!ReadString(traceKey, L"TracePath", folder) || !IsLocalFolder(folder.c_str(), folder.size()))
        folder = GetDefaultTracePath();
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    filePath = folder + fileName;
}

} // namespace

std::wstring ApplyLogExtension(std::wstring fileName) {
    const size_t n = fileName.size();
    const size_t dot = fileName.rfind(L'.');
    if (n > 0 && dot == n - 1) {
        fileName += L"log";
    } else if (dot == std::wstring::npos || n < 4 || dot != n - 4) {
        fileName += L".log";
    }
    return fileName;
}

// Only a folder below a local drive's root is used (LogPath.h): any other is
// passed over as if it were not set.
std::wstring GetDefaultTracePath() {
    wchar_t buffer[kStringUnits];
    for (const wchar_t* name : {L"Temp", L"Tmp", L"windir"}) {
        const DWORD length = GetEnvironmentVariableW(name, buffer, kStringUnits);
        // A longer value does not fit and reports only its size: try the next.
        if (length != 0 && length < kStringUnits && IsLocalFolder(buffer, length)) return std::wstring(buffer, length);
    }
    // The system's own Temp folder, from the system rather than the environment.
    const UINT length = GetSystemWindowsDirectoryW(buffer, kStringUnits - 5);
    if (length != 0 && length < kStringUnits - 5 && VyrBase::IsLocalDrivePath(buffer)) {
        std::wstring folder(buffer, length);
        if (folder.back() != L'\\') folder += L'\\';
        return folder + L"Temp";
    }
    return L"C:\\";
}

bool TraceSettings::Read() {
    VyrWin::RegKey traceKey;
    if (!OpenKey(HKEY_LOCAL_MACHINE, kTraceKey, traceKey)) return false;

    ReadValues values;
    ReadMachineValues(traceKey.Get(), values);
    ReadModuleValues(traceKey.Get(), ModuleName, values);
    ReadForcedValues(traceKey.Get(), values);
    ChooseFilePath(traceKey.Get(), ModuleName, values, FilePath);

    EnableMask.exchange(values.enable);
    ParamsMask.exchange(values.params);
    CommonFileFlag.exchange(values.common);
    ContextMask.exchange(static_cast<int32_t>(values.context));
    return true;
}
