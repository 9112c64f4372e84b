#pragma once

#include "tools/dumpcfg/util/RawValue.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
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

// A value outside the tool's fields, by its registry name ("" the unnamed
// one); no value: it is deleted.
struct OtherValue {
    std::wstring name;
    std::optional<RawValue> value;
};

struct DesiredSubkey;

// What is asked of the values outside the fields and of the keys below:
// each list, when given, is all there should be; when not, they stay.
struct DesiredOthers {
    bool valuesGiven = false;
    std::vector<OtherValue> values;
    bool subkeysGiven = false;
    std::vector<DesiredSubkey> subkeys;
};

// A key below an application's subkey; remove: it should not exist.
struct DesiredSubkey {
    std::wstring name;
    bool remove = false;
    DesiredOthers others;
};

// What is asked of one key: values by field name; the others keep what
// they hold. With removeKey, the key itself should not exist.
struct DesiredKey {
    std::map<std::wstring, Desired> values;
    DesiredOthers others;
    bool removeKey = false;
    bool createKey = false;   // an application's subkey: it should exist, even without values
};

// A desired state read from JSON (schema version 1). A section left out is
// not touched; a section that is null asks for its key not to exist.
struct DesiredState {
    std::optional<DesiredKey> memory;
    std::optional<DesiredKey> userApps;
    // Applications' subkeys in name order; null (removeKey)
    // removes one. Names left out are not touched, unless exactApps.
    std::vector<std::pair<std::wstring, DesiredKey>> apps;
    // apps is the complete set: every other application's subkey is removed as null removes it.
    bool exactApps = false;
};

} // namespace dumpcfg
