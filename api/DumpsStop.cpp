#include "VyrDumpConfigApi.h"

#include "common/registry/Key.h"
#include "api/KeyNames.h"
#include "api/Values.h"

#include <algorithm>
#include <iterator>

namespace VyrDumps {
namespace UserApps {

unsigned long Dumps::Stop() {
    Registry::Key key(Registry::RootKey::LocalMachine);
    if (key.OpenSubKey(kLocalDumpsKey, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, Registry::Key::Link::Refuse) == 0)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : GetLastError();

    Registry::Record record(key);
    const wchar_t* const names[] = {L"DumpFolder", L"DumpCount", L"DumpType", L"CustomDumpFlags"};
    if (!std::all_of(std::begin(names), std::end(names),
                     [&](const wchar_t* name) { return SetOrRemove(record, name, DWORD{0}); }))
        return GetLastError();

    // While an application's subkey stands, the key turns dumps on for that
    // application and stays.
    bool hasSubKeys = true;
    if (!key.HasSubKeys(hasSubKeys)) return GetLastError();
    if (hasSubKeys) return ERROR_SUCCESS;
    if (key.Close() == 0) return GetLastError();
    if (!key.DeleteKey(kLocalDumpsKey, KEY_WOW64_64KEY) && GetLastError() != ERROR_FILE_NOT_FOUND) return GetLastError();
    return ERROR_SUCCESS;
}

} // namespace UserApps
} // namespace VyrDumps
