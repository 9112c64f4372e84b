#include "commands/Parse.h"

#include "util/Text.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>

namespace dumpcfg {
namespace {

// Arguments as UTF-8, whatever the process's ANSI code page; an argument with
// an unpaired surrogate is refused, since UTF-8 cannot carry it unchanged.
Failure Arguments(std::vector<std::string>& args) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return Win32Failure(L"cannot read the command line", GetLastError());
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
    LocalFree(wide);
    return failure;
}

} // namespace

std::optional<Failure> ParseCommandLine(CLI::App& app, const std::vector<CLI::App*>& subcommands) {
    std::vector<std::string> args;
    if (Failure failure = Arguments(args)) {
        failure.message += L"\n" + FromUtf8(app.help());
        return failure;
    }
    // CLI11 reports a mistyped subcommand only as a missing one.
    const auto known = [&](const std::string& name) {
        return std::any_of(subcommands.begin(), subcommands.end(),
                           [&](const CLI::App* sub) { return sub->get_name() == name; });
    };
    const auto parsedHelp = [&] {
        const CLI::App* which = &app;
        for (const CLI::App* sub : subcommands)
            if (sub->parsed()) which = sub;
        return FromUtf8(which->help());
    };
    if (!args.empty() && !args.front().empty() && args.front()[0] != '-' && !known(args.front()))
        return Failure{kExitUsage, L"unknown subcommand '" + Shown(FromUtf8(args.front())) + L"'\n" + FromUtf8(app.help())};
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        Out(parsedHelp());
        return Failure{};
    } catch (const CLI::CallForAllHelp&) {
        Out(FromUtf8(app.help("", CLI::AppFormatMode::All)));
        return Failure{};
    } catch (const CLI::CallForVersion& version) {
        Out(FromUtf8(version.what()) + L"\n");
        return Failure{};
    } catch (const CLI::ParseError& e) {
        return Failure{kExitUsage, Shown(FromUtf8(e.what())) + L"\n" + parsedHelp()};
    }
    return std::nullopt;
}

} // namespace dumpcfg
