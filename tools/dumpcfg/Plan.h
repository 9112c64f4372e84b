#pragma once

#include "util/Exit.h"
#include "util/Snapshot.h"
#include "Settings.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dumpcfg {

// What the command line or the file asks of one value.
struct Desired {
    enum class Kind {
        Plain,    // a number, flag or text, written through the DLL
        Exact,    // this type and these bytes, written by the tool itself
        Absent,   // no value: the tool deletes it
    };
    Kind kind = Kind::Plain;
    std::optional<RawValue> value;   // as the DLL or the tool stores it; empty for Absent
};

// What is asked of one key: values by field name; the others keep what
// they hold. With removeKey, the key itself should not exist.
struct DesiredKey {
    std::map<std::wstring, Desired> values;
    bool removeKey = false;
    bool createKey = false;   // an application's subkey: it should exist, even without values
};

struct ValueStep {
    const Field* field = nullptr;
    std::optional<RawValue> before, after;
    bool named = false;    // asked for by the command line or the file
    bool direct = false;   // written by the tool, not the DLL
    bool Changes() const { return before != after; }
};

// One key's plan, made from one snapshot of it.
struct KeyPlan {
    const KeyDef* def = nullptr;
    KeySnapshot before;
    std::vector<ValueStep> values;
    // What the DLL's record is given for each field, when the DLL is called.
    std::map<std::wstring, std::optional<RawValue>> record;
    bool removeKey = false;
    bool createKey = false;
    std::set<int> calls;   // the DLL's records (Field::record) this plan writes
    bool CallsDll() const { return !calls.empty(); }
    bool Calls(const Field& field) const { return calls.count(field.record) != 0; }

    std::wstring app;          // Writer::App: the application's name
    bool parentExisted = true; // Writer::App: LocalDumps existed before the run
    std::vector<std::wstring> subkeysGoing;   // subkeys the same run removes

    // The key holds values or subkeys the tool does not manage.
    bool HoldsOthers() const;
    // Something the command line or the file names differs from the machine.
    bool Drift() const;
    std::wstring Shown() const { return before.Shown(); }
};

// The plan for a key from its snapshot: a failure when the key or a value
// the DLL has to write back cannot be read.
Failure PlanKey(const KeyDef& def, KeySnapshot snapshot, const DesiredKey& desired, KeyPlan& plan);

// An application's subkey: its snapshot under LocalDumps (whose snapshot says
// whether LocalDumps exists), then PlanKey.
Failure PlanApp(const KeySnapshot& localDumps, const std::wstring& exeName, const DesiredKey& desired, KeyPlan& plan);

// "Would write HKLM\...:" (dry run) or "Plan for HKLM\...:" and one row a value.
std::wstring PlanTable(const KeyPlan& plan, bool dryRun);

} // namespace dumpcfg
