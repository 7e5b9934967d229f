// The nearest of a list of valid names to a misspelled one, for "did you mean" hints.
#pragma once

#include <string>
#include <vector>

namespace filigra::tools {

// The number of single-byte insertions, deletions and substitutions that turn a into b.
std::size_t EditDistance(const std::string& a, const std::string& b);

// The candidate nearest to `name` (the first of equals), or "" when there is none or the
// nearest differs in more than half of the name's bytes.
std::string NearestName(const std::string& name, const std::vector<std::string>& candidates);

// " (did you mean 'X'?)" for the nearest candidate, or "".
std::string DidYouMean(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace filigra::tools
