#include "tools/dumpcfg/apply/DesiredState.h"

#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "base/win/DriveType.h"
#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace dumpcfg {
namespace {

using Json = nlohmann::json;

struct Invalid {
    std::string message;
};

std::string Narrow(const std::wstring& text) { return ToUtf8(text); }

DWORD Number32(const Json& value, const std::string& path) {
    if (value.is_number_unsigned() && value.get<unsigned long long>() <= 0xFFFFFFFFull)
        return static_cast<DWORD>(value.get<unsigned long long>());
    if (value.is_number_integer() && value.get<long long>() >= 0 && value.get<long long>() <= 0xFFFFFFFFll)
        return static_cast<DWORD>(value.get<long long>());
    throw Invalid{path + ": expected an integer from 0 to 4294967295"};
}

std::wstring Text(const Json& value, const std::string& path) {
    if (!value.is_string()) throw Invalid{path + ": expected a string"};
    const std::string& utf8 = value.get_ref<const std::string&>();
    const std::wstring text = FromUtf8(utf8);
    if (text.find(L'\0') != std::wstring::npos) throw Invalid{path + ": the text holds a NUL (U+0000)"};
    return text;
}

std::vector<BYTE> Hex(const Json& value, const std::string& path) {
    if (!value.is_string()) throw Invalid{path + ": expected a string of hexadecimal digit pairs"};
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() % 2 != 0) throw Invalid{path + ": expected a string of hexadecimal digit pairs"};
    std::vector<BYTE> bytes;
    const auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw Invalid{path + ": expected a string of hexadecimal digit pairs"};
    };
    for (size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<BYTE>(digit(text[i]) * 16 + digit(text[i + 1])));
    return bytes;
}

void Check(const std::wstring& error, const std::string& path) {
    if (!error.empty()) throw Invalid{path + ": " + Narrow(error)};
}

// {"type": "REG_SZ", "data": "text"}, {"type": "REG_DWORD", "data": 5} or
// {"type": "REG_BINARY", "bytes": "0102"}: this type and these bytes.
RawValue ExactValue(const Json& value, const std::string& path) {
    if (!value.is_object())
        throw Invalid{path + ": expected {\"type\": ..., \"data\" or \"bytes\": ...}, or null"};
    if (!value.contains("type")) throw Invalid{path + ".type: required"};
    const auto items = value.items();
    const auto unknown = std::find_if(items.begin(), items.end(), [](const auto& item) {
        return item.key() != "type" && item.key() != "data" && item.key() != "bytes";
    });
    if (unknown != items.end()) throw Invalid{path + "." + unknown.key() + ": unknown field"};
    if (value.contains("data") == value.contains("bytes")) throw Invalid{path + ": give either data or bytes"};
    const Json& type = value.at("type");
    const auto parsed = type.is_string() ? TypeByName(FromUtf8(type.get<std::string>())) : std::nullopt;
    if (!parsed) throw Invalid{path + ".type: expected a registry type name such as REG_DWORD"};
    RawValue raw;
    raw.type = *parsed;
    if (value.contains("bytes")) {
        raw.data = Hex(value.at("bytes"), path + ".bytes");
    } else if (raw.type == REG_DWORD) {
        raw = RawValue::Dword(Number32(value.at("data"), path + ".data"));
    } else if (raw.type == REG_SZ || raw.type == REG_EXPAND_SZ) {
        raw = RawValue::Text(Text(value.at("data"), path + ".data"), raw.type);
    } else {
        throw Invalid{path + ".data: only REG_DWORD, REG_SZ and REG_EXPAND_SZ take data; give bytes"};
    }
    return raw;
}

// The exact form of a field: what a field's value has to be, too.
RawValue Exact(const Field& field, const Json& value, const std::string& path, bool force) {
    const RawValue raw = ExactValue(value, path);
    if (const auto text = AsText(raw)) {
        // export gives a stored control character this way; by hand it is a
        // backslash that JSON took for an escape.
        const size_t control = FindControlCharacter(*text);
        if (control != std::wstring::npos && !force)
            throw Invalid{path + ".data: " + Narrow(CheckText(field, *text)) + " (--force writes it as given)"};
    }
    if (const auto number = AsNumber(raw)) Check(CheckNumber(field, *number, force), path);
    return raw;
}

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

// "otherValues": every value of the key outside the fields, by registry name.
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

// The registry holds at most 512 levels of keys, and the file's are read level by level.
constexpr int kDeepestSubkey = 512;

DesiredOthers Others(const Json& value, const std::string& path, int depth, bool force);

