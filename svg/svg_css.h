// The style sheets that vector editors write into a drawing (<style>): rules of type, class
// and id selectors and their compounds (path.a#b), in comma-separated lists, with their
// declarations, "!important" among them. Everything else (combinators, attribute selectors,
// pseudo-classes, @-rules) is skipped and said so, never guessed at.
//
// The reader trusts nothing in its text: it bounds the rules it keeps, every loop moves on by
// at least one byte, and what it cannot read it skips to the next place it can.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace filigra::svg {

// Rules of all style sheets of a drawing together; more are skipped with one note.
inline constexpr std::size_t kMaxStyleRules = 10000;

struct CssDeclaration {
    std::string property;  // as written, e.g. "stroke-width"
    std::string value;     // trimmed, without "!important"
    bool important = false;
};

// One compound selector: an element name (empty for any), classes and an id, all of which
// an element must have.
struct CssSelector {
    std::string type;
    std::vector<std::string> classes;
    std::string id;
    // ids, classes and types, as one number that orders as CSS orders them.
    long specificity = 0;
};

struct CssRule {
    CssSelector selector;  // a selector list becomes one rule per selector, in order
    std::vector<CssDeclaration> declarations;
};

// What a sheet holds that was not read: where in its text it starts, and what it is.
struct CssSkipped {
    std::size_t offset = 0;
    std::string what;
};

struct StyleSheet {
    std::vector<CssRule> rules;
    std::vector<CssSkipped> skipped;
};

// Appends the rules of `text` to `sheet`, and what was not read. At most kMaxStyleRules rules
// are kept in all.
void ParseStyleSheet(std::string_view text, StyleSheet* sheet);

// The declarations of a declaration list (a rule's block, or a style attribute), in order;
// those without a name or a colon are left out.
std::vector<CssDeclaration> ParseDeclarations(std::string_view text);

// True when an element of this name, id and class list (separated by white space) has all
// that the selector asks for.
bool SelectorMatches(const CssSelector& selector, std::string_view type, std::string_view id,
                     std::string_view classes);

}  // namespace filigra::svg
