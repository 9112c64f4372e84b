#include "base/trace/SecurityDescriptor.h"

#include "base/win/WellKnownSid.h"

namespace VyrBase {
namespace {

using VyrWin::AsSid;

constexpr uint8_t kFilesAndFolders = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr uint8_t kThisFolderOnly = 0;
constexpr uint8_t kFilesOnly = OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE;
constexpr uint8_t kEverythingBelow = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE;

// Every module of the product, of any user, sandboxed or not, finds the
// folder, reads it and adds its own log file; no subfolders (material for
// junctions), no deleting, no change of permissions or owner.
constexpr uint32_t kFolderForEveryone = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_READ_EA | FILE_TRAVERSE |
                                        FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
// What the per-record open asks for, and reading: nobody but the owner and
// the administrators rewrites or truncates another process's records.
constexpr uint32_t kFileForEveryone = FILE_GENERIC_READ | FILE_APPEND_DATA;

} // namespace

const DirectoryAccessEntry kLogDirectoryAccess[kLogDirectoryAccessCount] = {
    {AsSid(VyrWin::kLocalSystem), GENERIC_ALL, kFilesAndFolders},
    {AsSid(VyrWin::kAdministrators), GENERIC_ALL, kFilesAndFolders},
    {AsSid(VyrWin::kCreatorOwner), GENERIC_ALL, kEverythingBelow},
    // Whoever created the folder owns it, and an owner may change the DACL
    // unless an entry says what the owner may do: what everyone may.
    {AsSid(VyrWin::kOwnerRights), kFolderForEveryone, kThisFolderOnly},
    {AsSid(VyrWin::kEveryone), kFolderForEveryone, kThisFolderOnly},
    {AsSid(VyrWin::kEveryone), kFileForEveryone, kFilesOnly},
    {AsSid(VyrWin::kAllApplicationPackages), kFolderForEveryone, kThisFolderOnly},
    {AsSid(VyrWin::kAllApplicationPackages), kFileForEveryone, kFilesOnly},
};

const SID* const kBuiltinAdministrators = AsSid(VyrWin::kAdministrators);

} // namespace VyrBase