// "subkeys": every key below, by name; null removes one with all below it.
std::vector<DesiredSubkey> Subkeys(const Json& value, const std::string& section, int depth, bool force) {
    const std::string path = section + ".subkeys";
    if (!value.is_object()) throw Invalid{path + ": expected an object of key names"};
    if (depth > kDeepestSubkey && !value.empty())
        throw Invalid{section + ": keys nested deeper than the registry allows (" + std::to_string(kDeepestSubkey) +
                      " levels)"};
    std::vector<DesiredSubkey> subkeys;
    std::set<std::wstring, NameOrder> names;
    for (const auto& item : value.items()) {
        const std::string itemPath = path + "." + item.key();
        DesiredSubkey subkey;
        subkey.name = RegistryName(item.key(), itemPath, 255, names, force);
        if (subkey.name.empty() || subkey.name.find(L'\\') != std::wstring::npos)
            throw Invalid{itemPath + ": a key name is not empty and holds no backslash"};
        if (item.value().is_null()) {
            subkey.remove = true;
        } else {
            subkey.others = Others(item.value(), itemPath, depth + 1, force);
        }
        subkeys.push_back(std::move(subkey));
    }
    return subkeys;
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

Desired Value(const Field& field, const Json& value, const std::string& path, bool force) {
    Desired desired;
    if (value.is_null()) {
        desired.kind = Desired::Kind::Absent;
        return desired;
    }
    if (value.is_object()) {
        desired.kind = Desired::Kind::Exact;
        desired.value = Exact(field, value, path, force);
        return desired;
    }
    switch (field.shape) {
    case Shape::Flag:
    case Shape::Switch:
        if (!value.is_boolean()) throw Invalid{path + ": expected true or false"};
        desired.value = RawValue::Dword(value.get<bool>() ? 1u : 0u);
        break;
    case Shape::DumpFlags:
        if (value.is_string()) {
            // A number is given as a JSON integer; a string holds names.
            const std::wstring text = Text(value, path);
            const size_t first = text.find_first_not_of(L' ');
            if (first != std::wstring::npos && text[first] >= L'0' && text[first] <= L'9')
                throw Invalid{path + ": expected an integer, or MINIDUMP_TYPE names joined by |"};
            DWORD flags = 0;
            Check(ParseDumpFlags(text, flags), path);
            desired.value = RawValue::Dword(flags);
            break;
        }
        desired.value = RawValue::Dword(Number32(value, path));
        break;
    case Shape::Number:
    case Shape::Count: {
        const DWORD number = Number32(value, path);
        Check(CheckNumber(field, number, force), path);
        desired.value = RawValue::Dword(number);
        break;
    }
    case Shape::Path:
    case Shape::Folder:
    case Shape::File: {
        const std::wstring text = Text(value, path);
        // null removes it; an empty text would too, silently.
        Check(field.shape == Shape::File && text.empty() ? L"must not be empty (null removes the value)"
                                                         : CheckText(field, text),
              path);
        Check(CheckLocalPath(field, text, force), path);
        desired.value = PlainText(field.shape, text);
        break;
    }
    }
    return desired;
}

std::optional<DesiredKey> Section(const KeyDef& def, const Json& value, const std::string& path, bool force) {
    DesiredKey key;
    if (value.is_null()) {
        // The key should not exist: every value it is known to hold goes.
        key.removeKey = true;
        for (const Field& field : def.fields) key.values[field.name].kind = Desired::Kind::Absent;
        return key;
    }
    if (!value.is_object()) throw Invalid{path + ": expected an object or null"};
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
        const Field* field = nullptr;
        for (const Field& f : def.fields)
            if (item.key() == f.json) field = &f;
        if (field == nullptr) throw Invalid{fieldPath + ": unknown field"};
        key.values[field->name] = Value(*field, item.value(), fieldPath, force);
    }
    return key;
}

std::vector<std::pair<std::wstring, DesiredKey>> Apps(const Json& value, bool force) {
    if (!value.is_object()) throw Invalid{"apps: expected an object of application names"};
    std::vector<std::pair<std::wstring, DesiredKey>> apps;
    std::set<std::wstring, NameOrder> names;
    for (const auto& item : value.items()) {
        const std::string path = "apps." + item.key();
        const std::wstring name = FromUtf8(item.key());
        Check(CheckExeName(name, force), path);
        if (!names.insert(name).second) throw Invalid{path + ": given twice (application names are case-insensitive)"};
        std::optional<DesiredKey> key = Section(AppKey(), item.value(), path, force);
        // null removes the subkey through the DLL, with every value in it.
        if (!key->removeKey) key->createKey = true;
        apps.emplace_back(name, std::move(*key));
    }
    return apps;
}

