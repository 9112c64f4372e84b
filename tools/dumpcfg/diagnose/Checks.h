#pragma once

#include "tools/dumpcfg/diagnose/Finding.h"

#include <windows.h>

#include <string>
#include <vector>

namespace dumpcfg {

// A key a check reads, as it asks the Collector for it.
struct CheckedKey {
    HKEY root;
    const wchar_t* path;
    REGSAM view;
};

// One check and every key it reads: diagnose runs each check, the advice
// before a write the checks that read a key the write changes.
struct DiagnoseCheck {
    void (*run)(Collector&);
    std::vector<CheckedKey> reads;

    // Reads one of the keys, HKLM paths in the 64-bit view (a write's keys).
    bool Reads(const std::vector<std::wstring>& changed) const;
};

// The checks in the order their findings are listed.
const std::vector<DiagnoseCheck>& DiagnoseChecks();

// The checks that read one of the changed keys, in that order.
std::vector<const DiagnoseCheck*> ChecksReading(const std::vector<std::wstring>& changed);

// Every check, each adding what it finds.
std::vector<Finding> Diagnose();

// What diagnose would find, warnings and errors, once the planned keys are
// written: the checks that read a changed key (HKLM paths), each reading the
// planned keys instead of the machine's.
std::vector<Finding> DiagnosePlanned(std::vector<KeySnapshot> planned, const std::vector<std::wstring>& changed);

} // namespace dumpcfg
