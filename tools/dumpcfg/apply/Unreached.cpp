#include "tools/dumpcfg/apply/Unreached.h"

#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>

namespace dumpcfg {
namespace {

std::wstring Names(const std::vector<std::wstring>& names) {
    std::wstring text;
    for (const std::wstring& name : names) text += (text.empty() ? L"" : L", ") + (name.empty() ? L"(default)" : Shown(name));
    return text;
}

std::wstring Sentence(const Unreached& key) {
    std::wstring held;
    if (!key.subkeys.empty())
        held += (key.localDumps ? L"applications' subkeys (" : L"keys (") + Names(key.subkeys) + L")";
    if (!key.values.empty())
        held += (held.empty() ? L"" : L" and ") + std::wstring(L"values the tool does not manage (") + Names(key.values) + L")";
    std::wstring text = key.key + L" stays: it holds " + held + L", which the run leaves";
    if (key.localDumps)
        text += L". While it exists, Windows Error Reporting keeps local dumps of EVERY application that crashes, "
                L"with its defaults where values are absent";
    return text + L". To remove it: " + key.reach;
}

} // namespace

std::vector<Unreached> UnreachedKeys(const std::vector<KeyPlan>& plans, bool fromFile) {
    std::vector<Unreached> keys;
    for (const KeyPlan& plan : plans) {
        if (!plan.Stays()) continue;
        Unreached key;
        key.key = plan.Shown();
        key.subkeys = plan.SubkeysLeft();
        key.values = plan.OtherValuesLeft();
        key.localDumps = plan.def->writer == Writer::UserApps || plan.def->writer == Writer::Stop;
        if (key.localDumps && !key.subkeys.empty())
            key.reach = std::wstring(fromFile ? L"give each application as null in apps, or \"exactApps\": true, or run "
                                              : L"") +
                        L"dumpcfg user-apps --stop --all (removes the applications' subkeys too, and rolls back if "
                        L"one cannot be removed)";
        else if (key.localDumps)
            key.reach = L"dumpcfg user-apps --stop (removes the key with every value in it)";
        else
            key.reach = L"remove what holds it first (for what Windows keeps there, not advised), or give the "
                        L"section's values instead of null";
        keys.push_back(std::move(key));
    }
    return keys;
}

Failure UnreachedFailure(const std::vector<Unreached>& keys) {
    Failure failure;
    for (const Unreached& key : keys) {
        failure.message += (failure.message.empty() ? L"" : L"; ") + Sentence(key);
        if (key.localDumps) failure.exitCode = kExitStillDumping;
        else if (failure.exitCode == kExitSuccess) failure.exitCode = kExitNotReached;
    }
    return failure;
}

} // namespace dumpcfg
