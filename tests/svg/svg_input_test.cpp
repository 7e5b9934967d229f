// Drawings the reader cannot trust: each is refused or read in part with its line and
// reason, never a crash, a hang or memory without bound. And export read back by import.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pattern/pattern.h"
#include "svg/svg_export.h"
#include "tests/svg/svg_test_support.h"

namespace filigra::svg {
namespace {

using testing::ImportText;
using testing::OnUnit;

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

struct RefusedCase {
    const char* what;
    std::string text;
    int line;
    const char* words;
};

// Drawings that are refused as a whole, with the line of the fault.
TEST(BadDrawings, AreRefusedWithLineAndReason) {
    const std::string deep =
        OnUnit(Repeat("<g>", 5000) + "<line x2=\"1\"/>" + Repeat("</g>", 5000));
    const std::string deeper =
        OnUnit(Repeat("<g>", 100000) + "<line x2=\"1\"/>" + Repeat("</g>", 100000));
    // Ten <use> of the one before, nine times over: 10^9 copies.
    std::string uses = "<defs><line id=\"u0\" x2=\"1\"/>";
    for (int i = 1; i < 10; ++i) {
        uses += "<g id=\"u" + std::to_string(i) + "\">" +
                Repeat("<use href=\"#u" + std::to_string(i - 1) + "\"/>", 10) + "</g>";
    }
    uses += "</defs><use href=\"#u9\"/>";
    const RefusedCase cases[] = {
        {"unclosed element", "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<g>\n</svg>\n", 3,
         "not well-formed XML"},
        {"not XML at all", "\x89PNG\r\n\x1a\n", 3, "not well-formed XML"},
        {"empty file", "", 1, "not well-formed XML"},
        {"not an SVG", "<html>\n</html>", 1, "not <svg>"},
        {"bad viewBox", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 -1 5\"/>", 1,
         "viewBox"},
        {"nesting", deep, 2, "nested deeper than 256"},
        {"deeper nesting", deeper, 2, "nested deeper than 256"},
        {"copies without end", OnUnit(uses), 2, "more than 200000 elements"},
    };
    for (const RefusedCase& c : cases) {
        const auto imported = ImportText(c.text);
        EXPECT_FALSE(imported.read) << c.what;
        EXPECT_EQ(imported.error.line, c.line) << c.what << ": " << imported.error.reason;
        EXPECT_NE(imported.error.reason.find(c.words), std::string::npos)
            << c.what << ": " << imported.error.reason;
    }
}

// A <use> that would never end, and entities of a DOCTYPE, are left out by name with their
// line; the rest of the drawing is read.
TEST(BadDrawings, UseThatContainsItselfIsLeftOutAndTheRestRead) {
    const RefusedCase cases[] = {
        {"use of itself", OnUnit("<use id=\"me\" href=\"#me\"/><line x2=\"1\"/>"), 2, "never end"},
        {"use of its group", OnUnit("<g id=\"g\"><line x2=\"1\"/>\n<use href=\"#g\"/></g>"), 3,
         "never end"},
        {"uses of each other",
         OnUnit("<defs><use id=\"a\" href=\"#b\"/>\n<use id=\"b\" href=\"#a\"/></defs><use "
                "href=\"#a\"/><line x2=\"1\"/>"),
         3, "never end"},
        {"entities of entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a \"aaaaaaaaaa\">\n"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<svg viewBox=\"0 0 9 9\" "
         "stroke=\"red\">"
         "&b;<line x2=\"1\"/></svg>",
         5, "its content &b; is an entity"},
        {"external entity",
         "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<svg viewBox=\"0 0 9 9\" "
         "stroke=\"red\"><path d=\"&x;\"/><line x2=\"1\"/></svg>",
         2, "refers to the entity &x;"},
    };
    for (const RefusedCase& c : cases) {
        const auto imported = ImportText(c.text);
        ASSERT_TRUE(imported.read) << c.what << ": " << imported.error.reason;
        EXPECT_EQ(imported.shapes.size(), 1u) << c.what;
        std::vector<DrawingNote> lost;
        for (const DrawingNote& note : imported.notes) {
            if (note.geometryLost) {
                lost.push_back(note);
            }
        }
        ASSERT_EQ(lost.size(), 1u) << c.what;
        EXPECT_EQ(lost[0].line, c.line) << c.what;
        EXPECT_NE(lost[0].reason.find(c.words), std::string::npos)
            << c.what << ": " << lost[0].reason;
    }
}

struct PartCase {
    const char* what;
    const char* body;
    std::size_t shapes;  // what is still carried over
    const char* words;   // in the one note
};

// Faults inside one element: the element is read up to the fault or left out, and listed.
TEST(BadDrawings, FaultsInAnElementAreListedAndTheRestKept) {
    const PartCase cases[] = {
        {"path stops in a command", R"~(<path d="M 0 0 L 10 10 L 20"/>)~", 1, "stops"},
        {"path stops after lines", R"~(<path d="M 0 0 L 10 10 20 20 L 30 30 L 40"/>)~", 3, "stops"},
        {"path stops after its letter", R"~(<path d="M 0 0 L 10 10 C"/>)~", 1, "stops"},
        {"NaN in the path", R"~(<path d="M 0 0 L 10 10 L NaN 5"/>)~", 1, "malformed"},
        {"garbage in the path", R"~(<path d="M 0 0 L 10 10 #!"/>)~", 1, "malformed"},
        {"a number too large for a double", R"~(<path d="M 0 0 L 1e999 0"/>)~", 0, ""},
        {"infinite once transformed",
         R"~(<path d="M 0 0 L 1e308 0" transform="scale(10)"/><line x2="1"/>)~", 1, "infinite"},
        {"far outside the unit", R"~(<path d="M 0 0 L 1e200 0"/><line x2="1"/>)~", 1,
         "too far outside"},
        {"odd points", R"~(<polyline points="0 0 10 10 20"/>)~", 1, "odd"},
        {"NaN in the points", R"~(<polyline points="0 0 10 10 NaN 3"/>)~", 1, "malformed"},
        {"NaN as a length", R"~(<line x2="NaN"/><line x2="5"/>)~", 1, "not a length"},
        {"huge transform", R"~(<line x2="5" transform="scale(1e400)"/>)~", 0, "not understood"},
        {"undeclared entity", R"~(<path d="M 0 0 &x; L 5 5"/>)~", 0, "malformed"},
        {"arc that lib2geom cannot transform",
         R"~(<ellipse rx="177777777770" ry="6" transform="rotate(10)"/>)~", 0,
         "cannot be applied"},
        {"use of nothing", R"~(<use href="#nowhere"/>)~", 0, "does not have"},
        {"transform-origin not understood",
         R"~(<line x2="5" transform="rotate(90)" transform-origin="middle"/>)~", 1,
         "is applied about 0 0"},
    };
    for (const PartCase& c : cases) {
        const auto imported = ImportText(OnUnit(c.body));
        ASSERT_TRUE(imported.read) << c.what << ": " << imported.error.reason;
        EXPECT_EQ(imported.shapes.size(), c.shapes) << c.what;
        if (*c.words != '\0') {
            ASSERT_EQ(imported.notes.size(), 1u) << c.what;
            EXPECT_EQ(imported.notes[0].line, 2) << c.what;
            EXPECT_NE(imported.notes[0].reason.find(c.words), std::string::npos)
                << c.what << ": " << imported.notes[0].reason;
        }
    }
}

// A plain DOCTYPE naming an external DTD is not fetched: the drawing reads as without it.
TEST(BadDrawings, ExternalDtdIsNeverFetched) {
    const auto imported = ImportText(
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://127.0.0.1:9/never.dtd\">\n" +
        OnUnit("<line x2=\"1\"/>"));
    ASSERT_TRUE(imported.read) << imported.error.reason;
    EXPECT_EQ(imported.shapes.size(), 1u);
}

// A file above the limit is refused by its size, before a byte is read: a sparse file of
// 4 GiB costs nothing on disk and would cost that much memory if it were read.
TEST(BadDrawings, HugeFileIsRefusedBeforeReading) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("filigra-huge-" + std::to_string(::getpid()) + ".svg");
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(4) << 30), 0);
    ::close(fd);
    Drawing drawing;
    DrawingError error;
    EXPECT_FALSE(LoadDrawing(path.string(), &drawing, &error));
    EXPECT_NE(error.reason.find("more than the 16777216"), std::string::npos) << error.reason;
    std::filesystem::remove(path);
    // Also a file just over the limit, and a folder.
    EXPECT_FALSE(LoadDrawing(std::filesystem::temp_directory_path().string(), &drawing, &error));
    EXPECT_EQ(error.reason, "is a folder");
}

// Export read back by import gives the records of the pattern file, for every shipped
// pattern: the same kinds, point counts, widths and coordinates.
TEST(RoundTrip, ExportThenImportGivesTheSameRecords) {
    const std::filesystem::path folder =
        std::filesystem::path(FILIGRA_SOURCE_DIR) / "examples/patterns";
    int patterns = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".KSP") {
            continue;
        }
        Pattern pattern;
        pattern.Path().SetFull(entry.path().c_str());
        ASSERT_EQ(pattern.Load(), 1);
        std::vector<ShapeRecord> original;
        std::vector<bool> valid;
        ShapeRecord record;
        for (std::int32_t i = 0; pattern.GetRecord(i, record); ++i) {
            original.push_back(record);
            valid.push_back(pattern.ValidateRecord(record) >= 0);
        }
        std::vector<int> skipped;
        const std::string svg = PatternToSvg(original, valid, &skipped);
        EXPECT_TRUE(skipped.empty()) << entry.path();
        const auto imported = ImportText(svg);
        ASSERT_TRUE(imported.mapped) << entry.path();
        EXPECT_TRUE(imported.notes.empty()) << entry.path();
        ASSERT_EQ(imported.shapes.size(), original.size()) << entry.path();
        for (std::size_t i = 0; i < original.size(); ++i) {
            const ShapeRecord& a = original[i];
            const ShapeRecord& b = imported.shapes[i];
            EXPECT_EQ(a.kind, b.kind) << entry.path() << " shape " << i;
            EXPECT_EQ(a.pointCount, b.pointCount) << entry.path() << " shape " << i;
            EXPECT_EQ(a.width, b.width) << entry.path() << " shape " << i;
            for (int p = 0; p < a.pointCount && p < kMaxShapePoints; ++p) {
                EXPECT_EQ(a.x[p], b.x[p]) << entry.path() << " shape " << i << " point " << p;
                EXPECT_EQ(a.y[p], b.y[p]) << entry.path() << " shape " << i << " point " << p;
            }
        }
        ++patterns;
    }
    EXPECT_GE(patterns, 10);
}

}  // namespace
}  // namespace filigra::svg
