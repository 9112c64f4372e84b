/*
 * Writes a registry value as JSON in three forms: exact, as the desired state file has it, and as
 * a listing shows it. Each tries a number first, then text, and falls back to the bytes in hex, so
 * that content JSON cannot carry is still kept. DesiredJson shortens to a bare value only when
 * IsPlain agrees.
 */
#include "tools/dumpcfg/settings/ValueJson.h"

#include "tools/dumpcfg/settings/ReadBack.h"
#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/Text.h"

#include "base/win/HexText.h"

namespace dumpcfg {
namespace {

// Text that JSON carries unchanged: whole, terminated once, no NUL, no lone surrogate.
std::optional<std::wstring> CleanText(const RawValue& value) {
    const auto text = AsText(value);
    if (!text || text->find(L'\0') != std::wstring::npos || FindLoneSurrogate(*text) != std::wstring::npos)
        return std::nullopt;
    // Rebuilding the value from its text and comparing shows whether the text accounts for every
    // stored byte; if not, the caller gives the bytes.
    if (RawValue::Text(*text, value.type) != value) return std::nullopt;
    return text;
}

} // namespace

OrderedJson ExactJson(const RawValue& value) {
    OrderedJson json;
    json["type"] = ToUtf8(TypeName(value.type));
    if (const auto number = AsNumber(value)) {
        json["data"] = *number;
    } else if (const auto text = CleanText(value)) {
        json["data"] = ToUtf8(*text);
    } else {
        json["bytes"] = VyrWin::HexBytes(value.data.data(), value.data.size(), VyrWin::HexCase::Lower, "");
    }
    return json;
}

OrderedJson DesiredJson(const Field& field, const std::optional<RawValue>& value) {
    if (!value) return nullptr;
    if (!IsPlain(field, *value)) return ExactJson(*value);
    // IsPlain has already proved that the number is there, so the dereference holds; a flag of 0
    // becomes false.
    if (field.shape == Shape::Flag || field.shape == Shape::Switch) return *AsNumber(*value) != 0;
    if (const auto number = AsNumber(*value)) return *number;
    return ToUtf8(*AsText(*value));
}

OrderedJson ShownJson(const std::wstring& name, const RawValue& value) {
    OrderedJson json;
    json["type"] = ToUtf8(TypeName(value.type));
    if (const auto number = AsNumber(value)) {
        json["data"] = *number;
        const std::wstring meaning = Meaning(name, *number);
        if (!meaning.empty()) json["meaning"] = ToUtf8(meaning);
    } else if (const auto text = CleanText(value)) {
        json["data"] = ToUtf8(*text);
    } else {
        // The null is written out, so "data" is present in every entry.
        json["data"] = nullptr;
        json["size"] = value.data.size();
        json["bytes"] = VyrWin::HexBytes(value.data.data(), value.data.size(), VyrWin::HexCase::Lower, "");
    }
    return json;
}

} // namespace dumpcfg
