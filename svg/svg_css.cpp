/*
 * Turns style sheet text into rules and declaration lists, and tests a selector against an
 * element. Comments are first blanked to spaces of equal length, so the offsets kept with skipped
 * parts still fit the original text. ParseStyleSheet then goes from one block to the next: it
 * splits the text before the block at commas, makes a rule of each selector it can read and notes
 * what it passes over. The searches for separators and block ends treat quotes and backslashes
 * alike, so a brace or semicolon inside a string ends nothing.
 */
#include "svg/svg_css.h"

#include <algorithm>

namespace filigra::svg {

namespace {

// Longest piece of a skipped rule or selector quoted in its note.
constexpr std::size_t kMaxQuoted = 60;
// Weights of ids and classes in a specificity; counts above kMaxCount weigh as kMaxCount.
constexpr long kIdWeight = 1000000;
constexpr long kClassWeight = 1000;
// The cap keeps the parts of the sum apart: 999 classes weigh 999000, still less than one id. The
// largest sum, 999999001, also fits a 32-bit long.
constexpr long kMaxCount = 999;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsNameByte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || u >= 0x80;
}

std::string Quoted(std::string_view text) {
    text = Trim(text);
    std::string out(text.substr(0, kMaxQuoted));
    std::replace_if(
        out.begin(), out.end(), [](char c) { return IsSpace(c); }, ' ');
    return out.size() < text.size() ? out + "..." : out;
}

// The text with its comments as spaces (line ends kept), so that offsets stay those of the
// sheet. A comment that does not end runs to the end.
std::string WithoutComments(std::string_view text) {
    std::string out(text);
    char quote = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (quote != 0) {
            if (c == '\\') {
                // An escaped quote does not end the string.
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            // The search starts past both opening bytes, so that their star cannot also serve as
            // the star of the end.
            const std::size_t end = out.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (std::size_t k = i; k < stop; ++k) {
                if (out[k] != '\n') {
                    out[k] = ' ';
                }
            }
            i = stop - 1;
        }
    }
    return out;
}

// The first of `stops` at the top level of `text` from `from` (outside strings, parentheses
// and brackets); npos when there is none.
std::size_t FindTopLevel(std::string_view text, std::size_t from, std::string_view stops) {
    char quote = 0;
    // Counts open brackets of either kind. It does not go below 0, so a stray closing one hides no
    // later stop. In "url(a;b);c" the first semicolon found is the one after the parenthesis.
    int depth = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (depth == 0 && stops.find(c) != std::string_view::npos) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The end of the block that opens at `open` (its '}'), nested blocks and strings passed
// over; the text's end when it does not close.
std::size_t BlockEnd(std::string_view text, std::size_t open) {
    char quote = 0;
    // Becomes 1 at the brace that open points to: "{a{b}c}" counts 1, 2, 1, 0, and the place of
    // the last brace is returned.
    long depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return text.size();
}

// A name at `at`: name bytes, not starting with a digit. Moves past it.
bool TakeName(std::string_view text, std::size_t* at, std::string* name) {
    std::size_t i = *at;
    if (i >= text.size() || !IsNameByte(text[i]) || (text[i] >= '0' && text[i] <= '9')) {
        return false;
    }
    while (i < text.size() && IsNameByte(text[i])) {
        ++i;
    }
    *name = std::string(text.substr(*at, i - *at));
    *at = i;
    return true;
}

// A compound selector of a type (or *), classes and one id; false for anything else.
bool ParseSelector(std::string_view text, CssSelector* selector) {
    text = Trim(text);
    if (text.empty()) {
        return false;
    }
    std::size_t at = 0;
    long types = 0;
    if (text[0] == '*') {
        at = 1;
    } else if (TakeName(text, &at, &selector->type)) {
        types = 1;
    }
    long classes = 0;
    long ids = 0;
    while (at < text.size()) {
        // The byte before the next name decides: '.' adds a class, the first '#' sets the id. A
        // space, '>' or ':' fails here or below, so "a b" and "a:hover" are refused. After a
        // failure the selector may be partly filled, and the caller drops it.
        const char c = text[at++];
        std::string name;
        if (!TakeName(text, &at, &name)) {
            return false;
        }
        if (c == '.') {
            selector->classes.push_back(name);
            ++classes;
        } else if (c == '#' && selector->id.empty()) {
            selector->id = name;
            ++ids;
        } else {
            return false;
        }
    }
    if (at == 0) {
        return false;
    }
    // For path.a#b this is 1000000 + 1000 + 1 = 1001001.
    selector->specificity =
        std::min(ids, kMaxCount) * kIdWeight + std::min(classes, kMaxCount) * kClassWeight + types;
    return true;
}

// Expects text without comments. Cuts at semicolons outside strings and brackets, then cuts a
// piece at its first colon, so that later colons, as in a url, stay in the value.
std::vector<CssDeclaration> DeclarationsOf(std::string_view text) {
    std::vector<CssDeclaration> declarations;
    std::size_t from = 0;
    // The last piece ends at text.size(), which puts from one past the size and ends the loop; a
    // from equal to the size is still good for substr.
    while (from <= text.size()) {
        std::size_t end = FindTopLevel(text, from, ";");
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view item = text.substr(from, end - from);
        const std::size_t colon = item.find(':');
        if (colon != std::string_view::npos) {
            CssDeclaration declaration;
            const std::string_view name = Trim(item.substr(0, colon));
            std::string_view value = Trim(item.substr(colon + 1));
            // The last '!' is tried: "red ! Important" gives the value "red" and sets the flag.
            // With another word after it the value stays whole.
            const std::size_t bang = value.rfind('!');
            if (bang != std::string_view::npos) {
                std::string word(Trim(value.substr(bang + 1)));
                std::transform(word.begin(), word.end(), word.begin(), [](char c) {
                    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
                });
                if (word == "important") {
                    declaration.important = true;
                    value = Trim(value.substr(0, bang));
                }
            }
            // A name with other bytes in it, such as an inner space, drops this declaration alone.
            const bool named = !name.empty() && std::all_of(name.begin(), name.end(), IsNameByte);
            if (named) {
                declaration.property = std::string(name);
                declaration.value = std::string(value);
                declarations.push_back(std::move(declaration));
            }
        }
        from = end + 1;
    }
    return declarations;
}

}  // namespace

std::vector<CssDeclaration> ParseDeclarations(std::string_view text) {
    return DeclarationsOf(WithoutComments(text));
}

void ParseStyleSheet(std::string_view original, StyleSheet* sheet) {
    const std::string clean = WithoutComments(original);
    const std::string_view text = clean;
    bool full = sheet->rules.size() >= kMaxStyleRules;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSpace(text[at])) {
            ++at;
        }
        // The markers that hide a sheet from old HTML readers are no rules.
        if (text.compare(at, 4, "<!--") == 0 || text.compare(at, 3, "-->") == 0) {
            at += text[at] == '<' ? 4 : 3;
            continue;
        }
        if (at >= text.size()) {
            break;
        }
        const std::size_t start = at;
        if (text[at] == '@') {
            // A ';' first means a rule without a block, a '{' first one whose block is passed over
            // whole, nested rules included. The note quotes just what stands before either.
            const std::size_t stop = FindTopLevel(text, at, ";{");
            const std::size_t end = stop == std::string_view::npos ? text.size()
                                    : text[stop] == ';'            ? stop
                                                                   : BlockEnd(text, stop);
            sheet->skipped.push_back(
                {start, "the rule " + Quoted(text.substr(start, std::min(end, stop) - start))});
            at = end + 1;
            continue;
        }
        const std::size_t open = FindTopLevel(text, at, "{}");
        // A '}' met first, or no brace at all, means that no block opens here; reading goes on
        // after the stray brace or stops at the end.
        if (open == std::string_view::npos || text[open] == '}') {
            const std::size_t end = open == std::string_view::npos ? text.size() : open;
            sheet->skipped.push_back(
                {start, "the text " + Quoted(text.substr(start, end - start)) + " (no rule)"});
            at = end + 1;
            continue;
        }
        const std::size_t close = BlockEnd(text, open);
        const std::vector<CssDeclaration> declarations =
            DeclarationsOf(text.substr(open + 1, close - open - 1));
        const std::string_view prelude = text.substr(start, open - start);
        std::size_t from = 0;
        while (from <= prelude.size()) {
            std::size_t comma = FindTopLevel(prelude, from, ",");
            if (comma == std::string_view::npos) {
                comma = prelude.size();
            }
            const std::string_view part = prelude.substr(from, comma - from);
            CssRule rule;
            // A selector that cannot be read loses just its own place: "a, b c, .d" gives rules
            // for a and .d and a note for b c.
            if (!ParseSelector(part, &rule.selector)) {
                sheet->skipped.push_back(
                    {start + from,
                     "the selector " + Quoted(part) + " (only names, classes and ids are read)"});
            } else if (sheet->rules.size() < kMaxStyleRules) {
                // Copied, not moved: the other selectors of the list need the same declarations.
                rule.declarations = declarations;
                sheet->rules.push_back(std::move(rule));
            } else if (!full) {
                full = true;
                sheet->skipped.push_back(
                    {start + from, "the rules after the first " + std::to_string(kMaxStyleRules)});
            }
            from = comma + 1;
        }
        at = close + 1;
    }
}

bool SelectorMatches(const CssSelector& selector, std::string_view type, std::string_view id,
                     std::string_view classes) {
    // An empty type or id in the selector asks for nothing.
    if ((!selector.type.empty() && selector.type != type) ||
        (!selector.id.empty() && selector.id != Trim(id))) {
        return false;
    }
    for (const std::string& wanted : selector.classes) {
        // Whole words are compared, so the class list "ab a" has the class a, but "ab" alone does
        // not. White space at the end gives an empty word, which matches nothing, as ParseSelector
        // stores no empty class.
        bool found = false;
        std::size_t at = 0;
        while (!found && at < classes.size()) {
            while (at < classes.size() && IsSpace(classes[at])) {
                ++at;
            }
            std::size_t end = at;
            while (end < classes.size() && !IsSpace(classes[end])) {
                ++end;
            }
            found = classes.substr(at, end - at) == wanted;
            at = end;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

}  // namespace filigra::svg
