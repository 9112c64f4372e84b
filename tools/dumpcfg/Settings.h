#pragma once

#include "Exit.h"
#include "Registry.h"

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
};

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
};

// The two keys, their values in the order the DLL writes them.
struct KeyDef {
    const wchar_t* path;
    const char* json;   // "memory", "userApps"
    const std::vector<Field>& fields;
    bool memory;        // written by VyrDumps::Memory::Config::Set, else UserApps
};

const KeyDef& MemoryKey();
const KeyDef& UserAppsKey();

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
