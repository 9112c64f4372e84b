#include "Show.h"

#include "Settings.h"
#include "Text.h"

#include <nlohmann/json.hpp>

#include <cwchar>

namespace dumpcfg {
namespace {

struct KeyView {
    const char* jsonName;
    const wchar_t* key;
    const std::vector<std::wstring>& names;
};

std::vector<KeyView> Keys() {
    return {{"memory", kCrashControlKey, MemoryValueNames()}, {"userApps", kLocalDumpsKey, UserAppsValueNames()}};
}

std::wstring Pad(std::wstring text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), L' ');
    return text;
}

nlohmann::ordered_json ValueJson(const std::wstring& name, const StoredValue& value) {
    if (!value.present) return nullptr;
    nlohmann::ordered_json json;
    json["type"] = ToUtf8(TypeName(value.type));
    if (value.type == REG_DWORD && value.size == sizeof(DWORD)) {
        json["data"] = value.number;
        const std::wstring meaning = Meaning(name, value.number);
        if (!meaning.empty()) json["meaning"] = ToUtf8(meaning);
    } else if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        json["data"] = ToUtf8(value.text);
    } else {
        json["data"] = nullptr;
        json["size"] = value.size;
    }
    return json;
}

} // namespace

std::wstring ShowText() {
    std::wstring text;
    for (const KeyView& view : Keys()) {
        text += DisplayKey(view.key) + L" (64-bit view)";
        text += KeyExists(view.key) ? L"\n" : L"  [key absent]\n";
        for (const std::wstring& name : view.names) {
            const StoredValue value = ReadStored(view.key, name);
            std::wstring line = L"  " + Pad(name, 22);
            if (!value.present) {
                line += L"(absent)";
            } else {
                line += Pad(TypeName(value.type), 15);
                const std::wstring described = DescribeStored(name, value);
                line += described.substr(described.find(L' ') + 1);
            }
            text += line + L"\n";
        }
    }
    return text;
}

std::string ShowJson() {
    nlohmann::ordered_json doc;
    doc["version"] = 1;
    for (const KeyView& view : Keys()) {
        nlohmann::ordered_json key;
        key["key"] = ToUtf8(DisplayKey(view.key));
        key["exists"] = KeyExists(view.key);
        nlohmann::ordered_json values = nlohmann::ordered_json::object();
        for (const std::wstring& name : view.names) values[ToUtf8(name)] = ValueJson(name, ReadStored(view.key, name));
        key["values"] = values;
        doc[view.jsonName] = key;
    }
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace dumpcfg
