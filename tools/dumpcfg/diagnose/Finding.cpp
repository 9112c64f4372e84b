#include "tools/dumpcfg/diagnose/Finding.h"

#include "tools/dumpcfg/settings/ValueText.h"
#include "tools/dumpcfg/util/Text.h"

#include <algorithm>

namespace dumpcfg {

const wchar_t* SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Error: return L"error";
    case Severity::Warning: return L"warning";
    case Severity::Info: break;
    }
    return L"info";
}

Severity Highest(const std::vector<Finding>& findings) {
    // Relies on the enumerators being declared from Info up to Error; reordering them would change
    // which finding counts as highest.
    const auto highest = std::max_element(findings.begin(), findings.end(),
                                          [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
    return highest == findings.end() ? Severity::Info : highest->severity;
}

void Collector::Add(Severity severity, const std::wstring& key, const std::wstring& value, const std::wstring& data,
                    const std::wstring& message) {
    findings.push_back({severity, key, value, data, message});
}

void Collector::Plan(std::vector<KeySnapshot> keys) {
    planned = std::move(keys);
    plannedPaths = NameIndex(planned, [](const KeySnapshot& k) -> const std::wstring& { return k.path; });
}

KeySnapshot Collector::Take(HKEY root, const std::wstring& path, REGSAM view) const {
    if (root == HKEY_LOCAL_MACHINE && view == kView64) {
        const size_t key = plannedPaths.Find(path);
        if (key != NameIndex::npos) return planned[key];
    }
    return TakeSnapshot(root, path, view);
}

bool Collector::Readable(const KeySnapshot& key) {
    if (key.error == 0) return true;
    Add(Severity::Error, key.Shown(), L"", L"(cannot be read)", (key.why.empty() ? L"" : key.why + L": ") + DescribeError(key.error));
    return false;
}

void Collector::CheckTypes(const KeySnapshot& key, const KeyDef& def) {
    for (const Field& field : def.fields) {
        const RawValue* value = key.Find(field.name);
        // An absent value has no type to judge, so it is not an error.
        if (value == nullptr) continue;
        const bool number = IsNumberShape(field.shape);
        const bool fits = number ? AsNumber(*value).has_value() : AsText(*value).has_value();
        if (!fits)
            Add(Severity::Error, key.Shown(), field.name, Data(field.name, *value),
                number ? L"stored with the wrong type; Windows reads a REG_DWORD here"
                       : L"stored with the wrong type; Windows reads a REG_EXPAND_SZ or REG_SZ here");
    }
}

std::wstring Data(const std::wstring& name, const std::optional<RawValue>& value) {
    std::wstring text = Describe(name, value);
    if (value && value->type == REG_EXPAND_SZ) {
        if (const auto stored = AsText(*value)) {
            const std::wstring expanded = Expand(*stored);
            // The expansion is added only where it differs, so a REG_EXPAND_SZ without variables
            // is not shown twice.
            if (expanded != *stored) text += L" (expands to " + Shown(expanded) + L")";
        }
    }
    return text;
}

} // namespace dumpcfg
