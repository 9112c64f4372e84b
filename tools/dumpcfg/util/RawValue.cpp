#include "tools/dumpcfg/util/RawValue.h"

#include <algorithm>
#include <cwctype>
#include <iterator>

namespace dumpcfg {

RawValue RawValue::Dword(DWORD number) {
    RawValue v;
    v.type = REG_DWORD;
    const auto* bytes = reinterpret_cast<const BYTE*>(&number);
    v.data.assign(bytes, bytes + sizeof number);
    return v;
}

RawValue RawValue::Text(const std::wstring& text, DWORD type) {
    RawValue v;
    v.type = type;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The extra unit is the terminator c_str() guarantees: "ab" is stored as 6 bytes, and empty
    // text still as 2.
    v.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return v;
}

std::optional<DWORD> AsNumber(const RawValue& value) {
    if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD)) return std::nullopt;
    DWORD number = 0;
    // From the last byte down, since the lowest byte is stored first: 01 02 00 00 gives 0, 0, 2,
    // then 2 * 256 + 1 = 513.
    for (size_t i = sizeof(DWORD); i-- > 0;) number = (number << 8) | value.data[i];
    return number;
}

std::optional<std::wstring> AsText(const RawValue& value) {
    if ((value.type != REG_SZ && value.type != REG_EXPAND_SZ) || value.data.size() % sizeof(wchar_t) != 0)
        return std::nullopt;
    std::wstring text(value.data.size() / sizeof(wchar_t), L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    // One terminator goes, no more: a value stored with two keeps the first of them in the text. A
    // value without a terminator is accepted as it is, and one without data gives empty text, not
    // nullopt.
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

bool HoldsNul(const std::wstring& name) { return name.find(L'\0') != std::wstring::npos; }

bool SameName(const std::wstring& a, const std::wstring& b) {
    // Lengths are passed, so a NUL inside a name is compared like any other character. A failed
    // comparison returns 0, which counts as different names.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

namespace {

struct TypeEntry {
    DWORD type;
    const wchar_t* name;
};

constexpr TypeEntry kTypes[] = {{REG_NONE, L"REG_NONE"},
                                {REG_SZ, L"REG_SZ"},
                                {REG_EXPAND_SZ, L"REG_EXPAND_SZ"},
                                {REG_BINARY, L"REG_BINARY"},
                                {REG_DWORD, L"REG_DWORD"},
                                {REG_DWORD_BIG_ENDIAN, L"REG_DWORD_BIG_ENDIAN"},
                                {REG_LINK, L"REG_LINK"},
                                {REG_MULTI_SZ, L"REG_MULTI_SZ"},
                                {REG_RESOURCE_LIST, L"REG_RESOURCE_LIST"},
                                {REG_FULL_RESOURCE_DESCRIPTOR, L"REG_FULL_RESOURCE_DESCRIPTOR"},
                                {REG_RESOURCE_REQUIREMENTS_LIST, L"REG_RESOURCE_REQUIREMENTS_LIST"},
                                {REG_QWORD, L"REG_QWORD"}};

constexpr wchar_t kOtherType[] = L"REG_TYPE_";

} // namespace

std::wstring TypeName(DWORD type) {
    const auto known = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeEntry& e) { return e.type == type; });
    if (known != std::end(kTypes)) return known->name;
    return kOtherType + std::to_wstring(type);
}

std::optional<DWORD> TypeByName(const std::wstring& name) {
    const auto known = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeEntry& e) { return name == e.name; });
    if (known != std::end(kTypes)) return known->type;
    const std::wstring prefix = kOtherType;
    // Ten digits are enough for the largest DWORD, 4294967295, and keep the sum below far from
    // overflowing.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 && name.size() <= prefix.size() + 10) {
        unsigned long long number = 0;
        for (size_t i = prefix.size(); i < name.size(); ++i) {
            if (!std::iswdigit(name[i])) return std::nullopt;
            number = number * 10 + static_cast<unsigned>(name[i] - L'0');
        }
        // Only the spelling TypeName itself would give is accepted: "REG_TYPE_12" is 12, but
        // "REG_TYPE_012" and "REG_TYPE_4" (which is REG_DWORD) are refused.
        if (number <= 0xFFFFFFFFull && TypeName(static_cast<DWORD>(number)) == name) return static_cast<DWORD>(number);
    }
    return std::nullopt;
}

} // namespace dumpcfg
