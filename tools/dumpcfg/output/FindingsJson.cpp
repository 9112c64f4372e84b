/*
 * Writes findings as JSON. DiagnoseJson wraps a list of them in a versioned document, and
 * FindingJson makes each entry, which also lets other documents list findings in the same form.
 */
#include "tools/dumpcfg/output/FindingsJson.h"

#include "tools/dumpcfg/settings/ValueJson.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>
#include <iterator>

namespace dumpcfg {

OrderedJson FindingJson(const Finding& f) {
    OrderedJson item;
    item["severity"] = ToUtf8(SeverityName(f.severity));
    item["key"] = ToUtf8(Shown(f.key));
    // A finding without a value name gets null, not an empty string.
    item["value"] = f.value.empty() ? OrderedJson(nullptr) : OrderedJson(ToUtf8(Shown(f.value)));
    item["data"] = ToUtf8(Shown(f.data));
    item["message"] = ToUtf8(Shown(f.message));
    return item;
}

std::string DiagnoseJson(const std::vector<Finding>& findings) {
    OrderedJson doc;
    doc["version"] = 1;
    // Made an array up front so that an empty list is written as [] and not null.
    doc["findings"] = OrderedJson::array();
    std::transform(findings.begin(), findings.end(), std::back_inserter(doc["findings"]), FindingJson);
    return doc.dump(2) + "\n";
}

} // namespace dumpcfg
