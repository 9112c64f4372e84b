#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace dumpcfg {

// The registry's order of names: ordinal and case-insensitive, as
// CompareStringOrdinal compares them, so that two names are equivalent in it
// exactly when SameName holds. For std::set and std::map of names.
struct NameOrder {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// The positions of a list's names, sorted once in the registry's order: a
// name is found in a logarithmic number of comparisons instead of by a scan
// of the list. The list is not held; the index stands for it as it was.
class NameIndex {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    NameIndex() = default;
    // nameOf gives an item's name.
    template <typename Items, typename NameOf>
    NameIndex(const Items& items, NameOf nameOf) {
        sorted_.reserve(items.size());
        size_t position = 0;
        std::transform(std::begin(items), std::end(items), std::back_inserter(sorted_),
                       [&](const auto& item) { return std::pair<std::wstring, size_t>(nameOf(item), position++); });
        Sort();
    }
    // A list of names itself.
    explicit NameIndex(const std::vector<std::wstring>& names)
        : NameIndex(names, [](const std::wstring& name) -> const std::wstring& { return name; }) {}

    // The first position that holds the name (registry names are
    // case-insensitive), as a scan from the front would find it; or npos.
    size_t Find(const std::wstring& name) const;
    bool Contains(const std::wstring& name) const { return Find(name) != npos; }

private:
    void Sort();
    std::vector<std::pair<std::wstring, size_t>> sorted_;
};

} // namespace dumpcfg
