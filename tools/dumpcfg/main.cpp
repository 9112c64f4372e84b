// dumpcfg: shows and sets Windows' crash dump settings through VyrDumpConfigApi.dll.
#include "tools/dumpcfg/commands/Command.h"
#include "tools/dumpcfg/commands/Parse.h"
#include "tools/dumpcfg/commands/Report.h"
#include "tools/dumpcfg/util/Exit.h"
#include "tools/dumpcfg/util/Text.h"

#include "base/win/Handles.h"

#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace dumpcfg {
namespace {

// The arguments before "--", as given.
std::vector<std::wstring> Arguments() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    const VyrWin::LocalBlock owned(args);
    std::vector<std::wstring> given;
    if (args == nullptr) return given;
    for (int i = 1; i < count && std::wstring(args[i]) != L"--"; ++i) given.emplace_back(args[i]);
    return given;
}

bool ArgumentGiven(const wchar_t* wanted) {
    const std::vector<std::wstring> given = Arguments();
    return std::find(given.begin(), given.end(), wanted) != given.end();
}

// The subcommand the parse took, or the one the first argument names when
// the parse ended before it (an unknown option); null when there is none.
CLI::App* Chosen(const std::vector<CLI::App*>& subcommands) {
    const auto parsed = std::find_if(subcommands.begin(), subcommands.end(), [](const CLI::App* sub) { return sub->parsed(); });
    if (parsed != subcommands.end()) return *parsed;
    const std::vector<std::wstring> given = Arguments();
    if (given.empty()) return nullptr;
    const auto named = std::find_if(subcommands.begin(), subcommands.end(),
                                    [&](const CLI::App* sub) { return FromUtf8(sub->get_name()) == given.front(); });
    return named == subcommands.end() ? nullptr : *named;
}

Failure Run() {
    CLI::App app{"Shows and sets how Windows records crash dumps (CrashControl and WER LocalDumps).", "dumpcfg"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Help for every subcommand");
    app.set_version_flag("--version", std::string("dumpcfg ") + VYR_VERSION, "Print the version and exit");
    const std::string footer = ToUtf8(ExitCodeHelp());
    app.footer(footer);

    std::vector<CLI::App*> subcommands;
    std::vector<std::unique_ptr<Command>> commands;
    for (const CommandEntry& entry : CommandTable()) {
        CLI::App* sub = app.add_subcommand(entry.name, entry.description);
        commands.push_back(entry.setup(*sub));
        sub->allow_extras(false);
        sub->footer(footer);
        subcommands.push_back(sub);
    }

    const auto ended = ParseCommandLine(app, subcommands);
    Report& report = TheReport();
    CLI::App* chosen = Chosen(subcommands);
    if (chosen != nullptr) report.command = chosen->get_name();
    const bool jsonOption = chosen != nullptr && chosen->get_option_no_throw("--json") != nullptr;
    if (ended) {
        // A usage error can end the parse before --json is read, or before
        // any command is known: it still asks for the object.
        report.json = report.json || (ArgumentGiven(L"--json") && (*ended || jsonOption));
        return *ended;
    }
    if (chosen == nullptr) return {kExitInternal, L"internal error: no subcommand was parsed"};
    // show, diagnose and test print an object of their own when they get as
    // far; any outcome short of it is the result object.
    report.json = report.json || (jsonOption && chosen->count("--json") != 0);
    const size_t index = static_cast<size_t>(
        std::find(subcommands.begin(), subcommands.end(), chosen) - subcommands.begin());
    return commands[index]->Run(*chosen);
}

int Main() {
    const Failure result = Run();
    if (!result.message.empty()) Err(L"dumpcfg: " + result.message + L"\n");
    PrintReport(TheReport(), result);
    return result.exitCode;
}

} // namespace
} // namespace dumpcfg

// Nothing leaves the tool as an exception: each one becomes an exit status of the scheme.
int main() {
    try {
        return dumpcfg::Main();
    } catch (const std::bad_alloc&) {
        // Building the message needs memory and can throw again; the inner try keeps the exit
        // status intact even then.
        try {
            dumpcfg::Err(L"dumpcfg: " + dumpcfg::DescribeError(ERROR_NOT_ENOUGH_MEMORY) + L"\n");
        } catch (...) {
        }
        return dumpcfg::Win32Exit(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception& e) {
        try {
            dumpcfg::Err(L"dumpcfg: internal error: " + dumpcfg::FromUtf8(e.what()) + L"\n");
        } catch (...) {
        }
    } catch (...) {
    }
    // Reached by the last two handlers; an exception of an unknown type ends here without a
    // message.
    return dumpcfg::kExitInternal;
}
