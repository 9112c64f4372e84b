#pragma once

#include <string>
#include <vector>

namespace dumpcfg {

enum class Severity { Info, Warning, Error };

// One thing that keeps crash dumps from appearing as configured, or that
// shapes them: where it is, what is stored, and what it means.
struct Finding {
    Severity severity = Severity::Info;
    std::wstring key;        // HKLM\... or HKCU\...
    std::wstring value;      // value name; empty for the key itself
    std::wstring data;       // as stored, with its expansion where it has one
    std::wstring message;
};

std::vector<Finding> Diagnose();

const wchar_t* SeverityName(Severity severity);

// One line per finding: "warning HKLM\...\Value = data: message".
std::wstring DiagnoseText(const std::vector<Finding>& findings);

// {"version": 1, "findings": [{"severity", "key", "value", "data", "message"}]}
std::string DiagnoseJson(const std::vector<Finding>& findings);

} // namespace dumpcfg
