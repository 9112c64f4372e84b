#include "tools/dumpcfg/apply/DesiredOthers.h"

#include "tools/dumpcfg/apply/ValueKinds.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/Text.h"

#include <set>

namespace dumpcfg::desired {
namespace {

// The registry holds at most 512 levels of keys, and the file's are read level by level.
constexpr int kDeepestSubkey = 512;

// A name of the registry's from a member name: no NUL, not too long, not
// given twice in two cases, and no control character but with --force (a
// stored one that export carries; by hand a backslash JSON took for an escape).
std::wstring RegistryName(const std::string& member, const std::string& path, size_t longest,
                          std::set<std::wstring, NameOrder>& earlier, bool force) {
    const std::wstring name = FromUtf8(member);
    if (name.find(L'\0') != std::wstring::npos) throw Invalid{path + ": the name holds a NUL (U+0000)"};
    if (name.size() > longest) throw Invalid{path + ": longer than " + std::to_string(longest) + " characters"};
    if (FindControlCharacter(name) != std::wstring::npos && !force)
        throw Invalid{path + ": " + Narrow(CheckNameText(name)) + " (--force takes it as given)"};
    const auto [twin, added] = earlier.insert(name);
    if (!added) throw Invalid{path + ": given twice (registry names are case-insensitive), also as " + Narrow(*twin)};
    return name;
}

DesiredOthers Others(const Json& value, const std::string& path, int depth, bool force);

// One member of "subkeys": a key name, and what is asked of that key.
DesiredSubkey Subkey(const std::string& member, const Json& value, const std::string& path, int depth,
                     std::set<std::wstring, NameOrder>& earlier, bool force) {
    DesiredSubkey subkey;
    subkey.name = RegistryName(member, path, 255, earlier, force);
    if (subkey.name.empty() || subkey.name.find(L'\\') != std::wstring::npos)
        throw Invalid{path + ": a key name is not empty and holds no backslash"};
    if (value.is_null()) {
        subkey.remove = true;
    } else {
        subkey.others = Others(value, path, depth + 1, force);
    }
    return subkey;
}

// A key below an application's subkey: all its values are other values.
DesiredOthers Others(const Json& value, const std::string& path, int depth, bool force) {
    if (!value.is_object()) throw Invalid{path + ": expected {\"otherValues\": {...}, \"subkeys\": {...}}, or null"};
    DesiredOthers others;
    for (const auto& item : value.items()) {
        if (item.key() == "otherValues") {
            others.valuesGiven = true;
            others.values = OtherValues(nullptr, item.value(), path, force);
        } else if (item.key() == "subkeys") {
            others.subkeysGiven = true;
            others.subkeys = Subkeys(item.value(), path, depth, force);
        } else {
            throw Invalid{path + "." + item.key() + ": unknown field (otherValues or subkeys)"};
        }
    }
    return others;
}

} // namespace

std::vector<OtherValue> OtherValues(const KeyDef* def, const Json& value, const std::string& section, bool force) {
    const std::string path = section + ".otherValues";
    if (!value.is_object()) throw Invalid{path + ": expected an object of registry value names"};
    std::vector<OtherValue> values;
    std::set<std::wstring, NameOrder> names;
    for (const auto& item : value.items()) {
        const std::string itemPath = path + "." + item.key();
        OtherValue other;
        other.name = RegistryName(item.key(), itemPath, 16383, names, force);
        if (const Field* field = def != nullptr ? FindField(*def, other.name) : nullptr)
            throw Invalid{itemPath + ": a field of its own: give it as " + section + "." + field->json};
        if (!item.value().is_null()) other.value = ExactValue(item.value(), itemPath);
        // What makes a key a registry link: dumpcfg never makes one.
        if (other.value && other.value->type == REG_LINK && SameName(other.name, L"SymbolicLinkValue"))
            throw Invalid{itemPath + ": a REG_LINK SymbolicLinkValue makes the key a registry link, which dumpcfg "
                                     "never makes"};
        values.push_back(std::move(other));
    }
    return values;
}

std::vector<DesiredSubkey> Subkeys(const Json& value, const std::string& section, int depth, bool force) {
    const std::string path = section + ".subkeys";
    if (!value.is_object()) throw Invalid{path + ": expected an object of key names"};
    if (depth > kDeepestSubkey && !value.empty())
        throw Invalid{section + ": keys nested deeper than the registry allows (" + std::to_string(kDeepestSubkey) +
                      " levels)"};
    std::vector<DesiredSubkey> subkeys;
    std::set<std::wstring, NameOrder> names;
    for (const auto& item : value.items())
        // cppcheck-suppress useStlAlgorithm ; in the file's order: a name given twice is named at its second place
        subkeys.push_back(Subkey(item.key(), item.value(), path + "." + item.key(), depth, names, force));
    return subkeys;
}

} // namespace dumpcfg::desired
