#include "tools/dumpcfg/apply/StatePlans.h"

#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <memory>
#include <set>

namespace dumpcfg {
namespace {

// Each application's subkey the list leaves out, as null: removed with every
// value in it, after the listed ones.
void AddUnlisted(const KeySnapshot& localDumps, std::vector<std::pair<std::wstring, DesiredKey>>& apps) {
    std::set<std::wstring, NameOrder> listed;
    for (const auto& app : apps) listed.insert(app.first);
    for (const std::wstring& name : localDumps.subkeys) {
        if (!listed.insert(name).second) continue;
        DesiredKey remove;
        remove.removeKey = true;
        for (const Field& field : AppKey().fields) remove.values[field.name].kind = Desired::Kind::Absent;
        apps.emplace_back(name, std::move(remove));
    }
}

} // namespace

Failure PlanState(const DesiredState& desired, std::vector<KeyPlan>& plans) {
    if (desired.memory) {
        KeyPlan plan;
        if (Failure failure = PlanKey(MemoryKey(), TakeSnapshot(HKEY_LOCAL_MACHINE, kCrashControlKey), *desired.memory, plan))
            return failure;
        plans.push_back(std::move(plan));
    }
    if (desired.userApps || !desired.apps.empty() || desired.exactApps) {
        const auto shared = std::make_shared<const KeySnapshot>(TakeSnapshot(HKEY_LOCAL_MACHINE, kLocalDumpsKey));
        const KeySnapshot& localDumps = *shared;
        std::vector<std::pair<std::wstring, DesiredKey>> apps = desired.apps;
        if (desired.exactApps) AddUnlisted(localDumps, apps);
        std::vector<std::wstring> going;
        for (const auto& [name, asked] : apps) {
            KeyPlan plan;
            if (Failure failure = PlanApp(shared, name, asked, plan)) return failure;
            if (asked.removeKey) going.push_back(name);
            plans.push_back(std::move(plan));
        }
        if (desired.userApps) {
            KeyPlan plan;
            plan.subkeysGoing = going;
            if (Failure failure = PlanKey(UserAppsKey(), localDumps, *desired.userApps, plan)) return failure;
            plans.push_back(std::move(plan));
        }
    }
    return {};
}

} // namespace dumpcfg
