/*
 * Turns a stored registry value into what the DLL would write for the same field, and tells
 * whether a value already has that form. ReadForDll is lenient: it normalises what it can and
 * fails only where the content cannot be kept. IsPlain is strict and changes nothing. Both follow
 * the rules per Shape, so a change to one usually needs the other.
 */
#include "tools/dumpcfg/settings/ReadBack.h"

#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/Text.h"

#include <cstring>

namespace dumpcfg {

// On failure asWritten is left as it was, so callers have to test the Failure first.
Failure ReadForDll(const KeySnapshot& key, const Field& field, const std::optional<RawValue>& stored,
                   std::optional<RawValue>& asWritten) {
    const std::wstring where = key.Shown() + L"\\" + field.name;
    if (!stored) {
        asWritten = field.absentMeans;
        return {};
    }
    if (IsNumberShape(field.shape)) {
        const auto number = AsNumber(*stored);
        if (!number)
            return Win32Failure(L"cannot read " + where + L" (" + Describe(field.name, stored) +
                                    L", where a REG_DWORD is needed)",
                                ERROR_DATATYPE_MISMATCH);
        // For these shapes 0 and absent are one state: a stored Count of 0 comes back as no value,
        // a 5 as REG_DWORD 5.
        if (RemovesWhenEmpty(field.shape) && *number == 0) {
            asWritten.reset();
        } else {
            // The DLL writes a flag as 0 or 1 only, so a stored 4 comes back as 1.
            asWritten = RawValue::Dword(field.shape == Shape::Flag ? (*number != 0 ? 1u : 0u) : *number);
        }
        return {};
    }
    const auto text = AsText(*stored);
    if (!text)
        return Win32Failure(L"cannot read " + where + L" (" + Describe(field.name, stored) +
                                L", where a REG_EXPAND_SZ or REG_SZ is needed)",
                            ERROR_DATATYPE_MISMATCH);
    // The DLL takes a terminated string: text past a NUL would be lost.
    if (text->find(L'\0') != std::wstring::npos)
        return Win32Failure(L"cannot keep " + where + L" (" + Describe(field.name, stored) +
                                L"): the DLL cannot write a text that holds a NUL",
                            ERROR_INVALID_DATA);
    // An empty Folder passes, as the DLL can write that one.
    if ((field.shape == Shape::Path || field.shape == Shape::File) && text->empty())
        return Win32Failure(L"cannot keep " + where + L": the DLL cannot write it empty; give " +
                                std::wstring(field.option, field.option + std::strlen(field.option)),
                            ERROR_INVALID_DATA);
    // The type comes from the shape, not from the stored value: a path held as REG_SZ comes back
    // as REG_EXPAND_SZ.
    asWritten = PlainText(field.shape, *text);
    return {};
}

bool IsPlain(const Field& field, const RawValue& value) {
    if (IsNumberShape(field.shape)) {
        const auto number = AsNumber(value);
        if (!number) return false;
        if (field.shape == Shape::Flag) return *number <= 1;
        // DesiredJson gives a switch as true or false, which would lose a stored 3; such a number
        // has to take the exact form.
        if (field.shape == Shape::Switch) return *number == 1;
        if (RemovesWhenEmpty(field.shape)) return *number != 0;
        return true;
    }
    if (value.type != TextType(field.shape)) return false;
    const auto text = AsText(value);
    if (!text || text->find(L'\0') != std::wstring::npos || FindLoneSurrogate(*text) != std::wstring::npos ||
        FindControlCharacter(*text) != std::wstring::npos)
        return false;
    if ((field.shape == Shape::Path || field.shape == Shape::File) && text->empty()) return false;
    // Comparing whole values also catches stored bytes that the text alone does not show.
    return PlainText(field.shape, *text) == value;
}

} // namespace dumpcfg
