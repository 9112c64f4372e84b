// The apply file's schema as the build makes it from the field table: every
// row of each key is a member of its section with the form its shape takes,
// the key's other values refuse its names, and a row added to a table is in
// the schema with nothing else changed.
#include "tools/dumpcfg/settings/ApplySchemaText.h"
#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace dumpcfg;
using Json = nlohmann::ordered_json;

Json Parsed(const SchemaText& schema) {
    EXPECT_EQ(schema.error, "");
    return Json::parse(schema.text);
}

// The object form of a key's section: the members of its values.
const Json& Section(const Json& schema, const std::string& key) {
    const Json& section = schema.at("properties").at(key);
    return key == "apps" ? section.at("additionalProperties").at("anyOf").at(1) : section.at("anyOf").at(1);
}

// What apply takes for a field beside null and the exact forms.
Json ExpectedPlainForm(const Field& field) {
    const Json dword = {{"$ref", "#/$defs/dword"}};
    const Json text = {{"$ref", "#/$defs/text"}};
    Json choices = Json::array();
    for (const Choice& choice : field.choices) choices.push_back(choice.number);
    switch (field.shape) {
    case Shape::Number:
        return field.choices.empty() ? dword : Json{{"enum", choices}};
    case Shape::Count:
        return dword;
    case Shape::Flag:
    case Shape::Switch:
        return {{"type", "boolean"}};
    case Shape::Path:
    case Shape::File:
        return {{"allOf", Json::array({text, {{"minLength", 1}}})}};
    case Shape::Folder:
        return text;
    case Shape::DumpFlags:
        break;
    }
    return nullptr;
}

std::string ExpectedType(Shape shape) {
    if (shape == Shape::Flag || shape == Shape::Switch) return "REG_DWORD 0 or 1";
    if (IsTextShape(shape)) return TextType(shape) == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ";
    return "REG_DWORD";
}

