/*
 * Ties the subcommands' names and help lines to the functions that build them. A Setup function is
 * handed the CLI::App of its subcommand, adds its options there and returns the Command whose Run
 * does the work. The functions are declared here and defined in the commands' own files, so a name
 * or parameter that does not match shows up only when linking.
 */
#include "tools/dumpcfg/commands/Command.h"

namespace dumpcfg {

// Each in its own file: commands/<Name>.cpp.
std::unique_ptr<Command> SetupMemory(CLI::App& cmd);
std::unique_ptr<Command> SetupUserApps(CLI::App& cmd);
std::unique_ptr<Command> SetupApp(CLI::App& cmd);
std::unique_ptr<Command> SetupShow(CLI::App& cmd);
std::unique_ptr<Command> SetupExport(CLI::App& cmd);
std::unique_ptr<Command> SetupDiagnose(CLI::App& cmd);
std::unique_ptr<Command> SetupTest(CLI::App& cmd);
std::unique_ptr<Command> SetupApply(CLI::App& cmd);
std::unique_ptr<Command> SetupSchema(CLI::App& cmd);

// Built at the first call and kept until the process ends, so the reference, and pointers to its
// entries, stay valid for the whole run.
const std::vector<CommandEntry>& CommandTable() {
    static const std::vector<CommandEntry> table{
        {"memory", "Set the kernel memory dump (CrashControl); options not given keep what is stored", SetupMemory},
        {"user-apps", "Set Windows Error Reporting's LocalDumps; options not given keep what is stored", SetupUserApps},
        {"app", "Set one application's dumps (LocalDumps\\NAME.exe); options not given keep what its subkey holds",
         SetupApp},
        {"show", "Show both keys and each application's subkey, every value with its type (64-bit view)", SetupShow},
        {"export", "Write both keys and every application's subkey as a desired state that apply restores",
         SetupExport},
        {"diagnose", "Find what keeps crash dumps from appearing as configured", SetupDiagnose},
        {"test", "Crash a canary and check that a dump of the configured kind appears where the settings say",
         SetupTest},
        {"apply", "Apply a desired state from a JSON file; --check reports drift only", SetupApply},
        {"schema", "Print the JSON Schema of the file that apply reads and export writes", SetupSchema}};
    return table;
}

} // namespace dumpcfg
