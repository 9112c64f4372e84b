/*
 * Makes command-line options out of a key's field table and turns their texts into the values of a
 * DesiredKey. AddSetOptions binds each option to a string in SetOptions and attaches the checks
 * that need the text alone, which CLI11 runs while parsing. DesiredFromOptions comes after the
 * parse, with the same KeyDef, and makes the checks that depend on the field or on --force.
 */
#include "commands/Options.h"

#include "settings/DumpFlags.h"
#include "settings/Validation.h"
#include "util/Text.h"

#include <cerrno>
#include <cstdlib>

namespace dumpcfg {
namespace {

// Validators without a description: the option's label says what it takes.
const CLI::Validator& Number32() {
    static const CLI::Validator validator(
        [](const std::string& text) {
            // CLI11 takes an empty string as valid and other text as the error. The number is
            // dropped here and parsed again in DesiredFromOptions.
            DWORD ignored = 0;
            return ParseNumber32(text, ignored) ? std::string() : "'" + text + "' is not a number from 0 to 4294967295";
        },
        "");
    return validator;
}

const CLI::Validator& NonEmpty() {
    static const CLI::Validator validator(
        [](const std::string& text) { return text.empty() ? std::string("must not be empty") : std::string(); }, "");
    return validator;
}

const CLI::Validator& OnOff() {
    static const CLI::Validator validator(
        [](const std::string& text) {
            // Only these two lower-case words pass, so DesiredFromOptions can take whatever is not
            // on as off.
            return text == "on" || text == "off" ? std::string() : "'" + text + "' is neither on nor off";
        },
        "");
    return validator;
}

} // namespace

bool ParseNumber32(const std::string& text, DWORD& value) {
    // strtoull would skip a leading space and accept a sign, even negating without an error, so
    // these are refused first.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // 0x10 is read as 16, while 010 is decimal 10 and not octal. A bare 0x is too short to count
    // as hexadecimal; decimal parsing stops at the x and the text is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success. 4294967296 fits its 64
    // bits without an error and is caught by the comparison below.
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == nullptr || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<DWORD>(parsed);
    return true;
}

void AddSetOptions(CLI::App& cmd, const KeyDef& key, SetOptions& options) {
    for (const Field& field : key.fields) {
        // CLI11 keeps a reference to the string. A std::map does not move its elements when others
        // are added, so the earlier bindings hold, but options must stay in place until the parse
        // is done.
        CLI::Option* option = cmd.add_option(field.option, options.given[field.option], field.help);
        option->type_name(field.label);
        switch (field.shape) {
        case Shape::Number:
        case Shape::Count: option->check(Number32()); break;
        case Shape::Flag:
        case Shape::Switch: option->check(OnOff()); break;
        case Shape::Path: option->check(NonEmpty()); break;
        // These have no check during the parse; their text is first judged in DesiredFromOptions.
        case Shape::Folder:
        case Shape::File:
        case Shape::DumpFlags: break;
        }
    }
    cmd.add_flag("--dry-run", options.dryRun, "Print the plan; write nothing");
    cmd.add_flag("--force", options.force, "Write a number outside the values Windows documents, or a relative or non-local path");
}

Failure DesiredFromOptions(const CLI::App& cmd, const KeyDef& key, const SetOptions& options, DesiredKey& desired) {
    for (const Field& field : key.fields) {
        // Skipping keeps an option that was not given apart from one given as empty text.
        if (cmd.count(field.option) == 0) continue;
        const std::string& text = options.given.at(field.option);
        Desired value;
        std::wstring error;
        if (field.shape == Shape::Flag || field.shape == Shape::Switch) {
            value.value = RawValue::Dword(text == "on" ? 1u : 0u);
        } else if (IsTextShape(field.shape)) {
            error = CheckText(field, FromUtf8(text));
            if (error.empty()) error = CheckLocalPath(field, FromUtf8(text), options.force);
            value.value = PlainText(field.shape, FromUtf8(text));
        } else if (field.shape == Shape::DumpFlags) {
            DWORD flags = 0;
            error = ParseDumpFlags(FromUtf8(text), flags);
            value.value = RawValue::Dword(flags);
        } else {
            DWORD number = 0;
            // The result can go unread: for Number and Count, the Number32 validator has already
            // refused text that does not parse.
            ParseNumber32(text, number);
            error = CheckNumber(field, number, options.force);
            value.value = RawValue::Dword(number);
        }
        // Returns before the value is stored, but values of earlier fields stay in desired, so a
        // caller must not use it after a failure.
        if (!error.empty()) return {kExitUsage, FromUtf8(field.option) + L": " + error + L"\n" + FromUtf8(cmd.help())};
        desired.values[field.name] = value;
    }
    return {};
}

const Field* FirstGiven(const CLI::App& cmd, const KeyDef& key) {
    // Goes by the order of the field table, not that of the command line.
    for (const Field& field : key.fields)
        if (cmd.count(field.option) != 0) return &field;
    return nullptr;
}

} // namespace dumpcfg
