/*
 * Holds the tables that describe each registry value the tool handles, and the key definitions
 * that join a table to its registry path, its section name and the operation that writes it. The
 * tables are function-local statics, built on first use and kept until the program ends. That
 * lifetime matters: KeyDef holds its fields by reference, and the lookups at the end return
 * pointers into the tables. Rows are positional, so a field added in the middle of Field shifts
 * the values of every row.
 */
#include "tools/dumpcfg/settings/Fields.h"

#include <algorithm>

namespace dumpcfg {

// Both paths are relative to HKEY_LOCAL_MACHINE, which the code reading them passes separately.
const wchar_t kCrashControlKey[] = L"System\\CurrentControlSet\\Control\\CrashControl";
const wchar_t kLocalDumpsKey[] = L"SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps";

namespace {

const std::vector<Field>& MemoryFields() {
    static const std::vector<Field> fields{
        {L"CrashDumpEnabled", "crashDumpEnabled", "--crash-dump-enabled", "N",
         "none, complete, kernel, small, automatic (0, 1, 2, 3, 7), or active (1 with --filter-pages on)",
         "0 none, 1 complete, 2 kernel, 3 small, 7 automatic; other numbers only with --force.",
         Shape::Number, RawValue::Dword(7), {{0, L"none"}, {1, L"complete"}, {2, L"kernel"}, {3, L"small"}, {7, L"automatic"}}},
        {L"DumpFile", "dumpFile", "--dump-file", "PATH",
         "Kernel dump file path (REG_EXPAND_SZ)",
         "path of the kernel dump file.",
         Shape::Path, RawValue::Text(L"%SystemRoot%\\MEMORY.DMP"), {}},
        {L"MinidumpDir", "minidumpDir", "--minidump-dir", "PATH",
         "Folder of the small memory dumps (REG_EXPAND_SZ)",
         "folder of the small memory dumps.",
         Shape::Path, RawValue::Text(L"%SystemRoot%\\Minidump"), {}},
        {L"MinidumpsCount", "minidumpsCount", "--minidumps-count", "N",
         "Small dumps to keep; 0 removes the value",
         "small dumps to keep; 0 removes the value.",
         Shape::Count, std::nullopt, {}},
        {L"AlwaysKeepMemoryDump", "alwaysKeepMemoryDump", "--always-keep-memory-dump", "on|off",
         "Keep the dump when disk space is low",
         "keep the dump when disk space is low.",
         Shape::Flag, RawValue::Dword(0), {}},
        {L"AutoReboot", "autoReboot", "--auto-reboot", "on|off",
         "Restart after the system stops",
         "restart after the system stops.",
         Shape::Flag, RawValue::Dword(1), {}},
        {L"LogEvent", "logEvent", "--log-event", "on|off",
         "Write an event to the System log",
         "write an event to the System log.",
         Shape::Flag, RawValue::Dword(1), {}},
        {L"Overwrite", "overwrite", "--overwrite", "on|off",
         "Overwrite an existing dump file",
         "overwrite an existing dump file.",
         Shape::Flag, RawValue::Dword(1), {}},
        {L"SendAlert", "sendAlert", "--send-alert", "on|off",
         "Send an administrative alert",
         "send an administrative alert.",
         Shape::Flag, RawValue::Dword(0), {}},
        {L"DedicatedDumpFile", "dedicatedDumpFile", "--dedicated-dump-file", "PATH",
         "File the kernel writes its dump to instead of the page file (REG_SZ); \"\" removes it",
         "file the kernel writes its dump to when the page file cannot hold it; not empty.",
         Shape::File, std::nullopt, {}, 1},
        {L"DumpFileSize", "dumpFileSize", "--dump-file-size", "MIB",
         "Size of the dedicated dump file in MiB; 0 removes the value",
         "size of the dedicated dump file in MiB; 0 removes the value.",
         Shape::Count, std::nullopt, {}, 1},
        {L"IgnorePagefileSize", "ignorePagefileSize", "--ignore-pagefile-size", "on|off",
         "Write to the dedicated dump file whatever the page file's size; off removes the value",
         "write the dump to the dedicated file whatever the page file's size.",
         Shape::Switch, std::nullopt, {}, 1},
        {L"FilterPages", "filterPages", "--filter-pages", "on|off",
         "With --crash-dump-enabled 1: the active memory dump; off removes the value",
         "with crashDumpEnabled 1: the active memory dump, without pages of no use for debugging.",
         Shape::Switch, std::nullopt, {}, 1}};
    return fields;
}

// Shared by the global and the per-application table, so both options show the same help.
constexpr char kCustomDumpFlagsHelp[] = "MINIDUMP_TYPE flags for --dump-type 0: a number, or names joined by | "
                                        "(MiniDumpWithFullMemory|MiniDumpWithHandleData); 0 removes the value";

// The rows are the defaults for all applications. DumpType has 1, mini, as the meaning of an
// absent value and does not inherit, as there is no level above it but Windows' default.
// CustomDumpFlags carries kToolWrites in the place of a record number.
const std::vector<Field>& UserAppsFields() {
    static const std::vector<Field> fields{
        {L"DumpFolder", "dumpFolder", "--dump-folder", "PATH",
         "Folder of the dumps (REG_EXPAND_SZ); may be empty",
         "folder of the dumps; may be empty.",
         Shape::Folder, std::nullopt, {}},
        {L"DumpCount", "dumpCount", "--dump-count", "N",
         "Dumps to keep; 0 removes the value",
         "dumps to keep; 0 removes the value.",
         Shape::Count, std::nullopt, {}},
        {L"DumpType", "dumpType", "--dump-type", "N",
         "custom, mini, full, or 0, 1, 2",
         "0 custom, 1 mini, 2 full; other numbers only with --force.",
         Shape::Number, RawValue::Dword(1), {{0, L"custom"}, {1, L"mini"}, {2, L"full"}}},
        // The DLL's record has no such member: the tool writes it itself.
        {L"CustomDumpFlags", "customDumpFlags", "--custom-dump-flags", "FLAGS",
         kCustomDumpFlagsHelp,
         "the global MINIDUMP_TYPE flags, used with dumpType 0 where an application has none of its own; a number, "
         "or names joined by |; 0 removes the value. Written by the tool itself (the DLL's record has no such member).",
         Shape::DumpFlags, std::nullopt, {}, kToolWrites}};
    return fields;
}

// The same names as the global table, but two rows differ in how they are written. DumpType ends
// in 0, true: record 0, and inherits set, so the 1 given to the DLL for an absent value does not
// stay behind to hide the global type. CustomDumpFlags keeps record 0 here, as the DLL's record
// for one application can hold it.
const std::vector<Field>& AppFields() {
    static const std::vector<Field> fields{
        {L"DumpFolder", "dumpFolder", "--dump-folder", "PATH",
         "Folder of its dumps (REG_EXPAND_SZ); may be empty",
         "folder of this application's dumps; may be empty.",
         Shape::Folder, std::nullopt, {}},
        {L"DumpCount", "dumpCount", "--dump-count", "N",
         "Dumps to keep; 0 removes the value",
         "dumps to keep; 0 removes the value.",
         Shape::Count, std::nullopt, {}},
        {L"DumpType", "dumpType", "--dump-type", "N",
         "custom, mini, full, or 0, 1, 2",
         "0 custom, 1 mini, 2 full; other numbers only with --force.",
         Shape::Number, RawValue::Dword(1), {{0, L"custom"}, {1, L"mini"}, {2, L"full"}}, 0, true},
        {L"CustomDumpFlags", "customDumpFlags", "--custom-dump-flags", "FLAGS",
         kCustomDumpFlagsHelp,
         "MINIDUMP_TYPE flags, used with dumpType 0; a number, or names joined by |; 0 removes the value.",
         Shape::DumpFlags, std::nullopt, {}}};
    return fields;
}

// Not options of their own (--stop deletes them all), nor in the apply file.
const std::vector<Field>& StopFields() {
    static const std::vector<Field> fields{
        {L"DumpFolder", "dumpFolder", "--dump-folder", "PATH", "", "", Shape::Folder, std::nullopt, {}},
        {L"DumpCount", "dumpCount", "--dump-count", "N", "", "", Shape::Count, std::nullopt, {}},
        {L"DumpType", "dumpType", "--dump-type", "N", "", "", Shape::Number, std::nullopt, {{0, L"custom"}, {1, L"mini"}, {2, L"full"}}},
        {L"CustomDumpFlags", "customDumpFlags", "--custom-dump-flags", "FLAGS", "", "", Shape::DumpFlags, std::nullopt, {}}};
    return fields;
}

} // namespace

// The initializer binds the reference in KeyDef to the static table, so no copy is made and a
// Field pointer taken through the key stays valid.
const KeyDef& MemoryKey() {
    static const KeyDef key{kCrashControlKey, "memory", MemoryFields(), Writer::Memory};
    return key;
}

const KeyDef& UserAppsKey() {
    static const KeyDef key{kLocalDumpsKey, "userApps", UserAppsFields(), Writer::UserApps};
    return key;
}

// The path is that of the parent key. To reach one application's values, build the path with
// AppPath; reading this one gives the global values instead.
const KeyDef& AppKey() {
    static const KeyDef key{kLocalDumpsKey, "apps", AppFields(), Writer::App};
    return key;
}

// Same path and section name as UserAppsKey. The two are told apart by writer and by their fields,
// not by path or json.
const KeyDef& StopKey() {
    static const KeyDef key{kLocalDumpsKey, "userApps", StopFields(), Writer::Stop};
    return key;
}

// The pointer goes into the key's static table and must not be freed. Null is an ordinary answer,
// for a value in the registry that the tool has no row for.
const Field* FindField(const KeyDef& def, const std::wstring& name) {
    const auto found =
        std::find_if(def.fields.begin(), def.fields.end(), [&](const Field& f) { return SameName(f.name, name); });
    return found == def.fields.end() ? nullptr : &*found;
}

bool IsField(const KeyDef& def, const std::wstring& name) { return FindField(def, name) != nullptr; }

// DumpType is found in the global table before the application's, which does no harm as their
// choices agree. A name such as DumpFolder gives null although it is a field, since its row has
// neither choices nor flags.
const Field* FieldWithMeaning(const std::wstring& name) {
    for (const KeyDef* def : {&MemoryKey(), &UserAppsKey(), &AppKey(), &StopKey()})
        if (const Field* field = FindField(*def, name))
            if (!field->choices.empty() || field->shape == Shape::DumpFlags) return field;
    return nullptr;
}

// "app.exe" gives the LocalDumps path followed by \app.exe.
std::wstring AppPath(const std::wstring& exeName) { return std::wstring(kLocalDumpsKey) + L"\\" + exeName; }

} // namespace dumpcfg
