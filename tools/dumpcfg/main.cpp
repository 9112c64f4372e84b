// dumpcfg: shows and sets Windows' crash dump settings through VyrDumpConfigApi.dll.
#include "commands/Command.h"
#include "commands/Parse.h"
#include "commands/Report.h"
#include "util/Exit.h"
#include "util/Text.h"

#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace dumpcfg {
namespace {

// Looks at the raw command line, apart from CLI11, for the case that parsing stopped early. The
// match is exact, so "--json=1" is not found, and a failed split counts as not given.
bool ArgumentGiven(const wchar_t* wanted) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == nullptr) return false;
    bool given = false;
    for (int i = 1; i < count; ++i) given = given || std::wstring(args[i]) == wanted;
    // CommandLineToArgvW returns the array and its strings as one block, so a single LocalFree
    // releases it, after the last comparison.
    LocalFree(args);
    return given;
}

Failure Run() {
    CLI::App app{"Shows and sets how Windows records crash dumps (CrashControl and WER LocalDumps).", "dumpcfg"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Help for every subcommand");
    app.set_version_flag("--version", std::string("dumpcfg ") + VYR_VERSION, "Print the version and exit");
    const std::string footer = ToUtf8(ExitCodeHelp());
    app.footer(footer);

    std::vector<CLI::App*> subcommands;
    // Filled in step with subcommands: the same index gives the parser's entry and the command to
    // run.
    std::vector<std::unique_ptr<Command>> commands;
    for (const CommandEntry& entry : CommandTable()) {
        CLI::App* sub = app.add_subcommand(entry.name, entry.description);
        commands.push_back(entry.setup(*sub));
        sub->allow_extras(false);
        sub->footer(footer);
        subcommands.push_back(sub);
    }

    // A result here means that the run is over before any command starts. It is not returned at
    // once, because the report must first learn which subcommand was named.
    const auto ended = ParseCommandLine(app, subcommands);
    for (size_t i = 0; i < subcommands.size(); ++i) {
        if (!subcommands[i]->parsed()) continue;
        Report& report = TheReport();
        report.command = subcommands[i]->get_name();
        // A usage error can end the parse before --json is read: it still asks for the object.
        report.json = report.json || (ended && subcommands[i]->get_option_no_throw("--json") != nullptr &&
                                      ArgumentGiven(L"--json"));
        if (ended) return *ended;
        return commands[i]->Run(*subcommands[i]);
    }
    // The parse ended without any subcommand, so the report has no command name to take.
    if (ended) return *ended;
    return {kExitInternal, L"internal error: no subcommand was parsed"};
}

int Main() {
    const Failure result = Run();
    if (!result.message.empty()) Err(L"dumpcfg: " + result.message + L"\n");
    // Read after Run, which sets the json flag. A failure message goes to Err as well, so both
    // outputs can appear.
    if (TheReport().json) Out(FromUtf8(ReportJson(TheReport(), result)));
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
