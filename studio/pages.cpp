/*
 * Keeps track of which pages are still there and settles the documents of those that went silent.
 * Heard stamps the asking page, then passes each overdue name to Gone, which closes its unchanged
 * patterns and definitions and clears the page name on changed ones. An empty page name together
 * with the modified flag is what Alive lists as kept.
 */
#include "studio/pages.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace filigra::studio {

namespace {

// A page says it is still here four times within the time it would be taken as gone, and
// at most twice a second.
constexpr std::int64_t kBeatsPerTimeout = 4;
constexpr std::int64_t kShortestBeatMs = 500;

template <typename Docs>
void CloseOrKeep(Docs& docs, const std::string& page) {
    for (auto it = docs.begin(); it != docs.end();) {
        auto& doc = *it->second;
        if (doc.page != page) {
            ++it;
        } else if (!doc.modified) {
            it = docs.erase(it);
        } else {
            doc.page.clear();
            ++it;
        }
    }
}

template <typename Docs>
void ListKept(const Docs& docs, const char* kind, json* kept) {
    for (const auto& [id, doc] : docs) {
        if (doc->page.empty() && doc->modified) {
            kept->push_back({{"doc", id}, {"kind", kind}, {"name", doc->name.utf8}});
        }
    }
}

}  // namespace

void Pages::Heard(const json& body) {
    const std::int64_t now = state_.NowMs();
    const std::string page = PageOf(body);
    if (!page.empty()) {
        state_.pagesSeen[page] = now;
    }
    // Collected first, since erasing inside the loop over pagesSeen would invalidate its iterator.
    // The asking page was stamped above, so its age is 0.
    std::vector<std::string> gone;
    for (const auto& [name, seen] : state_.pagesSeen) {
        if (now - seen > state_.config.pageTimeoutMs) {
            gone.push_back(name);
        }
    }
    for (const std::string& name : gone) {
        state_.pagesSeen.erase(name);
        Gone(name);
    }
}

void Pages::Gone(const std::string& page) {
    CloseOrKeep(state_.patterns, page);
    CloseOrKeep(state_.definitions, page);
    scenes_.PageGone(page);
}

json Pages::Alive(const json&) {
    json kept = json::array();
    ListKept(state_.patterns, "pattern", &kept);
    ListKept(state_.definitions, "definition", &kept);
    scenes_.Kept(&kept);
    // A timeout of 20000 gives 5000; 1200 would give 300, so 500 is sent instead.
    return {{"every", std::max(kShortestBeatMs, state_.config.pageTimeoutMs / kBeatsPerTimeout)},
            {"kept", std::move(kept)}};
}

}  // namespace filigra::studio
