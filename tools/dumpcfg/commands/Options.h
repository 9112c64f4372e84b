#pragma once

#include "tools/dumpcfg/apply/Desired.h"
#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/Exit.h"

#include <CLI/CLI.hpp>

#include <windows.h>

#include <map>
#include <string>

namespace dumpcfg {

// Decimal or 0x-prefixed hexadecimal, 0 to 0xFFFFFFFF.
bool ParseNumber32(const std::string& text, DWORD& value);

// on, off, true, false, yes, no, 1, 0 in any case.
bool ParseOnOff(const std::string& text, bool& on);

// The line a usage error ends with: "See 'dumpcfg memory --help'."
std::wstring UsageHint(const CLI::App& cmd);

// The options of a command that sets a key's values: one a field, as its
// row labels and explains it, then --dry-run and --force.
struct SetOptions {
    std::map<std::string, std::string> given;   // option -> text
    bool dryRun = false;
    bool force = false;
};

void AddSetOptions(CLI::App& cmd, const KeyDef& key, SetOptions& options);

// The options given, as the DLL takes them; a choice by its name or number,
// and --crash-dump-enabled active as 1 with FilterPages on. A value they
// cannot give is a usage failure.
Failure DesiredFromOptions(const CLI::App& cmd, const KeyDef& key, const SetOptions& options, DesiredKey& desired);

// The first of the key's options that was given, or null: for an option that
// cannot go with any of them.
const Field* FirstGiven(const CLI::App& cmd, const KeyDef& key);

} // namespace dumpcfg
