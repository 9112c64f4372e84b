#include "VyrDumpConfigApi.h"

#include "api/AppName.h"
#include "common/registry/Key.h"
#include "api/KeyNames.h"
#include "api/Values.h"

namespace VyrDumps {
namespace UserApps {
namespace {

const wchar_t kSetLabel[] = L"VyrDumps::UserApps::AppConfig::Set";
const wchar_t kRemoveLabel[] = L"VyrDumps::UserApps::AppConfig::Remove";

bool WriteValues(Registry::Record& record, const AppConfig& config) {
    if (config.DumpFolder != nullptr && !record.SetValue(L"DumpFolder", config.DumpFolder, true)) return false;
    // DumpType is written even as 0, which selects a custom dump, while 0 removes the other two.
    // The chain stops at the first failure, and values written before it stay.
    return SetOrRemove(record, L"DumpCount", config.DumpCount) && record.SetValue(L"DumpType", config.DumpType) &&
           SetOrRemove(record, L"CustomDumpFlags", config.CustomDumpFlags);
}

} // namespace

unsigned long AppConfig::Set(const AppConfig& config) {
    if (!KnownSize(config.Size, sizeof(AppConfig), kSetLabel)) return ERROR_INVALID_PARAMETER;
    wchar_t keyName[kAppKeyUnits];
    if (!AppKeyName(config.ExeName, kSetLabel, L"Config.ExeName", keyName)) return ERROR_INVALID_PARAMETER;

    Registry::Key key(Registry::RootKey::LocalMachine);
    if (key.CreateSubKey(keyName, KEY_SET_VALUE | KEY_WOW64_64KEY, Registry::Key::Link::Refuse) == 0) return GetLastError();
    Registry::Record record(key);
    return WriteValues(record, config) ? ERROR_SUCCESS : GetLastError();
}

unsigned long AppConfig::Remove(const wchar_t* exeName) {
    wchar_t keyName[kAppKeyUnits];
    // Only the check matters here: the deletion takes the bare exeName relative to LocalDumps,
    // where a backslash would reach a deeper key.
    if (!AppKeyName(exeName, kRemoveLabel, L"ExeName", keyName)) return ERROR_INVALID_PARAMETER;

    // Without LocalDumps there is no application's subkey either: 2.
    Registry::Key key(Registry::RootKey::LocalMachine);
    if (key.OpenSubKey(kLocalDumpsKey, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE |
                                           KEY_WOW64_64KEY) == 0)
        return GetLastError();
    return key.DeleteSubKeyTree(exeName) ? ERROR_SUCCESS : GetLastError();
}

} // namespace UserApps
} // namespace VyrDumps
