#pragma once

#include <windows.h>

#include <cstdint>

namespace VyrWin {

// One access-allowed entry of a DACL.
struct AccessEntry {
    const SID* Sid;
    uint32_t AccessMask;
    uint8_t AceFlags;
};

// A self-relative descriptor with the given group and owner (owner may be
// null) and one access-allowed ACE per entry, in order, with the entry's
// flags, protected from inheritance. On success *out is a process-heap block
// that the caller frees; on failure it is null.
uint32_t BuildSecurityDescriptor(uint32_t count, const AccessEntry* entries, const SID* owner, const SID* group,
                                 PSECURITY_DESCRIPTOR* out);

} // namespace VyrWin
