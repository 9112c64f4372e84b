// dumpcfg: shows and sets Windows' crash dump settings through VyrDumpConfigApi.dll.
#include "Commands.h"
#include "DesiredState.h"
#include "util/Exit.h"
#include "Schema.h"
#include "Settings.h"
#include "util/Text.h"

#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace dumpcfg {
namespace {

// Decimal or 0x-prefixed hexadecimal, 0 to 0xFFFFFFFF.
bool ParseNumber32(const std::string& text, DWORD& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == nullptr || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<DWORD>(parsed);
    return true;
}

// Validators without a description: the option's label says what it takes.
const CLI::Validator Number32(
    [](std::string& text) {
        DWORD ignored = 0;
        return ParseNumber32(text, ignored) ? std::string() : "'" + text + "' is not a number from 0 to 4294967295";
    },
    "");

const CLI::Validator NonEmpty([](std::string& text) { return text.empty() ? std::string("must not be empty") : std::string(); },
                              "");

const CLI::Validator OnOff(
    [](std::string& text) { return text == "on" || text == "off" ? std::string() : "'" + text + "' is neither on nor off"; },
    "");

std::wstring Wide(const char* text) { return FromUtf8(text); }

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

struct SetOptions {
    std::map<std::string, std::string> given;   // option -> text
    bool dryRun = false;
    bool force = false;
};

void AddSetOptions(CLI::App& cmd, const KeyDef& key, SetOptions& o, const std::map<std::string, std::string>& help) {
    for (const Field& field : key.fields) {
        CLI::Option* option = cmd.add_option(field.option, o.given[field.option], help.at(field.option));
        switch (field.shape) {
        case Shape::Number:
        case Shape::Count:
            option->type_name(std::string(field.option) == "--dump-file-size" ? "MIB" : "N")->check(Number32);
            break;
        case Shape::Flag:
        case Shape::Switch: option->type_name("on|off")->check(OnOff); break;
        case Shape::Path: option->type_name("PATH")->check(NonEmpty); break;
        case Shape::Folder:
        case Shape::File: option->type_name("PATH"); break;
        case Shape::DumpFlags: option->type_name("FLAGS"); break;
        }
    }
    cmd.add_flag("--dry-run", o.dryRun, "Print the plan; write nothing");
    cmd.add_flag("--force", o.force, "Write a number outside the values Windows documents");
}

// The options given, as the DLL takes them.
Failure DesiredFromOptions(const CLI::App& cmd, const KeyDef& key, const SetOptions& o, DesiredKey& desired) {
    for (const Field& field : key.fields) {
        if (cmd.count(field.option) == 0) continue;
        const std::string& text = o.given.at(field.option);
        Desired value;
        std::wstring error;
        if (field.shape == Shape::Flag || field.shape == Shape::Switch) {
            value.value = RawValue::Dword(text == "on" ? 1u : 0u);
        } else if (IsTextShape(field.shape)) {
            error = CheckText(field, FromUtf8(text));
            value.value = PlainText(field.shape, FromUtf8(text));
        } else if (field.shape == Shape::DumpFlags) {
            DWORD flags = 0;
            error = ParseDumpFlags(FromUtf8(text), flags);
            value.value = RawValue::Dword(flags);
        } else {
            DWORD number = 0;
            ParseNumber32(text, number);
            error = CheckNumber(field, number, o.force);
            value.value = RawValue::Dword(number);
        }
        if (!error.empty()) return {kExitUsage, Wide(field.option) + L": " + error};
        desired.values[field.name] = value;
    }
    return {};
}

Failure Run() {
    CLI::App app{"Shows and sets how Windows records crash dumps (CrashControl and WER LocalDumps).", "dumpcfg"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Help for every subcommand");
    app.set_version_flag("--version", std::string("dumpcfg ") + VYR_VERSION, "Print the version and exit");
    const std::string footer = ToUtf8(ExitCodeHelp());
    app.footer(footer);

    SetOptions memoryOptions, userAppsOptions;
    CLI::App* memory = app.add_subcommand("memory", "Set the kernel memory dump (CrashControl); options not given keep what is stored");
    AddSetOptions(*memory, MemoryKey(), memoryOptions,
                  {{"--crash-dump-enabled", "0 none, 1 complete, 2 kernel, 3 small, 7 automatic"},
                   {"--dump-file", "Kernel dump file path (REG_EXPAND_SZ)"},
                   {"--minidump-dir", "Folder of the small memory dumps (REG_EXPAND_SZ)"},
                   {"--minidumps-count", "Small dumps to keep; 0 removes the value"},
                   {"--always-keep-memory-dump", "Keep the dump when disk space is low"},
                   {"--auto-reboot", "Restart after the system stops"},
                   {"--log-event", "Write an event to the System log"},
                   {"--overwrite", "Overwrite an existing dump file"},
                   {"--send-alert", "Send an administrative alert"},
                   {"--dedicated-dump-file", "File the kernel writes its dump to instead of the page file (REG_SZ); \"\" removes it"},
                   {"--dump-file-size", "Size of the dedicated dump file in MiB; 0 removes the value"},
                   {"--ignore-pagefile-size", "Write to the dedicated dump file whatever the page file's size; off removes the value"},
                   {"--filter-pages", "With --crash-dump-enabled 1: the active memory dump; off removes the value"}});

    CLI::App* userApps = app.add_subcommand("user-apps", "Set Windows Error Reporting's LocalDumps; options not given keep what is stored");
    AddSetOptions(*userApps, UserAppsKey(), userAppsOptions,
                  {{"--dump-folder", "Folder of the dumps (REG_EXPAND_SZ); may be empty"},
                   {"--dump-count", "Dumps to keep; 0 removes the value"},
                   {"--dump-type", "0 custom, 1 mini, 2 full"}});
    bool stop = false;
    userApps->add_flag("--stop", stop,
                       "Stop local dumps: delete the global values, and the key when no application's subkey is left");

    SetOptions appOptions;
    std::string exeName;
    bool removeApp = false;
    CLI::App* appCmd = app.add_subcommand(
        "app", "Set one application's dumps (LocalDumps\\NAME.exe); options not given keep what its subkey holds");
    appCmd->add_option("NAME", exeName, "The application's file name, app.exe")->required()->type_name("");
    AddSetOptions(*appCmd, AppKey(), appOptions,
                  {{"--dump-folder", "Folder of its dumps (REG_EXPAND_SZ); may be empty"},
                   {"--dump-count", "Dumps to keep; 0 removes the value"},
                   {"--dump-type", "0 custom, 1 mini, 2 full"},
                   {"--custom-dump-flags", "MINIDUMP_TYPE flags for --dump-type 0: a number, or names joined by | "
                                           "(MiniDumpWithFullMemory|MiniDumpWithHandleData); 0 removes the value"}});
    appCmd->add_flag("--remove", removeApp, "Remove the application's subkey");

    bool json = false, check = false, dryRun = false, force = false;
    std::string file;
    CLI::App* show = app.add_subcommand("show", "Show both keys and each application's subkey, every value with its type (64-bit view)");
    show->add_flag("--json", json, "Machine-readable output (schema version 1)");

    CLI::App* exportCmd = app.add_subcommand("export", "Write both keys and every application's subkey as a desired state that apply restores");
    exportCmd->add_option("FILE", file, "Where to write it (JSON); standard output when not given")->type_name("");

    CLI::App* diagnose = app.add_subcommand("diagnose", "Find what keeps crash dumps from appearing as configured");
    diagnose->add_flag("--json", json, "Machine-readable output (schema version 1)");

    CLI::App* apply = app.add_subcommand("apply", "Apply a desired state from a JSON file; --check reports drift only");
    apply->add_option("FILE", file, "Desired state (JSON, schema version 1)")->required()->type_name("");
    apply->add_flag("--check", check, "Print the drift, write nothing; exit 0 when the machine matches, 1 when not");
    apply->add_flag("--dry-run", dryRun, "Print the plan; write nothing");
    apply->add_flag("--force", force, "Accept numbers outside the values Windows documents");

    CLI::App* schema = app.add_subcommand("schema", "Print the JSON Schema of the file that apply reads and export writes");

    const std::vector<CLI::App*> subcommands{memory, userApps, appCmd, show, exportCmd, diagnose, apply, schema};
    for (CLI::App* sub : subcommands) {
        sub->allow_extras(false);
        sub->footer(footer);
    }

    std::vector<std::string> args;
    if (Failure failure = Arguments(args)) {
        failure.message += L"\n" + FromUtf8(app.help());
        return failure;
    }
    // CLI11 reports a mistyped subcommand only as a missing one.
    const auto known = [&](const std::string& name) {
        for (const CLI::App* sub : subcommands)
            if (sub->get_name() == name) return true;
        return false;
    };
    const auto parsedHelp = [&] {
        const CLI::App* which = &app;
        for (const CLI::App* sub : subcommands)
            if (sub->parsed()) which = sub;
        return FromUtf8(which->help());
    };
    if (!args.empty() && !args.front().empty() && args.front()[0] != '-' && !known(args.front()))
        return {kExitUsage, L"unknown subcommand '" + Shown(FromUtf8(args.front())) + L"'\n" + FromUtf8(app.help())};
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        Out(parsedHelp());
        return {};
    } catch (const CLI::CallForAllHelp&) {
        Out(FromUtf8(app.help("", CLI::AppFormatMode::All)));
        return {};
    } catch (const CLI::CallForVersion& version) {
        Out(FromUtf8(version.what()) + L"\n");
        return {};
    } catch (const CLI::ParseError& e) {
        return {kExitUsage, Shown(FromUtf8(e.what())) + L"\n" + parsedHelp()};
    }

    if (userApps->parsed() && stop) {
        for (const Field& field : UserAppsKey().fields)
            if (userApps->count(field.option) != 0)
                return {kExitUsage, L"--stop: deletes every global value; " + Wide(field.option) + L" cannot go with it\n" +
                                        FromUtf8(userApps->help())};
        return RunSetKey(StopKey(), {}, userAppsOptions.dryRun);
    }
    if (appCmd->parsed()) {
        const std::wstring name = FromUtf8(exeName);
        const std::wstring error = CheckExeName(name);
        if (!error.empty()) return {kExitUsage, L"NAME: " + error + L"\n" + FromUtf8(appCmd->help())};
        DesiredKey desired;
        if (removeApp) {
            for (const Field& field : AppKey().fields)
                if (appCmd->count(field.option) != 0)
                    return {kExitUsage, L"--remove: removes the whole subkey; " + Wide(field.option) +
                                            L" cannot go with it\n" + FromUtf8(appCmd->help())};
            desired.removeKey = true;
        } else {
            if (Failure failure = DesiredFromOptions(*appCmd, AppKey(), appOptions, desired)) {
                failure.message += L"\n" + FromUtf8(appCmd->help());
                return failure;
            }
            desired.createKey = true;
        }
        return RunApp(name, desired, appOptions.dryRun);
    }
    for (const auto& [cmd, key, options] : {std::tuple{memory, &MemoryKey(), &memoryOptions},
                                            std::tuple{userApps, &UserAppsKey(), &userAppsOptions}}) {
        if (!cmd->parsed()) continue;
        DesiredKey desired;
        if (Failure failure = DesiredFromOptions(*cmd, *key, *options, desired)) {
            failure.message += L"\n" + FromUtf8(cmd->help());
            return failure;
        }
        return RunSetKey(*key, desired, options->dryRun);
    }
    if (apply->parsed()) return RunApply(FromUtf8(file), check, dryRun, force);
    if (exportCmd->parsed()) return RunExport(file.empty() ? std::nullopt : std::optional<std::wstring>(FromUtf8(file)));
    if (diagnose->parsed()) return RunDiagnose(json);
    if (schema->parsed()) {
        RunSchema();
        return {};
    }
    return RunShow(json);
}

int Main() {
    const Failure result = Run();
    if (!result.message.empty()) Err(L"dumpcfg: " + result.message + L"\n");
    return result.exitCode;
}

} // namespace
} // namespace dumpcfg

// Nothing leaves the tool as an exception: each one becomes an exit status of the scheme.
int main() {
    try {
        return dumpcfg::Main();
    } catch (const std::bad_alloc&) {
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
    return dumpcfg::kExitInternal;
}
