#pragma once

#include "base/win/SecurityDescriptor.h"

#include <cstdint>

namespace VyrBase {

using DirectoryAccessEntry = VyrWin::AccessEntry;
// The log directories' descriptor is built by the shared builder.
using VyrWin::BuildSecurityDescriptor;

// The DACL of every log directory the trace creates.
constexpr uint32_t kLogDirectoryAccessCount = 8;
extern const DirectoryAccessEntry kLogDirectoryAccess[kLogDirectoryAccessCount];
extern const SID* const kBuiltinAdministrators;

} // namespace VyrBase
