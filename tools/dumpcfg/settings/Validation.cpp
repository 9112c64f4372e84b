#include "settings/Validation.h"

#include "settings/ValueText.h"
#include "util/Text.h"

namespace dumpcfg {

std::wstring CheckText(const Field& field, const std::wstring& text) {
    if (field.shape == Shape::Path && text.empty()) return L"must not be empty";
    if (text.find(L'\0') != std::wstring::npos) return L"the text holds a NUL (U+0000)";
    const size_t lone = FindLoneSurrogate(text);
    if (lone != std::wstring::npos) return L"the text holds a lone surrogate (" + Shown(text.substr(lone, 1)) + L")";
    return {};
}

std::wstring CheckNumber(const Field& field, DWORD number, bool force) {
    if (force || IsAllowed(field, number)) return {};
    return std::to_wstring(number) + L" is not one of " + AllowedChoices(field) + L" (--force writes it anyway)";
}

std::wstring CheckExeName(const std::wstring& name) {
    if (name.empty()) return L"the application's name must not be empty";
    if (name.find_first_of(L"\\/") != std::wstring::npos)
        return L"'" + Shown(name) + L"' is no plain file name (no folder, as app.exe)";
    if (name.find(L'\0') != std::wstring::npos) return L"the name holds a NUL (U+0000)";
    const size_t lone = FindLoneSurrogate(name);
    if (lone != std::wstring::npos) return L"the name holds a lone surrogate (" + Shown(name.substr(lone, 1)) + L")";
    if (name.size() > 255) return L"the name is longer than 255 characters";
    return {};
}

} // namespace dumpcfg
