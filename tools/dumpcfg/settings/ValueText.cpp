/*
 * Puts registry values into words for messages and listings. Describe is the entry for a whole
 * value and asks Meaning for the sense of a number; Meaning finds the field by the value's name,
 * while AllowedChoices and IsAllowed work from the same list of choices on a field already known.
 */
#include "tools/dumpcfg/settings/ValueText.h"

#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/util/Text.h"

#include "base/win/HexText.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace dumpcfg {
namespace {

std::wstring Hex(const std::vector<BYTE>& data) {
    const std::wstring text = VyrWin::HexBytes(data.data(), data.size(), VyrWin::HexCase::Upper, L" ");
    return text.empty() ? L"(no data)" : text;
}

} // namespace

std::wstring Meaning(const std::wstring& name, DWORD number) {
    const Field* field = FieldWithMeaning(name);
    if (field == nullptr) return {};
    // Flags combine, so a number may stand for several names and cannot be looked up as a single
    // choice.
    if (field->shape == Shape::DumpFlags) return DumpFlagNames(number);
    const auto choice = std::find_if(field->choices.begin(), field->choices.end(),
                                     [&](const Choice& c) { return c.number == number; });
    // "unknown" marks a number outside the choices of a known field; an empty result means that
    // the name has no meaning to give.
    return choice == field->choices.end() ? L"unknown" : choice->meaning;
}

std::wstring AllowedChoices(const Field& field) {
    std::wstring text;
    for (const Choice& choice : field.choices)
        text += (text.empty() ? L"" : L", ") + std::to_wstring(choice.number) + L" " + choice.meaning;
    return text;
}

bool IsAllowed(const Field& field, DWORD number) {
    // A field without choices takes any number.
    return field.choices.empty() || std::any_of(field.choices.begin(), field.choices.end(),
                                                [&](const Choice& choice) { return choice.number == number; });
}

std::wstring Describe(const std::wstring& name, const std::optional<RawValue>& value) {
    if (!value) return L"(absent)";
    if (const auto number = AsNumber(*value)) {
        std::wstring text = L"REG_DWORD " + std::to_wstring(*number);
        const std::wstring meaning = Meaning(name, *number);
        if (!meaning.empty()) text += L" (" + meaning + L")";
        return text;
    }
    if (const auto text = AsText(*value)) return TypeName(value->type) + L" " + Shown(*text);
    // What reads as neither number nor text is shown byte by byte.
    return TypeName(value->type) + L" " + Hex(value->data);
}

std::wstring ValueName(const std::wstring& name) { return name.empty() ? L"(default)" : name; }

} // namespace dumpcfg
