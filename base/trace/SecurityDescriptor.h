#pragma once

#include <windows.h>

#include <cstdint>

namespace VyrBase {

struct DirectoryAccessEntry {
    const SID* Sid;
    uint32_t AccessMask;
    uint8_t AceFlags;
};

// The DACL of every log directory the trace creates.
constexpr uint32_t kLogDirectoryAccessCount = 8;
extern const DirectoryAccessEntry kLogDirectoryAccess[kLogDirectoryAccessCount];
extern const SID* const kBuiltinAdministrators;

// A self-relative descriptor with the given group and owner (owner may be
// null) and one access-allowed ACE per entry, in order, with the entry's
// flags, protected from inheritance. On success *out is a process-heap block
// that the caller frees; on failure it is null.
uint32_t BuildSecurityDescriptor(uint32_t count, const DirectoryAccessEntry* entries, const SID* owner,
                                 const SID* group, PSECURITY_DESCRIPTOR* out);

} // namespace VyrBase
