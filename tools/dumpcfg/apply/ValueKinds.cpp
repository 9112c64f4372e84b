#include "tools/dumpcfg/apply/ValueKinds.h"

#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <optional>

namespace dumpcfg::desired {
namespace {

// The exact form's members: type, and data or bytes, nothing else.
void CheckExactMembers(const Json& value, const std::string& path) {
    if (!value.is_object())
        throw Invalid{path + ": expected {\"type\": ..., \"data\" or \"bytes\": ...}, or null"};
    if (!value.contains("type")) throw Invalid{path + ".type: required"};
    const auto items = value.items();
    const auto unknown = std::find_if(items.begin(), items.end(), [](const auto& item) {
        return item.key() != "type" && item.key() != "data" && item.key() != "bytes";
    });
    if (unknown != items.end()) throw Invalid{path + "." + unknown.key() + ": unknown field"};
    if (value.contains("data") == value.contains("bytes")) throw Invalid{path + ": give either data or bytes"};
}

DWORD RegistryType(const Json& type, const std::string& path) {
    const auto parsed = type.is_string() ? TypeByName(FromUtf8(type.get<std::string>())) : std::nullopt;
    if (!parsed) throw Invalid{path + ": expected a registry type name such as REG_DWORD"};
    return *parsed;
}

// "data": a number or a text, for the types that hold one.
RawValue ExactData(DWORD type, const Json& data, const std::string& path) {
    if (type == REG_DWORD) return RawValue::Dword(Number32(data, path));
    if (type == REG_SZ || type == REG_EXPAND_SZ) return RawValue::Text(Text(data, path), type);
    throw Invalid{path + ": only REG_DWORD, REG_SZ and REG_EXPAND_SZ take data; give bytes"};
}

} // namespace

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

RawValue ExactValue(const Json& value, const std::string& path) {
    CheckExactMembers(value, path);
    const DWORD type = RegistryType(value.at("type"), path + ".type");
    if (!value.contains("bytes")) return ExactData(type, value.at("data"), path + ".data");
    RawValue raw;
    raw.type = type;
    raw.data = Hex(value.at("bytes"), path + ".bytes");
    return raw;
}

} // namespace dumpcfg::desired
