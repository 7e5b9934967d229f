// The style sheets of SVG drawings: the input is a sheet. It is read; every rule kept must be
// matched by an element made of its own selector, every skipped part must lie in the text, and
// the sheet in a drawing must read or be refused with a reason.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "svg/svg_css.h"
#include "svg/svg_drawing.h"

namespace svg = filigra::svg;
using filigra::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    svg::StyleSheet sheet;
    svg::ParseStyleSheet(text, &sheet);
    Require(sheet.rules.size() <= svg::kMaxStyleRules, "the rules kept are bounded");
    for (const svg::CssSkipped& skipped : sheet.skipped) {
        Require(skipped.offset < size, "a skipped part starts in the text");
    }
    for (const svg::CssRule& rule : sheet.rules) {
        std::string classes;
        for (const std::string& c : rule.selector.classes) {
            Require(!c.empty(), "a class has a name");
            classes += c + " ";
        }
        Require(svg::SelectorMatches(rule.selector,
                                     rule.selector.type.empty() ? "g" : rule.selector.type,
                                     rule.selector.id, classes),
                "an element made of a selector matches it");
        for (const svg::CssDeclaration& d : rule.declarations) {
            Require(!d.property.empty(), "a declaration has a property");
        }
    }
    for (const svg::CssDeclaration& d : svg::ParseDeclarations(text)) {
        Require(!d.property.empty(), "a declaration has a property");
    }
    const std::string drawing =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><style><![CDATA[" +
        std::string(text) +
        "]]></style><g class=\"a b\" id=\"g\"><path class=\"c\" id=\"p\" d=\"M0 0H5\" "
        "style=\"stroke:black\"/></g></svg>";
    svg::Drawing read;
    svg::DrawingError error;
    if (!svg::ParseDrawing(drawing.data(), drawing.size(), &read, &error)) {
        Require(!error.reason.empty(), "a refused drawing says why");
    }
    return 0;
}
