#pragma once

#include "tools/dumpcfg/settings/Fields.h"
#include "tools/dumpcfg/util/NameIndex.h"
#include "tools/dumpcfg/util/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

enum class Severity { Info, Warning, Error };

const wchar_t* SeverityName(Severity severity);

// One thing that keeps crash dumps from appearing as configured, or that
// shapes them: where it is, what is stored, and what it means.
struct Finding {
    Severity severity = Severity::Info;
    std::wstring key;        // HKLM\... or HKCU\...
    std::wstring value;      // value name; empty for the key itself
    std::wstring data;       // as stored, with its expansion where it has one
    std::wstring message;
};

// The highest severity among the findings; Info when there are none.
Severity Highest(const std::vector<Finding>& findings);

// The findings of every check, in the order the checks run.
struct Collector {
    std::vector<Finding> findings;
    // Keys in the state a run plans, by HKLM path: the checks read these
    // instead of the machine's, to say what the state would bring.
    std::vector<KeySnapshot> planned;
    NameIndex plannedPaths;   // planned's paths

    void Plan(std::vector<KeySnapshot> keys);

    // The key as the checks see it: its planned state, else the machine's.
    KeySnapshot Take(HKEY root, const std::wstring& path, REGSAM view = kView64) const;

    void Add(Severity severity, const std::wstring& key, const std::wstring& value, const std::wstring& data,
             const std::wstring& message);

    // A key that cannot be read hides what it holds: an error, said once.
    bool Readable(const KeySnapshot& key);

    // A value the DLL writes, stored with a type Windows does not expect there.
    void CheckTypes(const KeySnapshot& key, const KeyDef& def);
};

// A value as a finding shows it: described, and what a REG_EXPAND_SZ expands to.
std::wstring Data(const std::wstring& name, const std::optional<RawValue>& value);

} // namespace dumpcfg