// Tracks where the parser is, so that a fault names its field, and refuses a
// name given twice in one object (a parser would keep the last silently).
class Tracker {
public:
    bool operator()(int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: frames_.push_back({false, {}, {}}); break;
        case Json::parse_event_t::array_start: frames_.push_back({true, {}, {}}); break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!frames_.empty()) frames_.pop_back();
            break;
        case Json::parse_event_t::key: {
            Frame& frame = frames_.back();
            frame.current = parsed.get<std::string>();
            if (!frame.names.insert(frame.current).second) throw Invalid{Path() + ": given twice"};
            break;
        }
        case Json::parse_event_t::value: break;
        }
        return true;
    }

    std::string Path() const {
        std::string path;
        for (const Frame& frame : frames_) {
            if (frame.array) {
                path += "[]";
            } else if (!frame.current.empty()) {
                path += (path.empty() ? "" : ".") + frame.current;
            }
        }
        return path.empty() ? "(document)" : path;
    }

private:
    struct Frame {
        // cppcheck-suppress unusedStructMember ; Path() reads it, through frames_
        bool array;
        std::set<std::string> names;
        std::string current;
    };
    std::vector<Frame> frames_;
};

// The file's text as UTF-8: UTF-8 with or without its byte-order mark, or
// UTF-16 in either byte order after its mark (what PowerShell 5's > writes).
std::string Utf8Text(const std::string& bytes) {
    const bool little = bytes.rfind("\xFF\xFE", 0) == 0;
    const bool big = bytes.rfind("\xFE\xFF", 0) == 0;
    if (!little && !big) {
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
        // A UTF-16 file without its mark: ASCII with a zero byte beside each letter.
        if (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'))
            throw Invalid{"(document): the file is UTF-16 without a byte-order mark, or no text; save it as UTF-8 "
                          "or as UTF-16 with its byte-order mark"};
        return bytes;
    }
    if (bytes.size() % 2 != 0) throw Invalid{"(document): the file is UTF-16 but has an odd number of bytes"};
    std::wstring text;
    for (size_t i = 2; i < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<wchar_t>(little ? first | (second << 8) : (first << 8) | second);
    }
    const size_t lone = FindLoneSurrogate(text);
    if (lone != std::wstring::npos)
        throw Invalid{"(document): the UTF-16 text holds a lone surrogate (" + Narrow(Shown(text.substr(lone, 1))) +
                      ") at character " + std::to_string(lone)};
    return ToUtf8(text);
}

} // namespace

bool ParseDesiredState(const std::string& bytes, bool force, DesiredState& state, std::wstring& error) {
    const VyrWin::DriveTypeScope drives;
    Tracker tracker;
    try {
        const std::string text = Utf8Text(bytes);
        Json doc;
        try {
            doc = Json::parse(text, std::ref(tracker));
        } catch (const Json::parse_error& e) {
            const std::string what = e.what();
            if (what.find("surrogate") != std::string::npos || what.find("UTF-8") != std::string::npos)
                throw Invalid{tracker.Path() + ": the text holds a lone surrogate or is not UTF-8 (" + what + ")"};
            throw Invalid{"not valid JSON near " + tracker.Path() + ": " + what};
        }
        if (!doc.is_object()) throw Invalid{"(document): expected an object"};
        if (!doc.contains("version")) throw Invalid{"version: required, 1"};
        for (const auto& item : doc.items()) {
            const std::string& name = item.key();
            const Json& value = item.value();
            if (name == "version") {
                if (!value.is_number_integer() || value.get<long long>() != 1) throw Invalid{"version: only version 1 is known"};
            } else if (name == MemoryKey().json) {
                state.memory = Section(MemoryKey(), value, name, force);
            } else if (name == UserAppsKey().json) {
                state.userApps = Section(UserAppsKey(), value, name, force);
            } else if (name == AppKey().json) {
                state.apps = Apps(value, force);
            } else if (name == "exactApps") {
                if (!value.is_boolean())
                    throw Invalid{"exactApps: expected true (apps lists every application's subkey) or false"};
                state.exactApps = value.get<bool>();
            } else {
                throw Invalid{name + ": unknown field"};
            }
        }
        // LocalDumps null and an application's subkey: the subkey makes LocalDumps exist.
        if (state.userApps && state.userApps->removeKey)
            for (const auto& [name, app] : state.apps)
                if (!app.removeKey)
                    throw Invalid{"userApps: null asks for LocalDumps not to exist, and apps." + Narrow(name) +
                                  " asks for a subkey of it, which makes it exist: give one or the other"};
    } catch (const Invalid& invalid) {
        // Member names and texts of the file are in it: printed, they stay on one line.
        error = Shown(FromUtf8(invalid.message));
        return false;
    } catch (const Json::exception& e) {
        error = Shown(L"not valid JSON: " + FromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace dumpcfg
