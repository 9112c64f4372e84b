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

std::wstring CheckLocalPath(const Field& field, const std::wstring& text, bool force) {
    if (force || text.empty() || !IsTextShape(field.shape)) return {};
    const std::wstring expanded = Expand(text);
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const std::wstring shown = L"'" + Shown(text) + L"'";
    if (expanded.size() >= 2 && separator(expanded[0]) && separator(expanded[1]))
        return shown + L" is not on a local drive (a share or a device): Windows writes it to a local volume; give a "
                       L"path such as C:\\CrashDumps (--force writes it anyway)";
    const bool drive = expanded.size() >= 3 && ((expanded[0] >= L'A' && expanded[0] <= L'Z') ||
                                                (expanded[0] >= L'a' && expanded[0] <= L'z')) &&
                       expanded[1] == L':' && separator(expanded[2]);
    if (!drive)
        return shown + L" is a relative path: Windows resolves it in a process and folder of its own, not this one; "
                       L"give a full path with a drive letter, such as " +
               std::wstring(field.shape == Shape::Folder ? L"C:\\CrashDumps" : L"%SystemRoot%\\MEMORY.DMP") +
               L" (--force writes it anyway)";
    if (GetDriveTypeW((expanded.substr(0, 2) + L"\\").c_str()) == DRIVE_REMOTE)
        return shown + L" is on a network drive: Windows writes it to a local volume; give a local path (--force "
                       L"writes it anyway)";
    return {};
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
