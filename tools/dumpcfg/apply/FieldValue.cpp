#include "tools/dumpcfg/apply/FieldValue.h"

#include "tools/dumpcfg/apply/ValueKinds.h"
#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/settings/Validation.h"

#include <optional>

namespace dumpcfg::desired {
namespace {

// The exact form of a field: what a field's value has to be, too.
RawValue Exact(const Field& field, const Json& value, const std::string& path, bool force) {
    const RawValue raw = ExactValue(value, path);
    if (const auto text = AsText(raw)) {
        // export gives a stored control character this way; by hand it is a
        // backslash that JSON took for an escape.
        const size_t control = FindControlCharacter(*text);
        if (control != std::wstring::npos && !force)
            throw Invalid{path + ".data: " + Narrow(CheckText(field, *text)) + " (--force writes it as given)"};
    }
    if (const auto number = AsNumber(raw)) Check(CheckNumber(field, *number, force), path);
    return raw;
}

// Flag, Switch: true or false.
RawValue OnOff(const Json& value, const std::string& path) {
    if (!value.is_boolean()) throw Invalid{path + ": expected true or false"};
    return RawValue::Dword(value.get<bool>() ? 1u : 0u);
}

// DumpFlags: a JSON integer, or a string of names.
RawValue DumpFlagsValue(const Json& value, const std::string& path) {
    if (!value.is_string()) return RawValue::Dword(Number32(value, path));
    const std::wstring text = Text(value, path);
    const size_t first = text.find_first_not_of(L' ');
    if (first != std::wstring::npos && text[first] >= L'0' && text[first] <= L'9')
        throw Invalid{path + ": expected an integer, or MINIDUMP_TYPE names joined by |"};
    DWORD flags = 0;
    Check(ParseDumpFlags(text, flags), path);
    return RawValue::Dword(flags);
}

// Number, Count: an integer the field allows.
RawValue NumberValue(const Field& field, const Json& value, const std::string& path, bool force) {
    const DWORD number = Number32(value, path);
    Check(CheckNumber(field, number, force), path);
    return RawValue::Dword(number);
}

// Path, Folder, File: a text the field allows, a local path.
RawValue PathValue(const Field& field, const Json& value, const std::string& path, bool force) {
    const std::wstring text = Text(value, path);
    // null removes it; an empty text would too, silently.
    Check(field.shape == Shape::File && text.empty() ? L"must not be empty (null removes the value)"
                                                     : CheckText(field, text),
          path);
    Check(CheckLocalPath(field, text, force), path);
    return PlainText(field.shape, text);
}

// The plain form, as the field's shape takes it.
std::optional<RawValue> PlainValue(const Field& field, const Json& value, const std::string& path, bool force) {
    switch (field.shape) {
    case Shape::Flag:
    case Shape::Switch: return OnOff(value, path);
    case Shape::DumpFlags: return DumpFlagsValue(value, path);
    case Shape::Number:
    case Shape::Count: return NumberValue(field, value, path, force);
    case Shape::Path:
    case Shape::Folder:
    case Shape::File: return PathValue(field, value, path, force);
    }
    return std::nullopt;
}

} // namespace

Desired FieldValue(const Field& field, const Json& value, const std::string& path, bool force) {
    Desired desired;
    if (value.is_null()) {
        desired.kind = Desired::Kind::Absent;
    } else if (value.is_object()) {
        desired.kind = Desired::Kind::Exact;
        desired.value = Exact(field, value, path, force);
    } else {
        desired.value = PlainValue(field, value, path, force);
    }
    return desired;
}

} // namespace dumpcfg::desired
