// dumpcfg: shows and sets Windows' crash dump settings through VyrDumpConfigApi.dll.
#include "Apply.h"
#include "Diagnose.h"
#include "Schema.h"
#include "Settings.h"
#include "Show.h"
#include "Text.h"
#include "Write.h"

#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace dumpcfg {
namespace {

constexpr int kUsageError = ERROR_INVALID_PARAMETER;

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

const CLI::Validator Number32(
    [](std::string& text) {
        DWORD ignored = 0;
        return ParseNumber32(text, ignored) ? std::string() : "'" + text + "' is not a number from 0 to 4294967295";
    },
    "0..4294967295");

const CLI::Validator NonEmpty([](std::string& text) { return text.empty() ? std::string("must not be empty") : std::string(); },
                              "TEXT");

DWORD Number(const std::string& text) {
    DWORD value = 0;
    ParseNumber32(text, value);
    return value;
}

struct Options {
    std::string dumpFile, minidumpDir, crashDumpEnabled, minidumpsCount;
    std::string alwaysKeep, autoReboot, logEvent, overwrite, sendAlert;
    std::string dumpFolder, dumpCount, dumpType;
    std::string file;
    bool dryRun = false;
    bool json = false;
    bool check = false;
};

int RunMemory(const Options& o, const CLI::App& cmd) {
    MemorySettings s = ReadMemorySettings();
    if (cmd.count("--dump-file")) s.dumpFile = FromUtf8(o.dumpFile);
    if (cmd.count("--minidump-dir")) s.minidumpDir = FromUtf8(o.minidumpDir);
    if (cmd.count("--crash-dump-enabled")) s.crashDumpEnabled = Number(o.crashDumpEnabled);
    if (cmd.count("--minidumps-count")) s.minidumpsCount = Number(o.minidumpsCount);
    const auto flag = [&](const char* name, const std::string& value, bool& into) {
        if (cmd.count(name)) into = value == "on";
    };
    flag("--always-keep-memory-dump", o.alwaysKeep, s.alwaysKeepMemoryDump);
    flag("--auto-reboot", o.autoReboot, s.autoReboot);
    flag("--log-event", o.logEvent, s.logEvent);
    flag("--overwrite", o.overwrite, s.overwrite);
    flag("--send-alert", o.sendAlert, s.sendAlert);

    PrintPlan(kCrashControlKey, PlanMemory(s), o.dryRun);
    if (o.dryRun) {
        Out(L"Dry run: nothing written.\n");
        return 0;
    }
    return WriteMemory(s);
}

int RunUserApps(const Options& o, const CLI::App& cmd) {
    UserAppsSettings s = ReadUserAppsSettings();
    if (cmd.count("--dump-folder")) s.dumpFolder = FromUtf8(o.dumpFolder);
    if (cmd.count("--dump-count")) s.dumpCount = Number(o.dumpCount);
    if (cmd.count("--dump-type")) s.dumpType = Number(o.dumpType);

    PrintPlan(kLocalDumpsKey, PlanUserApps(s), o.dryRun);
    if (o.dryRun) {
        Out(L"Dry run: nothing written.\n");
        return 0;
    }
    return WriteUserApps(s);
}

// Arguments as UTF-8, whatever the process's ANSI code page.
std::vector<std::string> Arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(ToUtf8(wide[i]));
    LocalFree(wide);
    return args;
}

