/*
 * Finds the known word closest to a mistyped one, by counting the slips between them and refusing
 * a match that needs too many.
 */
#include "tools/dumpcfg/commands/Suggest.h"

#include <algorithm>
#include <cctype>

namespace dumpcfg {

size_t EditDistance(const std::string& a, const std::string& b) {
    const auto same = [&](size_t i, size_t j) {
        return std::tolower(static_cast<unsigned char>(a[i])) == std::tolower(static_cast<unsigned char>(b[j]));
    };
    // Three rows: two letters swapped count as one slip.
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
            // before is the row two up: "hte" against "the" takes before[0] + 1 = 1 here, where
            // two replacements would cost 2.
            if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) row[j] = std::min(row[j], before[j - 2] + 1);
        }
        before.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    // Leading dashes do not count: "--dryrn" has 5 letters, 5 / 4 = 1, so one slip is allowed.
    const size_t allowed = std::min<size_t>(3, std::max<size_t>(1, letters / 4));
    std::string best;
    size_t bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        const size_t distance = EditDistance(word, candidate);
        // Strictly less, so of equally near candidates the first in the list wins.
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace dumpcfg
