#pragma once

#include "tools/dumpcfg/apply/Desired.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Exit.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dumpcfg {

struct ValueStep {
    const Field* field = nullptr;
    std::optional<RawValue> before, after;
    bool named = false;    // asked for by the command line or the file
    bool direct = false;   // written by the tool, not the DLL
    bool Changes() const { return before != after; }
};

// A value outside the fields, in the key or in a key below it, or a key
// below it that comes or goes.
struct OtherStep {
    std::wstring subkey;   // below the plan's key, "a\\b"; empty: the key itself
    std::wstring name;     // the value's; empty with keyStep: none
    bool keyStep = false;  // the key at subkey: existed (before) and will (after)
    std::optional<RawValue> before, after;
    bool existed = false, exists = false;
    bool Changes() const { return keyStep ? existed != exists : before != after; }
};

// The keys below that differ between two trees, one step each a key that
// comes or goes and each value that changes, parents first.
std::vector<OtherStep> TreeSteps(const std::vector<KeyTree>& before, const std::vector<KeyTree>& after);

// One key's plan, made from one snapshot of it.
struct KeyPlan {
    const KeyDef* def = nullptr;
    KeySnapshot before;
    std::vector<ValueStep> values;
    std::vector<OtherStep> others;   // the key's values outside its fields
    // An application's subkey: the keys below it as the run leaves them
    // (before.trees holds them as they stand).
    std::vector<KeyTree> treesAfter;
    bool TreesChange() const { return before.treesRead && !SameTrees(before.trees, treesAfter); }
    bool OthersChange() const;
    // What the DLL's record is given for each field, when the DLL is called.
    std::map<std::wstring, std::optional<RawValue>> record;
    bool removeKey = false;
    bool createKey = false;
    std::set<int> calls;   // the DLL's records (Field::record) this plan writes
    bool CallsDll() const { return !calls.empty(); }
    bool Calls(const Field& field) const { return calls.count(field.record) != 0; }

    std::wstring app;          // Writer::App: the application's name
    bool parentExisted = true; // Writer::App: LocalDumps existed before the run
    // Writer::App: the snapshot of LocalDumps the plan was made with, one for
    // every application's plan of a run.
    std::shared_ptr<const KeySnapshot> parent;
    std::vector<std::wstring> subkeysGoing;   // subkeys the same run removes
    // A removal the run cannot make (the subkey holds keys of its own): the
    // failure a write reports before anything is written; a check, drift.
    Failure blocked;
    DesiredKey desired;   // what was asked: a key that changed since its snapshot is planned again from it

    // Subkeys stand that the same run does not remove.
    bool SubkeysStay() const;
    // The key holds values or subkeys the tool does not manage.
    bool HoldsOthers() const;
    // Something the command line or the file names differs from the machine,
    // and the run writes it.
    bool Drift() const;
    // Drift, or a key the file asks to be gone that stays because it holds
    // what the tool does not manage: what a check reports.
    bool Differs() const;
    // The key is asked to be gone, exists, and the run leaves it: it holds
    // subkeys the run does not remove or values the tool does not manage.
    bool Stays() const;
    // What keeps such a key: the subkeys the run leaves, and the values it
    // leaves outside the fields (Dumps::Stop removes those with the key).
    std::vector<std::wstring> SubkeysLeft() const;
    std::vector<std::wstring> OtherValuesLeft() const;
    // The whole key goes through the DLL: Dumps::Stop (the global values, and
    // the key when no application's subkey is left) or AppConfig::Remove.
    bool RemovesThroughDll() const;
    std::wstring Shown() const { return before.Shown(); }
};

// Each value outside the fields and each key below, as the plan leaves them.
std::vector<OtherStep> OtherRows(const KeyPlan& plan);

// The plan for a key from its snapshot: a failure when the key or a value
// the DLL has to write back cannot be read. A removal that cannot be made is
// planned with blocked set.
Failure PlanKey(const KeyDef& def, KeySnapshot snapshot, const DesiredKey& desired, KeyPlan& plan);

// An application's subkey: its snapshot under LocalDumps (whose snapshot says
// whether LocalDumps exists), then PlanKey.
Failure PlanApp(const std::shared_ptr<const KeySnapshot>& localDumps, const std::wstring& exeName,
                const DesiredKey& desired, KeyPlan& plan);
Failure PlanApp(const KeySnapshot& localDumps, const std::wstring& exeName, const DesiredKey& desired, KeyPlan& plan);

} // namespace dumpcfg
