#pragma once

#include "tools/dumpcfg/settings/Shape.h"
#include "tools/dumpcfg/util/RawValue.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

extern const wchar_t kCrashControlKey[];
extern const wchar_t kLocalDumpsKey[];

// A number that encodes a choice, and what it means: 7 "automatic".
struct Choice {
    DWORD number;
    const wchar_t* meaning;
};

// One value the DLL writes: its name in the registry and in the desired
// state file, its command-line option with the label and help text --help
// shows, what the apply file's schema says of it, its shape, what Windows
// takes when it is absent, and for numbers that encode a choice the choices
// Windows documents. A new value is one row: the options, show, export,
// apply and the schema all read it.
struct Field {
    const wchar_t* name;
    const char* json;
    const char* option;   // command-line option, "--dump-file"
    const char* label;    // what the option takes in --help: "N", "on|off", "PATH"
    const char* help;
    const char* schema;   // the schema's description after "Name (REG_DWORD): "
    Shape shape;
    std::optional<RawValue> absentMeans;   // what the DLL is given when the value is absent
    std::vector<Choice> choices;           // empty: any number
    int record = 0;                        // which of the DLL's records writes it (CrashControl: 0 Config, 1 DumpFileConfig); kToolWrites: none
    // Absent, the global value applies: the DLL writes one anyway (it is
    // given absentMeans), so the tool deletes it again after the call.
    bool inherits = false;
};

// Field::record of a value no record of the DLL holds: the tool writes it.
constexpr int kToolWrites = -1;

// Which of the DLL's operations writes the key.
enum class Writer {
    Memory,     // VyrDumps::Memory::Config::Set and DumpFileConfig::Set
    UserApps,   // VyrDumps::UserApps::Config::Set
    App,        // VyrDumps::UserApps::AppConfig::Set and Remove: LocalDumps\<name>
    Stop,       // VyrDumps::UserApps::Dumps::Stop
};

// The two keys, their values in the order the DLL writes them.
struct KeyDef {
    const wchar_t* path;
    const char* json;   // "memory", "userApps"
    const std::vector<Field>& fields;
    Writer writer;
};

const KeyDef& MemoryKey();
const KeyDef& UserAppsKey();
// One application's subkey of LocalDumps; its path is the parent's.
const KeyDef& AppKey();
// The global values that stopping local dumps deletes.
const KeyDef& StopKey();

// The field of that name (registry names are case-insensitive), or null.
const Field* FindField(const KeyDef& def, const std::wstring& name);
bool IsField(const KeyDef& def, const std::wstring& name);
// The first field of any key with that name that encodes a choice or holds
// dump flags: what its numbers mean wherever a value of that name is shown.
const Field* FieldWithMeaning(const std::wstring& name);

// "LocalDumps\name" below HKLM.
std::wstring AppPath(const std::wstring& exeName);

} // namespace dumpcfg