char SwappedCase(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// Each field of the key is a member of its section, in the table's order,
// and the section has no member of a value the table does not name.
void ExpectSectionOfTable(const Json& schema, const KeyDef& key) {
    SCOPED_TRACE(key.json);
    const Json& members = Section(schema, key.json).at("properties");
    std::vector<std::string> names;
    for (const auto& member : members.items()) names.push_back(member.key());
    std::vector<std::string> expected;
    for (const Field& field : key.fields) expected.push_back(field.json);
    expected.push_back("otherValues");
    if (std::string(key.json) == "apps") expected.push_back("subkeys");
    EXPECT_EQ(names, expected);

    for (const Field& field : key.fields) {
        SCOPED_TRACE(field.json);
        if (!members.contains(field.json)) continue;
        const Json& member = members.at(field.json);
        EXPECT_EQ(member.at("description"),
                  ToUtf8(field.name) + " (" + ExpectedType(field.shape) + "): " + field.schema);
        EXPECT_NE(std::string(field.schema), "") << "every field the apply file holds says what it is";
        const Json& forms = member.at("anyOf");
        ASSERT_EQ(forms.size(), 5u);
        EXPECT_EQ(forms.at(0), (Json{{"type", "null"}}));
        if (field.shape == Shape::DumpFlags) {
            // A number, or the names ParseDumpFlags takes.
            const std::regex pattern(forms.at(1).at("anyOf").at(1).at("pattern").get<std::string>());
            for (const std::wstring& name : DumpFlagNameList()) EXPECT_TRUE(std::regex_match(ToUtf8(name), pattern));
            EXPECT_TRUE(std::regex_match(std::string(" MiniDumpWithDataSegs | MiniDumpScanMemory "), pattern));
            EXPECT_FALSE(std::regex_match(std::string("MiniDumpWithEverything"), pattern));
        } else {
            EXPECT_EQ(forms.at(1), ExpectedPlainForm(field));
        }
        const Json& exactData = forms.at(2).at("properties").at("data");
        if (field.choices.empty())
            EXPECT_EQ(exactData, (Json{{"$ref", "#/$defs/dword"}}));
        else
            EXPECT_EQ(exactData.at("enum").size(), field.choices.size());
        EXPECT_EQ(forms.at(3), (Json{{"$ref", "#/$defs/exactText"}}));
        EXPECT_EQ(forms.at(4), (Json{{"$ref", "#/$defs/exactBytes"}}));
    }

    // otherValues refuses a field's registry name in any case, and only those.
    const std::regex refused(
        members.at("otherValues").at("allOf").at(1).at("propertyNames").at("not").at("pattern").get<std::string>());
    for (const Field& field : key.fields) {
        std::string name = ToUtf8(field.name);
        EXPECT_TRUE(std::regex_search(name, refused)) << name;
        std::transform(name.begin(), name.end(), name.begin(), SwappedCase);
        EXPECT_TRUE(std::regex_search(name, refused)) << name;
        EXPECT_FALSE(std::regex_search(name + "2", refused)) << name;
    }
    EXPECT_FALSE(std::regex_search(std::string("DumpFilters"), refused));
}

TEST(ApplySchema, EveryRowOfEachKeyIsAMemberOfItsSectionWithItsForm) {
    const Json schema = Parsed(ApplySchemaText());
    for (const KeyDef* key : {&MemoryKey(), &UserAppsKey(), &AppKey()}) ExpectSectionOfTable(schema, *key);
}

TEST(ApplySchema, ARowAddedToATableIsInTheSchema) {
    std::vector<Field> fields = MemoryKey().fields;
    fields.push_back({L"KeepOlderDumps", "keepOlderDumps", "--keep-older-dumps", "on|off", "Keep the older dumps",
                      "keep the older dumps.", Shape::Flag, RawValue::Dword(0), {}});
    const KeyDef memory{MemoryKey().path, MemoryKey().json, fields, MemoryKey().writer};
    const Json schema = Parsed(ApplySchemaText({&memory, &UserAppsKey(), &AppKey()}));

    ExpectSectionOfTable(schema, memory);
    const Json& member = Section(schema, "memory").at("properties").at("keepOlderDumps");
    EXPECT_EQ(member.at("description"), "KeepOlderDumps (REG_DWORD 0 or 1): keep the older dumps.");
    EXPECT_EQ(member.at("anyOf").at(1), (Json{{"type", "boolean"}}));

    // Nothing else changes: without the row, the schema is as made from the table.
    Json without = schema;
    without["properties"]["memory"]["anyOf"][1]["properties"].erase("keepOlderDumps");
    Json& notPattern = without["properties"]["memory"]["anyOf"][1]["properties"]["otherValues"]["allOf"][1]
                              ["propertyNames"]["not"]["pattern"];
    std::string pattern = notPattern.get<std::string>();
    const std::string added = "|[Kk][Ee][Ee][Pp][Oo][Ll][Dd][Ee][Rr][Dd][Uu][Mm][Pp][Ss]";
    ASSERT_NE(pattern.find(added), std::string::npos) << pattern;
    notPattern = pattern.erase(pattern.find(added), added.size());
    EXPECT_EQ(without, Parsed(ApplySchemaText()));
}

// The template's marks, each put where it stands: members at the line's
// indent, names inside the text that holds them.
TEST(ApplySchema, TheTemplatesMarksBecomeTheKeysFields) {
    const std::vector<Field> fields{
        {L"Alpha", "alpha", "--alpha", "N", "", "a count.", Shape::Count, std::nullopt, {}},
        {L"Beta2", "beta2", "--beta2", "PATH", "", "a file.", Shape::File, std::nullopt, {}}};
    const KeyDef key{L"Some\\Key", "some", fields, Writer::Memory};
    const SchemaText schema = ApplySchemaText("{\n  \"p\": {\n    @members some@\n    \"end\": 0\n  },\n"
                                              "  \"n\": \"^(@names some@)$\"\n}\n",
                                              {&key});
    ASSERT_EQ(schema.error, "");
    const Json made = Json::parse(schema.text);
    std::vector<std::string> names;
    for (const auto& member : made.at("p").items()) names.push_back(member.key());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta2", "end"}));
    EXPECT_EQ(made.at("p").at("beta2").at("description"), "Beta2 (REG_SZ): a file.");
    EXPECT_EQ(made.at("n"), "^([Aa][Ll][Pp][Hh][Aa]|[Bb][Ee][Tt][Aa]2)$");
    // Every line of a member is indented below the mark's own indent.
    const size_t start = schema.text.find("    \"alpha\"");
    const size_t end = schema.text.find("    \"end\"");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    for (size_t line = start; line < end; line = schema.text.find('\n', line) + 1)
        EXPECT_EQ(schema.text.compare(line, 4, "    "), 0) << schema.text.substr(line, 40);
}

TEST(ApplySchema, AMarkOfAKeyNotGivenIsAnError) {
    const KeyDef& memory = MemoryKey();
    for (const char* templateText : {"    @members nothing@\n", "  \"n\": \"^(@names nothing@)$\"\n"}) {
        const SchemaText schema = ApplySchemaText(templateText, {&memory});
        EXPECT_NE(schema.error.find("'nothing'"), std::string::npos) << templateText;
        EXPECT_EQ(schema.text, "") << templateText;
    }
}

} // namespace
