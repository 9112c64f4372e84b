#include "tools/dumpcfg/util/NameIndex.h"

#include <windows.h>

namespace dumpcfg {

bool NameOrder::operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

void NameIndex::Sort() {
    // Stable: of names given twice, the first position comes first.
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const auto& a, const auto& b) { return NameOrder()(a.first, b.first); });
}

size_t NameIndex::Find(const std::wstring& name) const {
    const auto found = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                                        [](const auto& entry, const std::wstring& n) { return NameOrder()(entry.first, n); });
    if (found == sorted_.end() || NameOrder()(name, found->first)) return npos;
    return found->second;
}

} // namespace dumpcfg
