#include "tools/dumpcfg/apply/DesiredKey.h"

#include "tools/dumpcfg/apply/DesiredOthers.h"
#include "tools/dumpcfg/apply/FieldValue.h"

#include <algorithm>

namespace dumpcfg::desired {
namespace {

// The key should not exist: every value it is known to hold goes.
DesiredKey AbsentKey(const KeyDef& def) {
    DesiredKey key;
    key.removeKey = true;
    for (const Field& field : def.fields) key.values[field.name].kind = Desired::Kind::Absent;
    return key;
}

// The field of def the file names member, or null.
const Field* FieldOf(const KeyDef& def, const std::string& member) {
    const auto field = std::find_if(def.fields.begin(), def.fields.end(), [&](const Field& f) { return member == f.json; });
    return field == def.fields.end() ? nullptr : &*field;
}

} // namespace

DesiredKey Section(const KeyDef& def, const Json& value, const std::string& path, bool force) {
    if (value.is_null()) return AbsentKey(def);
    if (!value.is_object()) throw Invalid{path + ": expected an object or null"};
    DesiredKey key;
    for (const auto& item : value.items()) {
        const std::string fieldPath = path + "." + item.key();
        if (item.key() == "otherValues") {
            key.others.valuesGiven = true;
            key.others.values = OtherValues(&def, item.value(), path, force);
            continue;
        }
        if (item.key() == "subkeys" && def.writer == Writer::App) {
            key.others.subkeysGiven = true;
            key.others.subkeys = Subkeys(item.value(), path, 1, force);
            continue;
        }
        const Field* field = FieldOf(def, item.key());
        if (field == nullptr) throw Invalid{fieldPath + ": unknown field"};
        key.values[field->name] = FieldValue(*field, item.value(), fieldPath, force);
    }
    return key;
}

} // namespace dumpcfg::desired
