// Small drawings of what a renderer draws and an import might lose unseen: each with the
// path data SVG draws of it (what the import must keep) and the geometry it names as lost.
// The import tests check the reader's paths, notes and polylines against them; the pixel
// test draws the imported pattern against Cairo's stroke of the path data.
#pragma once

#include <string>
#include <vector>

namespace filigra::svg::testing {

struct DrawnCase {
    const char* what;
    std::string drawing;
    // What SVG draws, in the drawing's user units (viewBox 0 0 100 100), stroked 2 wide; empty
    // when nothing is drawn.
    const char* drawn;
    // Words of each note of lost geometry, in order; none when all of it is carried over.
    std::vector<const char*> lost;
    // The shapes of the pattern, where their number shows a fault that the geometry does
    // not (an edge drawn twice); -1 where it is not looked at.
    int shapes = -1;
};

// A drawing on the unit around `body`, stroked 2 wide in black and not filled; `attributes`
// go on the outermost element.
inline std::string Unit(const std::string& body, const std::string& attributes = "",
                        const std::string& root = "svg",
                        const std::string& space = "xmlns=\"http://www.w3.org/2000/svg\"") {
    return "<" + root + " " + space + " viewBox=\"0 0 100 100\" fill=\"none\" stroke=\"black\" " +
           "stroke-width=\"2\" " + attributes + ">\n" + body + "\n</" + root + ">\n";
}

inline std::vector<DrawnCase> DrawnCases() {
    return {
        // The CSS transform property, from a sheet or the style attribute, over the attribute.
        {"transform from a style sheet",
         Unit("<style>.m { transform: translate(10px, 20px) rotate(90deg); }</style>"
              "<line class=\"m\" x2=\"30\"/>"),
         "M 10 20 L 10 50",
         {}},
        {"transform of the style attribute over the attribute",
         Unit(
             "<line x2=\"30\" transform=\"scale(3)\" style=\"transform: translate(50px, 50px)\"/>"),
         "M 50 50 L 80 50",
         {}},
        {"transform of CSS in turns and other units",
         Unit("<line x2=\"0.25in\" style=\"transform: translateX(10px) rotate(0.25turn)\"/>"),
         "M 10 0 L 10 24",
         {}},
        // A clip on the outermost element is named as on any other.
        {"clip-path on the outermost element",
         Unit("<clipPath id=\"c\"><rect width=\"50\" height=\"50\"/></clipPath>"
              "<line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\"/>",
              "clip-path=\"url(#c)\""),
         "M 10 10 L 90 10",
         {"clip-path url(#c) is not carried over"}},
        // Elements whose prefix is bound to SVG's namespace are SVG; others are not.
        {"a prefix bound to SVG's namespace",
         Unit("<s:line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"90\"/>"
              "<o:line xmlns:o=\"urn:another-program\" x2=\"50\"/>",
              "xmlns:s=\"http://www.w3.org/2000/svg\""),
         "M 10 10 L 90 90",
         {}},
        {"an outermost svg:svg",
         Unit("<svg:rect x=\"10\" y=\"10\" width=\"30\" height=\"20\"/>", "", "svg:svg",
              "xmlns:svg=\"http://www.w3.org/2000/svg\""),
         "M 10 10 H 40 V 30 H 10 Z",
         {}},
        // An ellipse's missing or negative radius is auto: the other one.
        {"ellipse without ry",
         Unit("<ellipse cx=\"50\" cy=\"50\" rx=\"20\"/>"),
         "M 70 50 A 20 20 0 0 1 30 50 A 20 20 0 0 1 70 50 Z",
         {}},
        {"ellipse of a negative rx",
         Unit("<ellipse cx=\"50\" cy=\"50\" rx=\"-5\" ry=\"10\"/>"),
         "M 60 50 A 10 10 0 0 1 40 50 A 10 10 0 0 1 60 50 Z",
         {}},
        // Viewports clip what lies outside them, unless their overflow shows it.
        {"nested svg clips",
         Unit("<svg x=\"10\" y=\"10\" width=\"40\" height=\"40\">"
              "<line x1=\"0\" y1=\"20\" x2=\"80\" y2=\"20\"/></svg>"
              "<svg x=\"10\" y=\"70\" width=\"10\" height=\"10\" overflow=\"visible\">"
              "<line y1=\"5\" x2=\"50\" y2=\"5\"/></svg>"
              // An inner viewport larger than the one around it: the outer one clips.
              "<svg x=\"10\" y=\"50\" width=\"40\" height=\"10\"><svg width=\"100\" height=\"10\">"
              "<line y1=\"5\" x2=\"80\" y2=\"5\"/></svg></svg>"),
         "M 10 30 L 50 30 M 10 75 L 60 75 M 10 55 L 50 55",
         {}},
        {"symbol's viewBox scales and its viewport clips",
         Unit("<defs><symbol id=\"s\" viewBox=\"0 0 10 10\"><line y1=\"5\" x2=\"20\" y2=\"5\"/>"
              "</symbol></defs><use href=\"#s\" x=\"50\" y=\"50\" width=\"20\" height=\"20\" "
              "stroke-width=\"1\"/>"),
         "M 50 60 L 70 60",
         {}},
        {"use of an svg takes the use's size",
         Unit("<defs><svg id=\"v\" width=\"5\" height=\"5\"><circle cx=\"15\" cy=\"15\" r=\"14\"/>"
              "<line x1=\"0\" y1=\"40\" x2=\"90\" y2=\"40\"/></svg></defs>"
              "<use href=\"#v\" x=\"10\" y=\"10\" width=\"50\" height=\"50\"/>"),
         "M 39 25 A 14 14 0 0 1 11 25 A 14 14 0 0 1 39 25 Z M 10 50 L 60 50",
         {}},
        // The outermost element may draw nothing at all.
        {"display none on the outermost element",
         Unit("<line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\"/>", "display=\"none\""),
         "",
         {}},
        {"a language that does not apply on the outermost element",
         Unit("<line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\"/>", "systemLanguage=\"x-klingon\""),
         "",
         {}},
        {"languages on elements",
         Unit("<line systemLanguage=\"fr\" x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\"/>"
              "<line systemLanguage=\"fr, en-GB\" x1=\"10\" y1=\"20\" x2=\"90\" y2=\"20\"/>"
              "<line systemLanguage=\"JA-jp\" x1=\"10\" y1=\"30\" x2=\"90\" y2=\"30\"/>"
              "<line systemLanguage=\"jav\" x1=\"10\" y1=\"40\" x2=\"90\" y2=\"40\"/>",
              "systemLanguage=\"en\""),
         "M 10 20 L 90 20 M 10 30 L 90 30",
         {}},
        // A <switch> draws its first child that applies, also when that is foreign content.
        {"switch choosing foreign content",
         Unit("<switch><o:thing xmlns:o=\"urn:another-program\"/><line x2=\"90\"/></switch>"
              "<switch><line systemLanguage=\"de\" x2=\"90\"/><line x1=\"10\" y1=\"10\" "
              "x2=\"90\" y2=\"10\"/></switch>"),
         "M 10 10 L 90 10",
         {"foreign content"}},
        // Subpaths of no length draw dots with round or square caps, nothing with butt ones.
        {"dots of round and square caps",
         Unit("<path d=\"M 20 20 L 20 20\" stroke-linecap=\"round\"/>"
              "<path d=\"M 10 50 L 90 50 M 30 30 z\" stroke-linecap=\"square\"/>"
              "<path d=\"M 40 40 L 40 40\"/><line x1=\"70\" y1=\"70\" x2=\"70\" y2=\"70\"/>"),
         "M 10 50 L 90 50",
         {"draws a dot", "draws a dot"}},
        // Paint that resolves to none draws nothing; a fallback or a context paints.
        {"paint that resolves to nothing",
         Unit("<path d=\"M 10 10 H 90\" stroke=\"url(#missing) none\"/>"
              "<path d=\"M 10 20 H 90\" stroke=\"url(#missing)\"/>"
              "<path d=\"M 10 30 H 90\" stroke=\"rgba(0, 0, 0, 0)\"/>"
              "<path d=\"M 10 40 H 90\" stroke=\"rgba(0, 0, 0, -0.5)\"/>"
              "<path d=\"M 10 50 H 90\" stroke=\"#0000\"/>"
              "<path d=\"M 10 60 H 90\" stroke-width=\"-2\"/>"
              "<path d=\"M 10 70 H 90\" stroke=\"context-stroke\"/>"
              "<linearGradient id=\"empty\"/>"
              "<path d=\"M 10 80 H 90\" stroke=\"url(#empty)\"/>"
              "<path d=\"M 10 90 H 90\" stroke=\"url(#missing) black\"/>"
              "<defs><path id=\"p\" d=\"M 10 95 H 90\" stroke=\"context-stroke\"/></defs>"
              "<use href=\"#p\" stroke=\"black\"/>"),
         "M 10 90 H 90 M 10 95 H 90",
         {}},
        // A rect's negative radius is auto: the other one.
        {"rect of a negative rx",
         Unit("<rect x=\"10\" y=\"10\" width=\"80\" height=\"60\" rx=\"-5\" ry=\"20\"/>"),
         "M 30 10 H 70 A 20 20 0 0 1 90 30 V 50 A 20 20 0 0 1 70 70 H 30 "
         "A 20 20 0 0 1 10 50 V 30 A 20 20 0 0 1 30 10 Z",
         {}},
        // The fill's outline closes an open subpath.
        // (A straight run fills nothing: it is not drawn back along itself.)
        {"filled open subpaths",
         Unit("<path d=\"M 10 10 L 90 10 L 50 80\" fill=\"black\" stroke=\"none\"/>"
              "<polyline points=\"10 90 20 85 30 90\" fill=\"black\"/>"
              "<path d=\"M 50 95 H 70 H 90\" fill=\"black\"/>"),
         "M 10 10 L 90 10 L 50 80 Z M 10 90 L 20 85 L 30 90 Z M 50 95 H 90",
         {},
         8},
        // A copy that would never end, and entities, are left out with the rest drawn.
        {"use that contains itself",
         Unit("<g id=\"g\"><line x1=\"10\" y1=\"10\" x2=\"90\" y2=\"10\"/><use href=\"#g\"/></g>"),
         "M 10 10 L 90 10",
         {"never end"}},
        {"entities of the DOCTYPE",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY d \"M 10 10 L 90 90\">\n"
         "<!ENTITY a \"aaaaaaaaaa\">\n<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n" +
             Unit("<path d=\"&d;\"/><g>&b;</g><line x1=\"10\" y1=\"50\" x2=\"90\" y2=\"50\"/>"),
         "M 10 50 L 90 50",
         {"entity &d;", "&b; is an entity"}},
    };
}

}  // namespace filigra::svg::testing
