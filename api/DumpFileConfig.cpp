#include "VyrDumpConfigApi.h"

#include "common/registry/Key.h"
#include "api/KeyNames.h"
#include "api/Values.h"

namespace VyrDumps {
namespace Memory {

unsigned long DumpFileConfig::Set(const DumpFileConfig& config) {
    if (!KnownSize(config.Size, sizeof(DumpFileConfig), L"VyrDumps::Memory::DumpFileConfig::Set"))
        return ERROR_INVALID_PARAMETER;

    Registry::Key key(Registry::RootKey::LocalMachine);
    if (key.CreateSubKey(kCrashControlKey, KEY_SET_VALUE, Registry::Key::Link::Refuse) == 0) return GetLastError();
    Registry::Record record(key);
    // Windows reads the dedicated dump file's path as REG_SZ.
    const bool written = SetOrRemove(record, L"DedicatedDumpFile", config.DedicatedDumpFile, false) &&
                         SetOrRemove(record, L"DumpFileSize", config.DumpFileSize) &&
                         SetOrRemove(record, L"IgnorePagefileSize", config.IgnorePagefileSize) &&
                         SetOrRemove(record, L"FilterPages", config.FilterPages);
    return written ? ERROR_SUCCESS : GetLastError();
}

} // namespace Memory
} // namespace VyrDumps
