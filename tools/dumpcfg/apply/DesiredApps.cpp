#include "tools/dumpcfg/apply/DesiredApps.h"

#include "tools/dumpcfg/apply/DesiredKey.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/Text.h"

#include <set>

namespace dumpcfg::desired {

std::vector<std::pair<std::wstring, DesiredKey>> Apps(const Json& value, bool force) {
    if (!value.is_object()) throw Invalid{"apps: expected an object of application names"};
    std::vector<std::pair<std::wstring, DesiredKey>> apps;
    std::set<std::wstring, NameOrder> names;
    for (const auto& item : value.items()) {
        const std::string path = "apps." + item.key();
        const std::wstring name = FromUtf8(item.key());
        Check(CheckExeName(name, force), path);
        if (!names.insert(name).second) throw Invalid{path + ": given twice (application names are case-insensitive)"};
        DesiredKey key = Section(AppKey(), item.value(), path, force);
        // null removes the subkey through the DLL, with every value in it.
        if (!key.removeKey) key.createKey = true;
        apps.emplace_back(name, std::move(key));
    }
    return apps;
}

} // namespace dumpcfg::desired
