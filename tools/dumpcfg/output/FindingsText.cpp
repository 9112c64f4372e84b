/*
 * Prints findings as lines of text: DiagnoseText a whole list, WarningText a single one that may
 * lack a value.
 */
#include "tools/dumpcfg/output/FindingsText.h"

#include "tools/dumpcfg/util/Text.h"

namespace dumpcfg {

std::wstring DiagnoseText(const std::vector<Finding>& findings) {
    std::wstring text;
    for (const Finding& f : findings) {
        text += std::wstring(SeverityName(f.severity)) + L" " + Shown(f.key);
        if (!f.value.empty()) text += L"\\" + Shown(f.value);
        text += L" = " + Shown(f.data) + L": " + Shown(f.message) + L"\n";
    }
    // An empty list still prints a line, so silence is not mistaken for a result.
    if (findings.empty()) text = L"No findings.\n";
    return text;
}

std::wstring WarningText(const Finding& f) {
    std::wstring line = std::wstring(SeverityName(f.severity));
    // With neither value nor data the key is left out, giving "warning: message".
    if (!f.value.empty() || !f.data.empty()) {
        line += L" " + Shown(f.key);
        if (!f.value.empty()) line += L"\\" + Shown(f.value);
        line += L" = " + Shown(f.data);
    }
    return line + L": " + Shown(f.message) + L"\n";
}

} // namespace dumpcfg
