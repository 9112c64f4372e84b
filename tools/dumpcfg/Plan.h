#pragma once

#include "Exit.h"
#include "Registry.h"
#include "Settings.h"

#include <map>
#include <optional>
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
    bool callsDll = false;

    // The key holds values or subkeys the tool does not manage.
    bool HoldsOthers() const;
    // Something the command line or the file names differs from the machine.
    bool Drift() const;
    std::wstring Shown() const { return before.Shown(); }
};

// The plan for a key from its snapshot: a failure when the key or a value
// the DLL has to write back cannot be read.
Failure PlanKey(const KeyDef& def, KeySnapshot snapshot, const DesiredKey& desired, KeyPlan& plan);

// "Would write HKLM\...:" (dry run) or "Plan for HKLM\...:" and one row a value.
std::wstring PlanTable(const KeyPlan& plan, bool dryRun);

} // namespace dumpcfg
