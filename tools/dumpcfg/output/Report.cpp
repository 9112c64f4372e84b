/*
 * Collects what a run did and sends its messages out: ordinary text through Say, warnings through
 * Warn, which both prints and stores them.
 */
#include "tools/dumpcfg/output/Report.h"

#include "tools/dumpcfg/output/FindingsText.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>

namespace dumpcfg {

void Report::Say(const std::wstring& text) const {
    if (!json) Out(text);
}

void Report::Warn(const Finding& f) {
    Err(WarningText(f));
    warnings.push_back(f);
}

// Adds one entry per plan to keys without clearing it, so a second call would list the plans
// again.
void Report::Outcomes(const wchar_t* drifting, const wchar_t* matching, bool (KeyPlan::*differs)() const) {
    std::transform(plans.begin(), plans.end(), std::back_inserter(keys), [&](const KeyPlan& plan) {
        return std::pair<std::wstring, std::wstring>(plan.Shown(), (plan.*differs)() ? drifting : matching);
    });
}

} // namespace dumpcfg
