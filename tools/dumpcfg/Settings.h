#pragma once

#include "util/Exit.h"
#include "util/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

extern const wchar_t kCrashControlKey[];
extern const wchar_t kLocalDumpsKey[];

// How the DLL writes a value, and so what it must hold to be read back.
enum class Shape {
    Number,   // REG_DWORD, written unchanged
    Count,    // REG_DWORD; 0 removes the value
    Flag,     // REG_DWORD 0 or 1
    Path,     // REG_EXPAND_SZ, neither empty nor absent
    Folder,   // REG_EXPAND_SZ, may be empty; absent stays absent
    Switch,   // REG_DWORD written unchanged, on 1; 0 removes the value
    File,     // REG_SZ; empty removes the value, absent stays absent
    DumpFlags,   // REG_DWORD of MINIDUMP_TYPE flags; 0 removes the value
};

bool IsNumberShape(Shape shape);
bool IsTextShape(Shape shape);
// The DLL removes the value for 0 (numbers) or an empty text.
bool RemovesWhenEmpty(Shape shape);
// The type the DLL stores a text of this shape with.
DWORD TextType(Shape shape);
// The value of a plain text as the DLL stores it.
RawValue PlainText(Shape shape, const std::wstring& text);

// One value the DLL writes: its name in the registry and in the desired
// state file, its shape, what Windows takes when it is absent, and for
// numbers that encode a choice the choices Windows documents.
struct Field {
    const wchar_t* name;
    const char* json;
    const char* option;   // command-line option, "--dump-file"
    Shape shape;
    std::optional<RawValue> absentMeans;   // what the DLL is given when the value is absent
    std::vector<DWORD> allowed;            // empty: any number
    int record = 0;                        // which of the DLL's records writes it (CrashControl: 0 Config, 1 DumpFileConfig)
    // Absent, the global value applies: the DLL writes one anyway (it is
    // given absentMeans), so the tool deletes it again after the call.
    bool inherits = false;
};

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

// "LocalDumps\name" below HKLM.
std::wstring AppPath(const std::wstring& exeName);
// Empty when the name can be an application's subkey (a plain file name),
// else why not.
std::wstring CheckExeName(const std::wstring& name);

// MINIDUMP_TYPE flags: "MiniDumpWithFullMemory|MiniDumpWithHandleData" or a
// number. An empty error when parsed.
std::wstring ParseDumpFlags(const std::wstring& text, DWORD& flags);
// The flags by their names, "MiniDumpNormal" for 0; bits without a name as 0x...
std::wstring DumpFlagNames(DWORD flags);

// What a number means for the values that encode a choice; empty otherwise.
std::wstring Meaning(const std::wstring& name, DWORD number);
// "0 none, 1 complete, 2 kernel, 3 small, 7 automatic".
std::wstring AllowedChoices(const Field& field);
bool IsAllowed(const Field& field, DWORD number);

// "REG_DWORD 7 (automatic)", "REG_EXPAND_SZ %SystemRoot%\MEMORY.DMP", "(absent)",
// "REG_BINARY 01 02 03"; text escaped for printing.
std::wstring Describe(const std::wstring& name, const std::optional<RawValue>& value);

// What the DLL would store for this field given a stored value: the field
// read back as its record takes it, or a failure when it cannot be (a type
// where a number is needed, text the DLL cannot write back).
Failure ReadForDll(const KeySnapshot& key, const Field& field, const std::optional<RawValue>& stored,
                   std::optional<RawValue>& asWritten);

// Whether the value is one the DLL writes from a plain number, flag or text
// of the field, so that the desired state file can give it in that form.
bool IsPlain(const Field& field, const RawValue& value);

} // namespace dumpcfg
