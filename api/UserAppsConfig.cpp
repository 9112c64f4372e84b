#include "VyrDumpConfigApi.h"

#include "common/registry/Key.h"
#include "common/registry/Record.h"

namespace VyrDumps {
namespace UserApps {
namespace {

const wchar_t kKeyName[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

bool WriteValues(Registry::Record& record, const Config& config) {
    // A null folder leaves the stored one alone.
    if (config.DumpFolder != nullptr && !record.SetValue(L"DumpFolder", config.DumpFolder, true)) return false;
    // 0 deletes the stored count, and a failed deletion does not fail the call.
    if (config.DumpCount == 0) {
        static_cast<void>(record.DeleteValue(L"DumpCount"));
    } else if (!record.SetValue(L"DumpCount", config.DumpCount)) {
        return false;
    }
    return record.SetValue(L"DumpType", config.DumpType);
}

} // namespace

unsigned long Config::Set(const Config& config) {
    Registry::Key key(Registry::RootKey::LocalMachine);
    // The 64-bit view is named explicitly, as in AppConfig and Dumps::Stop, so that all of them
    // work on the same key.
    if (key.CreateSubKey(kKeyName, KEY_SET_VALUE | KEY_WOW64_64KEY) == 0) return GetLastError();

    Registry::Record record(key);
    return WriteValues(record, config) ? ERROR_SUCCESS : GetLastError();
}

} // namespace UserApps
} // namespace VyrDumps
