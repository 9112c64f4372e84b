/*
 * Builds the schema by copying a template line by line and expanding the placeholders it meets
 * from the field tables. A members line becomes whole JSON members, each assembled by Member from
 * the value forms its field's shape allows; a names placeholder becomes a piece of a regular
 * expression. The definitions Ref points at, such as dword and exactText, have to stand in the
 * template, since nothing here creates them. A placeholder with an unknown key ends the work with
 * an error and an empty text.
 */
#include "tools/dumpcfg/settings/ApplySchemaText.h"

#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/util/Text.h"

#include "ApplySchemaTemplate.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace dumpcfg {
namespace {

using Json = nlohmann::ordered_json;

Json Ref(const char* def) { return Json{{"$ref", std::string("#/$defs/") + def}}; }

// CrashDumpEnabled gives {"enum": [0, 1, 2, 3, 7]}. Both callers first check that the field has
// choices, as an empty enum would match no value.
Json ChoiceNumbers(const Field& field) {
    std::vector<DWORD> numbers(field.choices.size());
    std::transform(field.choices.begin(), field.choices.end(), numbers.begin(),
                   [](const Choice& choice) { return choice.number; });
    return Json{{"enum", numbers}};
}

std::string DumpFlagsPattern() {
    std::string names;
    for (const std::wstring& name : DumpFlagNameList()) names += (names.empty() ? "" : "|") + ToUtf8(name);
    // Spaces may stand at both ends and around each bar, as ParseDumpFlags trims them there. The
    // doubled backslash leaves \| in the pattern, a literal bar rather than an alternative.
    return "^ *(" + names + ")( *\\| *(" + names + "))* *$";
}

// The form the DLL writes the value in: what export gives and apply takes
// without the exact form.
Json PlainForm(const Field& field) {
    switch (field.shape) {
    case Shape::Number:
        return field.choices.empty() ? Ref("dword") : ChoiceNumbers(field);
    case Shape::Count:
        return Ref("dword");
    case Shape::Flag:
    case Shape::Switch:
        return Json{{"type", "boolean"}};
    case Shape::Path:
    case Shape::File:
        // The minLength refuses an empty path; a Folder below goes without it because an empty
        // folder is a valid value.
        return Json{{"allOf", Json::array({Ref("text"), Json{{"minLength", 1}}})}};
    case Shape::Folder:
        return Ref("text");
    case Shape::DumpFlags:
        return Json{{"anyOf", Json::array({Ref("dword"), Json{{"type", "string"}, {"pattern", DumpFlagsPattern()}}})}};
    }
    // For a shape no case handles: an empty schema object, which accepts any value.
    return Json::object();
}

// {"type": "REG_DWORD", "data": N}, the exact form of a number; a field of
// choices takes only those.
Json ExactNumber(const Field& field) {
    const Json data = field.choices.empty() ? Ref("dword") : ChoiceNumbers(field);
    return Json{{"type", "object"},
                {"additionalProperties", false},
                {"required", Json::array({"type", "data"})},
                {"properties", Json{{"type", Json{{"const", "REG_DWORD"}}}, {"data", data}}}};
}

// For the description only: the registry type a reader will find the value stored with.
std::string StoredAs(Shape shape) {
    if (IsTextShape(shape)) return TextType(shape) == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ";
    return shape == Shape::Flag || shape == Shape::Switch ? "REG_DWORD 0 or 1" : "REG_DWORD";
}

// Null is allowed for each field, and so are the exact forms whatever the shape: a text field also
// accepts the exact number form here.
Json Member(const Field& field) {
    return Json{{"description", ToUtf8(field.name) + " (" + StoredAs(field.shape) + "): " + field.schema},
                {"anyOf", Json::array({Json{{"type", "null"}}, PlainForm(field), ExactNumber(field), Ref("exactText"),
                                       Ref("exactBytes")})}};
}

// Each line of the dump but the first indented as the member it becomes.
std::string Indented(const std::string& text, const std::string& indent) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

// Each member ends in a comma, the last one too, so the template must put another member after the
// placeholder line for the result to be valid JSON.
std::string Members(const KeyDef& key, const std::string& indent) {
    std::string out;
    for (const Field& field : key.fields)
        out += indent + Json(field.json).dump() + ": " + Indented(Member(field).dump(2), indent) + ",\n";
    return out;
}

// Alternatives that match a field's registry name in any case, "[Dd][Uu]...|...",
// as the text of a JSON string.
std::string CaselessNames(const KeyDef& key) {
    std::string pattern;
    for (const Field& field : key.fields) {
        if (!pattern.empty()) pattern += '|';
        for (const char c : ToUtf8(field.name)) {
            // Only ASCII letters are folded. A letter gives a pair such as [Dd]; a digit or a byte
            // of a multi-byte UTF-8 character goes in as it is; other ASCII characters get a
            // backslash so that they match literally.
            const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (upper != lower)
                pattern += std::string("[") + upper + lower + "]";
            else if ((c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80)
                pattern += c;
            else
                pattern += std::string("\\") + c;
        }
    }
    // The dump escapes the pattern's backslashes for JSON. Its outer quotes are cut off because
    // the template's own string already surrounds the placeholder.
    const std::string quoted = Json(pattern).dump();
    return quoted.substr(1, quoted.size() - 2);
}

const KeyDef* KeyNamed(const std::vector<const KeyDef*>& keys, const std::string& json) {
    const auto found = std::find_if(keys.begin(), keys.end(), [&](const KeyDef* key) { return json == key->json; });
    return found == keys.end() ? nullptr : *found;
}

// The text between "@WORD " and the next "@" at position at, or false.
bool Placeholder(const std::string& text, size_t at, const std::string& word, std::string& key, size_t& end) {
    // With "@names apps@" at position 0, start is 7 characters long, key becomes "apps" and end
    // 12, just past the closing @. The outputs count only when the result is true.
    const std::string start = "@" + word + " ";
    if (text.compare(at, start.size(), start) != 0) return false;
    end = text.find('@', at + start.size());
    if (end == std::string::npos) return false;
    key = text.substr(at + start.size(), end - at - start.size());
    ++end;
    return true;
}

} // namespace

SchemaText ApplySchemaText(const std::string& templateText, const std::vector<const KeyDef*>& keys) {
    SchemaText schema;
    size_t lineStart = 0;
    while (lineStart < templateText.size()) {
        size_t lineEnd = templateText.find('\n', lineStart);
        // The line keeps its newline, so the copy reproduces the template's line ends; a last line
        // without one ends at the end of the text.
        lineEnd = lineEnd == std::string::npos ? templateText.size() : lineEnd + 1;
        const std::string line = templateText.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd;
        const size_t first = line.find_first_not_of(' ');
        std::string name;
        size_t end = 0;
        if (first != std::string::npos && Placeholder(line, first, "members", name, end)) {
            const KeyDef* key = KeyNamed(keys, name);
            if (key == nullptr) return {{}, "the template names no key '" + name + "' in @members"};
            // The spaces before the placeholder become the indent of each member. The rest of the
            // line, newline included, is dropped, as Members ends its own lines.
            schema.text += Members(*key, line.substr(0, first));
            continue;
        }
        for (size_t at = 0; at < line.size();) {
            // An @ that starts no names placeholder is copied like any other character.
            if (line[at] == '@' && Placeholder(line, at, "names", name, end)) {
                const KeyDef* key = KeyNamed(keys, name);
                if (key == nullptr) return {{}, "the template names no key '" + name + "' in @names"};
                schema.text += CaselessNames(*key);
                at = end;
                continue;
            }
            schema.text += line[at++];
        }
    }
    return schema;
}

SchemaText ApplySchemaText(const std::vector<const KeyDef*>& keys) {
    return ApplySchemaText(kApplySchemaTemplate, keys);
}

// These keys' json names, memory, userApps and apps, are the ones the template's placeholders may
// use.
SchemaText ApplySchemaText() { return ApplySchemaText({&MemoryKey(), &UserAppsKey(), &AppKey()}); }

} // namespace dumpcfg
