#include "common/registry/RootKey.h"

#include <map>

namespace Registry {
namespace {

// Filled by static initialisation, read-only afterwards.
const std::map<RootKey, HKEY> g_rootKeys{
    {RootKey::LocalMachine, HKEY_LOCAL_MACHINE},
    {RootKey::CurrentUser, HKEY_CURRENT_USER},
    {RootKey::ClassesRoot, HKEY_CLASSES_ROOT},
};

} // namespace

HKEY GetRootKey(RootKey id) { return g_rootKeys.at(id); }

} // namespace Registry
