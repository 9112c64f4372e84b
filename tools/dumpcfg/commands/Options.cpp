#include "tools/dumpcfg/commands/Options.h"

#include "tools/dumpcfg/commands/Suggest.h"
#include "tools/dumpcfg/settings/DumpFlags.h"
#include "tools/dumpcfg/settings/Validation.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>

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
            bool ignored = false;
            return ParseOnOff(text, ignored) ? std::string()
                                             : "'" + text + "' is neither on nor off (nor true, false, yes, no, 1, 0)";
        },
        "");
    return validator;
}

// Only 1 with FilterPages on: the active memory dump, as diagnose names it.
constexpr char kActive[] = "active";

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text;
}

std::vector<std::string> ChoiceNames(const Field& field) {
    std::vector<std::string> names;
    std::transform(field.choices.begin(), field.choices.end(), std::back_inserter(names),
                   [](const Choice& choice) { return ToUtf8(choice.meaning); });
    if (field.name == std::wstring(L"CrashDumpEnabled")) names.push_back(kActive);
    return names;
}

// A choice by the name the output prints, or by its number.
CLI::Validator ChoiceOrNumber(const Field& field) {
    return CLI::Validator(
        [&field](const std::string& text) {
            DWORD ignored = 0;
            if (ParseNumber32(text, ignored)) return std::string();
            const std::vector<std::string> names = ChoiceNames(field);
            if (std::find(names.begin(), names.end(), Lower(text)) != names.end()) return std::string();
            std::string error = "'" + text + "' is neither a number nor one of ";
            for (size_t i = 0; i < names.size(); ++i) error += (i == 0 ? "" : ", ") + names[i];
            const std::string nearest = Nearest(text, names);
            if (!nearest.empty()) error += "; did you mean " + nearest + "?";
            return error;
        },
        "");
}

} // namespace

bool ParseOnOff(const std::string& text, bool& on) {
    const std::string word = Lower(text);
    const auto among = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
    };
    if (among({"on", "true", "yes", "1"})) {
        on = true;
        return true;
    }
    on = false;
    return among({"off", "false", "no", "0"});
}

std::wstring UsageHint(const CLI::App& cmd) {
    std::string name = cmd.get_name();
    if (cmd.get_parent() != nullptr) name = cmd.get_parent()->get_name() + " " + name;
    return L"\nSee '" + FromUtf8(name) + L" --help'.";
}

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
        CLI::Option* option = cmd.add_option(field.option, options.given[field.option], field.help);
        option->type_name(field.label);
        switch (field.shape) {
        case Shape::Number:
            option->check(field.choices.empty() ? Number32() : ChoiceOrNumber(field));
            break;
        case Shape::Count: option->check(Number32()); break;
        case Shape::Flag:
        case Shape::Switch: option->check(OnOff()); break;
        case Shape::Path: option->check(NonEmpty()); break;
        case Shape::Folder:
        case Shape::File:
        case Shape::DumpFlags: break;
        }
    }
    cmd.add_flag("--dry-run", options.dryRun, "Print the plan; write nothing");
    cmd.add_flag("--force", options.force, "Write a number outside the values Windows documents, or a relative or non-local path");
}

namespace {

// The value the field's option gives, or why it is refused; "active" turns
// FilterPages on with it.
std::wstring OptionValue(const CLI::App& cmd, const KeyDef& key, const SetOptions& options, const Field& field,
                         DesiredKey& desired, Desired& value) {
    const std::string& text = options.given.at(field.option);
    std::wstring error;
    bool on = false;
    const std::vector<std::string> names = field.choices.empty() ? std::vector<std::string>() : ChoiceNames(field);
    const auto named = std::find(names.begin(), names.end(), Lower(text));
    if (field.shape == Shape::Flag || field.shape == Shape::Switch) {
        ParseOnOff(text, on);
        value.value = RawValue::Dword(on ? 1u : 0u);
    } else if (named != names.end() && *named == kActive) {
        const Field* filterPages = FindField(key, L"FilterPages");
        const auto filter = options.given.find(filterPages->option);
        if (cmd.count(filterPages->option) != 0 && ParseOnOff(filter->second, on) && !on)
            error = L"active is the complete dump (1) with --filter-pages on; --filter-pages off cannot go with it";
        value.value = RawValue::Dword(1);
        desired.values[filterPages->name] = Desired{Desired::Kind::Plain, RawValue::Dword(1)};
    } else if (named != names.end()) {
        value.value = RawValue::Dword(field.choices[static_cast<size_t>(named - names.begin())].number);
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
        ParseNumber32(text, number);
        error = CheckNumber(field, number, options.force);
        value.value = RawValue::Dword(number);
    }
    return error;
}

} // namespace

Failure DesiredFromOptions(const CLI::App& cmd, const KeyDef& key, const SetOptions& options, DesiredKey& desired) {
    for (const Field& field : key.fields) {
        if (cmd.count(field.option) == 0) continue;
        Desired value;
        const std::wstring error = OptionValue(cmd, key, options, field, desired, value);
        if (!error.empty()) return {kExitUsage, FromUtf8(field.option) + L": " + error + UsageHint(cmd)};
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
