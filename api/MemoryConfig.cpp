#include "VyrDumpConfigApi.h"

#include "common/registry/Key.h"
#include "base/trace/ModuleTrace.h"
#include "common/registry/Record.h"

namespace VyrDumps {
namespace Memory {
namespace {

const wchar_t kLabel[] = L"VyrDumps::Memory::Config::Set";
const wchar_t kKeyName[] = L"System\\CurrentControlSet\\Control\\CrashControl";

bool IsNullOrEmpty(const wchar_t* text) { return text == nullptr || *text == L'\0'; }

// The registry value is exactly 1 or 0, the form in which the five switches below are stored.
DWORD Flag(bool value) { return value ? 1u : 0u; }

bool WriteValues(Registry::Record& record, const Config& config) {
    if (!record.SetValue(L"CrashDumpEnabled", config.CrashDumpEnabled)) return false;
    if (!record.SetValue(L"DumpFile", config.DumpFile, true)) return false;
    if (!record.SetValue(L"MinidumpDir", config.MiniDumps.Dir, true)) return false;
    // A count of 5 is stored as 5, while 0 deletes the value. The result of the deletion is
    // dropped, so unlike SetOrRemove no failure to delete, whatever its cause, ends the call.
    if (config.MinidumpsCount == 0) {
        // Absent or not, the count is gone as far as the caller is concerned.
        static_cast<void>(record.DeleteValue(L"MinidumpsCount"));
    } else if (!record.SetValue(L"MinidumpsCount", config.MinidumpsCount)) {
        return false;
    }
    return record.SetValue(L"AlwaysKeepMemoryDump", Flag(config.AlwaysKeepMemoryDump)) &&
           record.SetValue(L"AutoReboot", Flag(config.AutoReboot)) &&
           record.SetValue(L"LogEvent", Flag(config.LogEvent)) &&
           record.SetValue(L"Overwrite", Flag(config.Overwrite)) &&
           record.SetValue(L"SendAlert", Flag(config.SendAlert));
}

} // namespace

unsigned long Config::Set(const Config& config) {
    // The two strings are checked in turn, so when both are empty only DumpFile is traced.
    if (IsNullOrEmpty(config.DumpFile)) {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Config.DumpFile: NULL or EMPTY", kLabel);
        return ERROR_INVALID_PARAMETER;
    }
    if (IsNullOrEmpty(config.MiniDumps.Dir)) {
        GetModuleTrace().TraceW(TraceLevel::Error, L"[%s] Config.MiniDumps.Dir: NULL or EMPTY", kLabel);
        return ERROR_INVALID_PARAMETER;
    }

    Registry::Key key(Registry::RootKey::LocalMachine);
    if (key.CreateSubKey(kKeyName, KEY_SET_VALUE) == 0) return GetLastError();

    Registry::Record record(key);
    // Taken before the key object closes the key on the way out.
    return WriteValues(record, config) ? ERROR_SUCCESS : GetLastError();
}

} // namespace Memory
} // namespace VyrDumps
