/*
 * Scores each candidate by its edit distance to the given name, keeps the closest if it is close
 * enough, and wraps it as a hint that can be appended to a message.
 */
#include "tools/nearest_name.h"

#include <algorithm>
#include <numeric>

namespace filigra::tools {

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // One row replaces the full table, so `diagonal` saves the previous row's value at j - 1
        // before it is overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string NearestName(const std::string& name, const std::vector<std::string>& candidates) {
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        const std::size_t d = EditDistance(name, candidate);
        // The strict comparison keeps the earlier of equals. For "lits" and "list" the distance is
        // 2, and 2 * 2 does not exceed 4, so "list" is still offered.
        if (best.empty() || d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    // A name that shares too little with every candidate is no misspelling of one.
    if (best.empty() || bestDistance * 2 > std::max(name.size(), best.size())) {
        return "";
    }
    return best;
}

std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string nearest = NearestName(name, candidates);
    return nearest.empty() ? "" : " (did you mean '" + nearest + "'?)";
}

}  // namespace filigra::tools
