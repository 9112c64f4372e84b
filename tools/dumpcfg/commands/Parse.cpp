#include "tools/dumpcfg/commands/Parse.h"

#include "tools/dumpcfg/commands/Options.h"
#include "tools/dumpcfg/commands/Suggest.h"
#include "tools/dumpcfg/util/Text.h"

#include "base/win/Handles.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace dumpcfg {
namespace {

// Arguments as UTF-8, whatever the process's ANSI code page; an argument with
// an unpaired surrogate is refused, since UTF-8 cannot carry it unchanged.
Failure Arguments(std::vector<std::string>& args) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return Win32Failure(L"cannot read the command line", GetLastError());
    const VyrWin::LocalBlock owned(wide);
    Failure failure;
    for (int i = 1; i < count && !failure; ++i) {
        const std::wstring arg = wide[i];
        if (FindLoneSurrogate(arg) != std::wstring::npos) {
            std::wstring option = arg.substr(0, arg.find(L'='));
            if (option.rfind(L"--", 0) != 0) option = i > 1 && std::wstring(wide[i - 1]).rfind(L"--", 0) == 0
                                                          ? std::wstring(wide[i - 1])
                                                          : L"argument " + std::to_wstring(i);
            failure = {kExitUsage, Shown(option) + L": the text holds a lone surrogate (" +
                                       Shown(arg.substr(FindLoneSurrogate(arg), 1)) + L"); refused"};
        }
        args.push_back(ToUtf8(arg));
    }
    return failure;
}

// The long options a command takes, and those of the tool as a whole.
std::vector<std::string> OptionNames(const CLI::App& app, const CLI::App* sub) {
    std::vector<std::string> names;
    for (const CLI::App* which : {&app, sub}) {
        if (which == nullptr) continue;
        // CLI11 stores long names without their dashes; they are put back to compare with what was
        // typed. Short names are not collected.
        for (const CLI::Option* option : which->get_options())
            std::transform(option->get_lnames().begin(), option->get_lnames().end(), std::back_inserter(names),
                           [](const std::string& name) { return "--" + name; });
    }
    return names;
}

// A word the command does not know, and the one it may have meant.
Failure Unknown(const std::string& what, const std::string& word, const std::vector<std::string>& known,
                const CLI::App& cmd) {
    std::wstring message = L"unknown " + FromUtf8(what) + L" '" + Shown(FromUtf8(word)) + L"'";
    const std::string nearest = Nearest(word, known);
    // Without a near enough name, the message makes no suggestion.
    if (!nearest.empty()) message += L"; did you mean " + FromUtf8(nearest) + L"?";
    return {kExitUsage, message + UsageHint(cmd)};
}

// The subcommand of that name, or null.
const CLI::App* Named(const std::vector<CLI::App*>& subcommands, const std::string& name) {
    const auto found = std::find_if(subcommands.begin(), subcommands.end(),
                                    [&](const CLI::App* sub) { return sub->get_name() == name; });
    return found == subcommands.end() ? nullptr : *found;
}

// The subcommand the arguments named, or the tool itself: whose help to print.
const CLI::App& ParsedOne(const CLI::App& app, const std::vector<CLI::App*>& subcommands) {
    const CLI::App* which = &app;
    for (const CLI::App* sub : subcommands)
        if (sub->parsed()) which = sub;
    return *which;
}

// CLI11 reports a mistyped subcommand only as a missing one, and an
// unknown option among the arguments it did not expect.
Failure UnknownWord(const CLI::App& app, const std::vector<CLI::App*>& subcommands,
                    const std::vector<std::string>& args) {
    const CLI::App* sub = args.empty() ? nullptr : Named(subcommands, args.front());
    if (!args.empty() && !args.front().empty() && args.front()[0] != '-' && sub == nullptr) {
        std::vector<std::string> names;
        std::transform(subcommands.begin(), subcommands.end(), std::back_inserter(names),
                       [](const CLI::App* each) { return each->get_name(); });
        return Unknown("subcommand", args.front(), names, app);
    }
    const std::vector<std::string> options = OptionNames(app, sub);
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg.rfind("--", 0) != 0) continue;
        const std::string option = arg.substr(0, arg.find('='));
        if (std::find(options.begin(), options.end(), option) == options.end())
            return Unknown("option", option, options, sub != nullptr ? *sub : app);
    }
    return {};
}

// CLI11's parse of the arguments; the help and the version it asks for are
// printed here.
std::optional<Failure> Parse(CLI::App& app, const std::vector<CLI::App*>& subcommands, std::vector<std::string> args) {
    // CLI11 takes them last first.
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        Out(FromUtf8(ParsedOne(app, subcommands).help()));
        return Failure{};
    } catch (const CLI::CallForAllHelp&) {
        Out(FromUtf8(app.help("", CLI::AppFormatMode::All)));
        return Failure{};
    } catch (const CLI::CallForVersion& version) {
        Out(FromUtf8(version.what()) + L"\n");
        return Failure{};
    } catch (const CLI::ParseError& e) {
        return Failure{kExitUsage, Shown(FromUtf8(e.what())) + UsageHint(ParsedOne(app, subcommands))};
    }
    return std::nullopt;
}

} // namespace

std::optional<Failure> ParseCommandLine(CLI::App& app, const std::vector<CLI::App*>& subcommands) {
    std::vector<std::string> args;
    if (Failure failure = Arguments(args)) {
        failure.message += UsageHint(app);
        return failure;
    }
    // /? asks for the help, as it does of Windows' own tools.
    std::replace(args.begin(), std::find(args.begin(), args.end(), "--"), std::string("/?"), std::string("--help"));
    if (Failure failure = UnknownWord(app, subcommands, args)) return failure;
    return Parse(app, subcommands, std::move(args));
}

} // namespace dumpcfg
