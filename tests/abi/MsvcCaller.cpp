// Compiled for the MSVC ABI: a caller that includes the header and calls
// both operations. Its object file must import exactly the DLL's decorated names.
#include "VyrDumpConfigApi.h"

unsigned long CallBoth() {
    VyrDumps::Memory::Config memory{};
    VyrDumps::UserApps::Config userApps{};
    return VyrDumps::Memory::Config::Set(memory) | VyrDumps::UserApps::Config::Set(userApps);
}