int Run() {
    Options o;
    CLI::App app{"Shows and sets how Windows records crash dumps (CrashControl and WER LocalDumps).", "dumpcfg"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Help for every subcommand");
    app.set_version_flag("--version", std::string("dumpcfg ") + VYR_VERSION, "Print the version and exit");

    CLI::App* memory = app.add_subcommand("memory", "Set the kernel memory dump (CrashControl); options not given keep what is stored");
    memory->add_option("--dump-file", o.dumpFile, "Kernel dump file path (REG_EXPAND_SZ)")->check(NonEmpty);
    memory->add_option("--minidump-dir", o.minidumpDir, "Folder of the small memory dumps (REG_EXPAND_SZ)")->check(NonEmpty);
    memory->add_option("--crash-dump-enabled", o.crashDumpEnabled, "0 none, 1 complete, 2 kernel, 3 small, 7 automatic")
        ->check(Number32);
    memory->add_option("--minidumps-count", o.minidumpsCount, "Small dumps to keep; 0 removes the value")->check(Number32);
    const auto onOff = CLI::IsMember({"on", "off"});
    memory->add_option("--always-keep-memory-dump", o.alwaysKeep, "Keep the dump when disk space is low")->check(onOff);
    memory->add_option("--auto-reboot", o.autoReboot, "Restart after the system stops")->check(onOff);
    memory->add_option("--log-event", o.logEvent, "Write an event to the System log")->check(onOff);
    memory->add_option("--overwrite", o.overwrite, "Overwrite an existing dump file")->check(onOff);
    memory->add_option("--send-alert", o.sendAlert, "Send an administrative alert")->check(onOff);
    memory->add_flag("--dry-run", o.dryRun, "Print what would be written; write nothing");

    CLI::App* userApps = app.add_subcommand("user-apps", "Set Windows Error Reporting's LocalDumps; options not given keep what is stored");
    userApps->add_option("--dump-folder", o.dumpFolder, "Folder of the dumps (REG_EXPAND_SZ)");
    userApps->add_option("--dump-count", o.dumpCount, "Dumps to keep; 0 removes the value")->check(Number32);
    userApps->add_option("--dump-type", o.dumpType, "0 custom, 1 mini, 2 full")->check(Number32);
    userApps->add_flag("--dry-run", o.dryRun, "Print what would be written; write nothing");

    CLI::App* show = app.add_subcommand("show", "Show both keys, every value with its type (64-bit view)");
    show->add_flag("--json", o.json, "Machine-readable output (schema version 1)");

    CLI::App* diagnose = app.add_subcommand("diagnose", "Find what keeps crash dumps from appearing as configured");
    diagnose->add_flag("--json", o.json, "Machine-readable output (schema version 1)");

    CLI::App* apply = app.add_subcommand("apply", "Apply a desired state from a JSON file; --check reports drift only");
    apply->add_option("FILE", o.file, "Desired state (JSON, schema version 1)")->required();
    apply->add_flag("--check", o.check, "Print the drift, write nothing; exit 0 when the machine matches, 1 when not");

    CLI::App* schema = app.add_subcommand("schema", "Print the JSON Schema of the file that apply reads");

    const std::vector<CLI::App*> subcommands{memory, userApps, show, diagnose, apply, schema};
    for (CLI::App* sub : subcommands) sub->allow_extras(false);

    std::vector<std::string> args = Arguments();
    // CLI11 reports a mistyped subcommand only as a missing one.
    const auto known = [&](const std::string& name) {
        for (const CLI::App* sub : subcommands)
            if (sub->get_name() == name) return true;
        return false;
    };
    if (!args.empty() && !args.front().empty() && args.front()[0] != '-' && !known(args.front())) {
        Err(L"dumpcfg: unknown subcommand '" + FromUtf8(args.front()) + L"'\n" + FromUtf8(app.help()));
        return kUsageError;
    }
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        const CLI::App* which = &app;
        for (const CLI::App* sub : subcommands)
            if (sub->parsed()) which = sub;
        Out(FromUtf8(which->help()));
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        Out(FromUtf8(app.help("", CLI::AppFormatMode::All)));
        return 0;
    } catch (const CLI::CallForVersion& version) {
        Out(FromUtf8(version.what()) + L"\n");
        return 0;
    } catch (const CLI::ParseError& e) {
        const CLI::App* which = &app;
        for (const CLI::App* sub : subcommands)
            if (sub->parsed()) which = sub;
        Err(L"dumpcfg: " + FromUtf8(e.what()) + L"\n" + FromUtf8(which->help()));
        return kUsageError;
    }

    if (memory->parsed()) return RunMemory(o, *memory);
    if (userApps->parsed()) return RunUserApps(o, *userApps);
    if (apply->parsed()) return RunApply(FromUtf8(o.file), o.check);
    if (schema->parsed()) return RunSchema();
    if (diagnose->parsed()) {
        const std::vector<Finding> findings = Diagnose();
        if (o.json) {
            Out(FromUtf8(DiagnoseJson(findings)));
        } else {
            Out(DiagnoseText(findings));
        }
        return 0;
    }
    if (o.json) {
        Out(FromUtf8(ShowJson()));
    } else {
        Out(ShowText());
    }
    return 0;
}

} // namespace
} // namespace dumpcfg

int main() { return dumpcfg::Run(); }
