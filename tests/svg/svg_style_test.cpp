// Style sheets in a drawing: the rules of names, classes and ids and their lists, in the
// cascade's order, and a note for every rule or selector that is not read.
#include <gtest/gtest.h>

#include <string>

#include "svg/svg_css.h"
#include "tests/svg/svg_test_support.h"

namespace filigra::svg {
namespace {

using testing::ImportText;
using testing::OnUnit;

// Each row is imported as a drawing of its own, so a sheet in one body can't reach the shapes of
// another row.
struct StyleCase {
    const char* what;
    const char* body;    // on the unit, stroked black, not filled
    const char* widths;  // the WIDTH of each shape in order, as "w1 w2 ..."
};

// Builds the form that StyleCase::widths is written in: widths 7, 5 and 3 in shape order give "w7
// w5 w3". A list with no shapes gives an empty string, so a lost shape shows up as well as a wrong
// width.
std::string Widths(const std::vector<ShapeRecord>& shapes) {
    std::string text;
    for (const ShapeRecord& r : shapes) {
        // The text is empty only before the first shape, so that one gets no leading space.
        text += (text.empty() ? "w" : " w") + std::to_string(r.width);
    }
    return text;
}

TEST(StyleSheets, ApplyInTheCascadesOrder) {
    // A line that no width rule reaches comes out as w1, so an expected w1 means that the sheet
    // had no say in the width. In the row where a class hides, the first line yields no shape at
    // all, which leaves one w1 for two elements.
    const StyleCase cases[] = {
        {"a type rule", "<style>line{stroke-width:10}</style><line x2=\"5\"/>", "w10"},
        {"a class hides",
         "<style>.h{display:none}</style><line x2=\"5\" class=\"a h\"/><line x2=\"5\"/>", "w1"},
        {"an id, a class and a name: the more specific wins whatever the order",
         "<style>#i{stroke-width:7} .c{stroke-width:5} line{stroke-width:3}</style>"
         "<line id=\"i\" class=\"c\" x2=\"5\"/><line class=\"c\" x2=\"5\"/><line x2=\"5\"/>",
         "w7 w5 w3"},
        {"of equal weight the later rule",
         "<style>.a{stroke-width:2} .b{stroke-width:4}</style><line class=\"b a\" x2=\"5\"/>",
         "w4"},
        {"a compound",
         "<style>line.a{stroke-width:6} .a{stroke-width:2}</style>"
         "<line class=\"a\" x2=\"5\"/><path class=\"a\" d=\"M0 0H5\"/>",
         "w6 w2"},
        {"a selector list",
         "<style>.x, #y , path {stroke-width:9}</style>"
         "<line class=\"x\" x2=\"5\"/><line id=\"y\" x2=\"5\"/><path d=\"M0 0H5\"/>",
         "w9 w9 w9"},
        {"the sheet before the attribute, the style attribute before the sheet",
         "<style>line{stroke-width:4}</style><line stroke-width=\"2\" x2=\"5\"/>"
         "<line style=\"stroke-width:8\" x2=\"5\"/>",
         "w4 w8"},
        {"important before the style attribute, the style's important before all",
         "<style>line{stroke-width:4 !important} #a{stroke-width:6}</style>"
         "<line id=\"a\" style=\"stroke-width:8\" x2=\"5\"/>"
         "<line style=\"stroke-width:9 ! IMPORTANT\" x2=\"5\"/>",
         "w4 w9"},
        {"inherited from a group the sheet styles",
         "<style>g.k{stroke-width:5}</style><g class=\"k\"><line x2=\"5\"/></g>", "w5"},
        {"anything, in a CDATA section with a comment",
         "<style><![CDATA[ /* a } comment */ * { stroke-width: 3 } ]]></style><line x2=\"5\"/>",
         "w3"},
        {"a sheet of another type is not read",
         "<style type=\"text/less\">line{stroke-width:10}</style><line x2=\"5\"/>", "w1"},
    };
    for (const StyleCase& c : cases) {
        const auto imported = ImportText(OnUnit(c.body));
        // A drawing that can't be read also stops here, since ImportText then returns with mapped
        // still false. In that case the cause is in error and mapError stays empty.
        ASSERT_TRUE(imported.mapped) << c.what << ": " << imported.mapError;
        EXPECT_EQ(Widths(imported.shapes), c.widths) << c.what;
    }
}

// What is not read is said, each at its line: selectors of other kinds, @-rules, text that is
// no rule, sheets of another type. The rules around them still apply.
TEST(StyleSheets, NoteEveryRuleOrSelectorNotRead) {
    const auto imported =
        ImportText(OnUnit("<style type=\"text/less\">a{}</style>\n"                      // line 2
                          "<style>\n"                                                    // 3
                          "g > line, .w { stroke-width: 5 }\n"                           // 4
                          "@media print { line { stroke-width: 1 } }\n"                  // 5
                          "line:hover{stroke-width:9} [x=\"1\"]{} @import \"a.css\";\n"  // 6
                          "stray }\n"                                                    // 7
                          "</style><line class=\"w\" x2=\"5\"/>"));
    ASSERT_TRUE(imported.mapped);
    EXPECT_EQ(Widths(imported.shapes), "w5");
    // Line and column count from 1 in the whole text of the drawing, not from the start of the
    // sheet.
    struct Expected {
        int line;
        int column;
        const char* reason;
    };
    const Expected expected[] = {
        {2, 1, "a style sheet of type \"text/less\" is not read"},
        {4, 1, "the selector g > line (only names, classes and ids are read) is not read"},
        {5, 1, "the rule @media print is not read"},
        {6, 1, "the selector line:hover (only names, classes and ids are read) is not read"},
        {6, 28, "the selector [x=\"1\"] (only names, classes and ids are read) is not read"},
        {6, 38, "the rule @import \"a.css\" is not read"},
        {7, 1, "the text stray (no rule) is not read"},
    };
    // Must stop the test when the counts differ, since the loop indexes notes by the length of the
    // expected list.
    ASSERT_EQ(imported.notes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(imported.notes[i].line, expected[i].line) << i;
        EXPECT_EQ(imported.notes[i].column, expected[i].column) << i;
        EXPECT_EQ(imported.notes[i].reason, expected[i].reason) << i;
        EXPECT_TRUE(imported.notes[i].geometryLost) << i;
    }
}

// Sheets the reader cannot trust: unclosed blocks, strings and comments end with the text;
// the rules it keeps are bounded; the work of trying them on every element too.
TEST(StyleSheets, HostileSheetsAreBounded) {
    // Parsing has to come back from each of these texts, and a rule that is kept must have a name,
    // an id or a class to select by. A text that leaves no rules passes without a check in the
    // inner loop.
    for (const char* text : {"line{stroke-width:4", "line{content:\"}", "/* line{", "{{{{", "}}}",
                             "@media{", "a,{b:c}", ".{x:y}", "#{x:y}", "a..b{}", "1a{}", ":"}) {
        StyleSheet sheet;
        ParseStyleSheet(text, &sheet);
        for (const CssRule& rule : sheet.rules) {
            // The last condition switches this check off for the first text, whose single rule is
            // looked at separately below.
            EXPECT_FALSE(rule.selector.type.empty() && rule.selector.id.empty() &&
                         rule.selector.classes.empty() &&
                         std::string(text) != "line{stroke-width:4")
                << text;
        }
    }
    // A block still open when the text ends is kept, with its last declaration ending where the
    // text does. The size is asserted first because the next line reads rules[0].
    StyleSheet first;
    ParseStyleSheet("line{stroke-width:4", &first);
    ASSERT_EQ(first.rules.size(), 1u);
    EXPECT_EQ(first.rules[0].declarations[0].value, "4");

    std::string many;
    // Runs one past the limit on purpose: with a limit of 10000 it writes .c0 to .c10000, which is
    // 10001 rules. Their blocks are empty, yet they count towards the limit.
    for (std::size_t i = 0; i <= kMaxStyleRules; ++i) {
        many += ".c" + std::to_string(i) + "{}";
    }
    StyleSheet sheet;
    ParseStyleSheet(many, &sheet);
    EXPECT_EQ(sheet.rules.size(), kMaxStyleRules);
    // The rule beyond the limit leaves its trace as one entry in skipped, worded by the limit and
    // not by the rule's own selector.
    ASSERT_EQ(sheet.skipped.size(), 1u);
    EXPECT_EQ(sheet.skipped[0].what, "the rules after the first 10000");

    // 10 000 rules for every element, 2 500 elements: refused, not tried 25 million times.
    std::string universal = "<style>";
    // Stops exactly at the limit, unlike the loop above, so no rule is dropped and the bound on
    // matching work is what the drawing runs into. The selector * fits every element, so none of
    // these rules can be passed over by name.
    for (std::size_t i = 0; i < kMaxStyleRules; ++i) {
        universal += "*{fill:none}";
    }
    universal += "</style>";
    for (int i = 0; i < 2500; ++i) {
        universal += "<g/>";
    }
    const auto slow = ImportText(OnUnit(universal));
    // The refusal comes while the drawing is being read, so ImportText returns before mapping and
    // the reason is in error, not in mapError.
    EXPECT_FALSE(slow.read);
    EXPECT_NE(slow.error.reason.find("style sheets take more than"), std::string::npos)
        << slow.error.reason;
}

}  // namespace
}  // namespace filigra::svg
