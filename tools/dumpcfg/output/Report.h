#pragma once

#include "tools/dumpcfg/apply/Plan.h"
#include "tools/dumpcfg/apply/Unreached.h"
#include "tools/dumpcfg/apply/Write.h"
#include "tools/dumpcfg/diagnose/Finding.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dumpcfg {

// What one run of a command that plans (memory, user-apps, app, apply,
// export) did: the plan, each key's outcome, the warnings, and at the end
// the exit status. As text it goes out piece by piece; with --json nothing
// reaches standard output but the one object main prints at the end.
struct Report {
    std::string command;
    bool json = false;
    bool dryRun = false;
    bool check = false;
    std::wstring file;                      // apply's and export's file
    std::vector<KeyPlan> plans;
    std::optional<WriteResult> written;
    // When nothing was written: each key and what became of it ("would
    // write", "drift", "matches", "exported", ...).
    std::vector<std::pair<std::wstring, std::wstring>> keys;
    std::vector<Finding> warnings;
    // Keys asked to be gone that the run leaves (the exit status says so too).
    std::vector<Unreached> unreached;
    // show, diagnose, test: their own object is on standard output, so the
    // result object is not printed after it.
    bool objectPrinted = false;

    // Text for standard output; dropped under --json.
    void Say(const std::wstring& text) const;
    // A warning or note: "warning KEY\Value = data: message" on standard error,
    // and in the object.
    void Warn(const Finding& finding);
    // Each plan's key with the outcome named.
    // Each key's outcome by `differs`: what a check compares is more than what a run writes.
    void Outcomes(const wchar_t* drifting, const wchar_t* matching, bool (KeyPlan::*differs)() const = &KeyPlan::Drift);
};

} // namespace dumpcfg
