/*
 * Decides whether a value or a name may be written and words the reason when it may not. Each
 * check returns an empty string for yes; otherwise the first test that fails supplies the message,
 * so the order of the tests decides what the user reads. Force lifts CheckNumber and
 * CheckLocalPath as a whole but only the ending rule of CheckExeName; CheckText and CheckNameText
 * have no such way out.
 */
#include "tools/dumpcfg/settings/Validation.h"

#include "tools/dumpcfg/settings/ValueText.h"
#include "base/win/DriveType.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>

namespace dumpcfg {

namespace {

// A tab, a line feed and the like are what a backslash makes in JSON.
std::wstring ControlCharacter(const std::wstring& what, const std::wstring& text, size_t at) {
    // The position must come from a search that found something: npos would make substr throw.
    return what + L" holds a control character (" + Shown(text.substr(at, 1)) +
           L"), which no Windows path or file name holds; in a JSON file a backslash starts an escape "
           L"(\"C:\\temp\\new\" is C: and a tab and a line feed): write each backslash twice, \"C:\\\\temp\\\\new\"";
}

// Only ASCII letters change, so the result does not depend on the locale.
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

std::wstring Uppercase(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), Upper);
    return text;
}

// Windows opens a device, not a file, for these names with any extension,
// and with blanks between the name and the extension.
std::wstring DeviceName(const std::wstring& name) {
    // "com1 .tar.exe" is cut at its first dot to "com1 ", becomes "COM1 " and loses the blank:
    // COM1. A name without a dot is taken whole.
    std::wstring base = Uppercase(name.substr(0, name.find(L'.')));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    // The whole base has to match, so "console.exe" is no device.
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::any_of(std::begin(kDevices), std::end(kDevices), [&](const wchar_t* device) { return base == device; }))
        return base;
    // Exactly four characters: "COM10" has five and passes. Without a match the digit is NUL,
    // which fails every test below.
    const bool numbered = base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0);
    const wchar_t digit = numbered ? base[3] : L'\0';
    // COM0-COM9 and LPT0-LPT9, and with a superscript 1, 2 or 3.
    if ((digit >= L'0' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3) return base;
    return {};
}

} // namespace

std::wstring CheckText(const Field& field, const std::wstring& text) {
    // An empty File or Folder is valid here: the first removes the value, the second is stored
    // empty.
    if (field.shape == Shape::Path && text.empty()) return L"must not be empty";
    if (text.find(L'\0') != std::wstring::npos) return L"the text holds a NUL (U+0000)";
    const size_t lone = FindLoneSurrogate(text);
    if (lone != std::wstring::npos) return L"the text holds a lone surrogate (" + Shown(text.substr(lone, 1)) + L")";
    const size_t control = FindControlCharacter(text);
    if (control != std::wstring::npos) return ControlCharacter(L"the text", text, control);
    return {};
}

std::wstring CheckNumber(const Field& field, DWORD number, bool force) {
    if (force || IsAllowed(field, number)) return {};
    return std::to_wstring(number) + L" is not one of " + AllowedChoices(field) + L" (--force writes it anyway)";
}

std::wstring CheckLocalPath(const Field& field, const std::wstring& text, bool force) {
    if (force || text.empty() || !IsTextShape(field.shape)) return {};
    // The tests need the expanded text, since "%SystemRoot%\MEMORY.DMP" itself begins with no
    // drive letter; the messages quote the text as it was given.
    const std::wstring expanded = Expand(text);
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const std::wstring shown = L"'" + Shown(text) + L"'";
    // Before the drive test, which would call "\\server\share" a relative path. A path that begins
    // with "\\?\" is refused here too, even with a drive letter after it.
    if (expanded.size() >= 2 && separator(expanded[0]) && separator(expanded[1]))
        return shown + L" is not on a local drive (a share or a device): Windows writes it to a local volume; give a "
                       L"path such as C:\\CrashDumps (--force writes it anyway)";
    // "C:\Dumps" and "C:/Dumps" pass. "C:Dumps" has no separator in third place and depends on the
    // drive's current folder, so it counts as relative, as does "\Dumps".
    const bool drive = expanded.size() >= 3 && ((expanded[0] >= L'A' && expanded[0] <= L'Z') ||
                                                (expanded[0] >= L'a' && expanded[0] <= L'z')) &&
                       expanded[1] == L':' && separator(expanded[2]);
    if (!drive)
        return shown + L" is a relative path: Windows resolves it in a process and folder of its own, not this one; "
                       L"give a full path with a drive letter, such as " +
               std::wstring(field.shape == Shape::Folder ? L"C:\\CrashDumps" : L"%SystemRoot%\\MEMORY.DMP") +
               L" (--force writes it anyway)";
    // The root is rebuilt from the first two characters, so "c:/dumps" is asked about as "c:\".
    // Only a remote drive is refused; a drive of another type, or one that is missing, passes.
    if (VyrWin::DriveTypeOf(expanded.substr(0, 2) + L"\\") == DRIVE_REMOTE)
        return shown + L" is on a network drive: Windows writes it to a local volume; give a local path (--force "
                       L"writes it anyway)";
    return {};
}

std::wstring CheckNameText(const std::wstring& name) {
    const size_t control = FindControlCharacter(name);
    return control == std::wstring::npos ? std::wstring() : ControlCharacter(L"the name", name, control);
}

std::wstring CheckExeName(const std::wstring& name, bool force) {
    if (name.empty()) return L"the application's name must not be empty";
    const std::wstring shown = L"'" + Shown(name) + L"'";
    // The test for a trailing dot further down would catch these too, but with a less fitting
    // reason.
    if (name == L"." || name == L"..") return shown + L" is a folder, not an application's file name (as app.exe)";
    if (name.find_first_of(L"\\/") != std::wstring::npos)
        return shown + L" is no plain file name (no folder, as app.exe)";
    if (name.find(L'\0') != std::wstring::npos) return L"the name holds a NUL (U+0000)";
    const size_t lone = FindLoneSurrogate(name);
    if (lone != std::wstring::npos) return L"the name holds a lone surrogate (" + Shown(name.substr(lone, 1)) + L")";
    const size_t control = FindControlCharacter(name);
    if (control != std::wstring::npos) return ControlCharacter(L"the name", name, control);
    const size_t reserved = name.find_first_of(L"<>:\"|?*");
    if (reserved != std::wstring::npos)
        return shown + L" holds " + name.substr(reserved, 1) + L", which Windows forbids in file names (< > : \" | ? *)";
    if (name.size() > 255) return L"the name is longer than 255 characters";
    // The name is not empty here, as the first test returned for that; back() relies on it.
    if (name.back() == L'.' || name.back() == L' ')
        return shown + L" ends in a dot or a blank, which Windows drops from a file name: no program runs under it";
    const std::wstring device = DeviceName(name);
    if (!device.empty()) return shown + L" is the device name " + device + L", which Windows opens instead of a file";
    const std::wstring ending = L".exe";
    // The size test keeps the start of substr from wrapping below zero, and it refuses a bare
    // ".exe" (4 <= 4). For "app.Exe" the last four characters become ".EXE" and match.
    if (!force && (name.size() <= ending.size() || Uppercase(name.substr(name.size() - ending.size())) != L".EXE"))
        return shown + L" does not end in .exe: Windows Error Reporting matches the program's file name, as " +
               Shown(name) + L".exe (--force takes another ending)";
    return {};
}

} // namespace dumpcfg
