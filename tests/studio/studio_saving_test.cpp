// A save changes only what the user changed: every example file opened, one field changed,
// saved, and every other byte compared with the file before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/studio/studio_fixture.h"

namespace filigra::studio {
namespace {

using nlohmann::json;
using testing::ReadBytes;
namespace fs = std::filesystem;

// The file's bytes with the first match of `pattern` (a group around the value) given
// `value` in place of the group.
std::string WithValue(const std::string& bytes, const std::string& pattern,
                      const std::string& value) {
    std::smatch match;
    const std::regex re(pattern);
    if (!std::regex_search(bytes, match, re)) {
        ADD_FAILURE() << "no " << pattern << " in the file";
        return bytes;
    }
    std::string out = bytes;
    out.replace(static_cast<std::size_t>(match.position(1)),
                static_cast<std::size_t>(match.length(1)), value);
    return out;
}

std::vector<std::string> Files(const fs::path& folder, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == extension) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SavingKeepsTheFile : public testing::StudioFixture {
protected:
    // Opens the file, makes the change, saves; the file must then be `expected`. Files that
    // open read-only (the library does not read all of them) are written whole once
    // converted, and are left out.
    void ChangeAndSave(const std::string& kind, const std::string& name, json change,
                       const std::function<std::string(const std::string&)>& expected) {
        SCOPED_TRACE(name + ": " + change.dump());
        const std::string before = ReadBytes(folder_ / name);
        const json opened = Ok("/api/" + kind + "/open", {{"name", name}});
        if (opened.value("readOnly", false)) {
            return;
        }
        ++checked_;
        const int doc = opened["doc"];
        change["doc"] = doc;
        Ok(kind == "definition" ? "/api/definition/set" : "/api/" + kind + "/edit", change);
        const json saved = Ok("/api/" + kind + "/save", {{"doc", doc}, {"answer", "ok"}});
        EXPECT_TRUE(saved.value("saved", false)) << saved.dump();
        EXPECT_EQ(ReadBytes(folder_ / name), expected(before));
        Ok("/api/" + kind + "/close", {{"doc", doc}});
    }
    int checked_ = 0;
};

TEST_F(SavingKeepsTheFile, EachDefinitionKeepsWhatWasNotSet) {
    Serve("examples/patterns");
    const struct {
        json change;
        std::string pattern;  // the value the change touches
        std::string value;
    } changes[] = {
        // The comment alone: the stored pattern paths (patterns/arrow-tail.KSP) stay.
        {{{"comment", "changed"}}, "COMMENT=\"([^\"]*)\"", "changed"},
        // The width alone, written as the library writes a width.
        {{{"width", 150.5}}, "HABA=([^\r]*)", "150.5"},
        // One part: the other two keep their stored paths.
        {{{"middle", "wave-start.KSP"}}, "MIDDLE=\"([^\"]*)\"", "wave-start.KSP"},
    };
    // A width of more digits than the library writes, and a comment of a character that
    // CP932 has twice (0xED40, which comes back from Unicode as 0xFA5C): both kept as
    // written while they are not set.
    const std::string precise =
        "START=\"patterns/wave.KSP\"\r\nMIDDLE=\"patterns/wave.KSP\"\r\n"
        "END=\"patterns/wave.KSP\"\r\nCOMMENT=\"\xED\x40\"\r\nHABA=123.4567\r\n";
    testing::WriteBytes(folder_ / "precise.KZS", precise);
    for (const std::string& name : Files(folder_, ".KZS")) {
        for (const auto& c : changes) {
            const fs::path example = fs::path(FILIGRA_SOURCE_DIR) / "examples/patterns" / name;
            testing::WriteBytes(folder_ / name,
                                fs::exists(example) ? ReadBytes(example) : precise);
            ChangeAndSave("definition", name, c.change, [&](const std::string& before) {
                return WithValue(before, c.pattern, c.value);
            });
        }
    }
    EXPECT_GE(checked_, 3 * 11);
}

std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(bytes.substr(at, end - at));
    }
    lines.push_back(bytes.substr(at));
    return lines;
}

// The first shape moved by one unit: its line alone changes.
TEST_F(SavingKeepsTheFile, EachPatternKeepsItsOtherShapes) {
    Serve("examples/patterns");
    for (const std::string& name : Files(folder_, ".KSP")) {
        ChangeAndSave("pattern", name,
                      {{"op", "TranslateRecord"}, {"index", 0}, {"dx", 1}, {"dy", 0}},
                      [&](const std::string& before) {
                          std::vector<std::string> was = Lines(before);
                          const std::vector<std::string> now = Lines(ReadBytes(folder_ / name));
                          EXPECT_NE(now[0], was[0]) << "the moved shape is saved";
                          was[0] = now[0];
                          std::string joined;
                          for (std::size_t i = 0; i < was.size(); ++i) {
                              joined += (i == 0 ? "" : "\r\n") + was[i];
                          }
                          return joined;
                      });
    }
    EXPECT_GE(checked_, 15);
}

// One field of the first call: its value alone changes, the file's layout stays.
TEST_F(SavingKeepsTheFile, EachSceneKeepsItsLayoutAndOtherValues) {
    Serve("examples", [](StudioConfig&, StudioServices& services) {
        services.scenes = tools::ToolSceneServices(FILIGRA_TOOL_PATH);
    });
    for (const std::string& name : Files(folder_, ".json")) {
        ChangeAndSave("scene", name,
                      {{"op", "set"}, {"call", 0}, {"key", "lineRed"}, {"value", 123}},
                      [](const std::string& before) {
                          return WithValue(before, "\"lineRed\": *([0-9]+)", "123");
                      });
    }
    EXPECT_EQ(checked_, 5);
}

// Calls removed, moved and added, in the example scenes of a call a line: every call the
// user did not touch keeps its text, the list its separators, the file its layout.
TEST_F(SavingKeepsTheFile, EachSceneKeepsItsUntouchedCallsWhenCallsChange) {
    Serve("examples", [](StudioConfig&, StudioServices& services) {
        services.scenes = tools::ToolSceneServices(FILIGRA_TOOL_PATH);
    });
    const std::string open = "  \"calls\": [\n";
    const std::string close = "\n  ]\n}\n";
    const std::string separator = ",\n";
    // The file's calls, a line each, and what comes before and after them.
    struct Split {
        std::string head;
        std::vector<std::string> calls;
    };
    auto split = [&](const std::string& bytes) {
        Split parts;
        const std::size_t from = bytes.find(open) + open.size();
        const std::size_t to = bytes.rfind(close);
        parts.head = bytes.substr(0, from);
        const std::string list = bytes.substr(from, to - from);
        for (std::size_t at = 0;;) {
            const std::size_t end = list.find(separator, at);
            parts.calls.push_back(list.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos) break;
            at = end + separator.size();
        }
        return parts;
    };
    auto join = [&](const Split& parts) {
        std::string bytes = parts.head;
        for (std::size_t i = 0; i < parts.calls.size(); ++i) {
            bytes += (i == 0 ? "" : separator) + parts.calls[i];
        }
        return bytes + close;
    };
    for (const std::string name : {"gallery.json", "hatches.json", "lines.json"}) {
        const std::string example = ReadBytes(fs::path(FILIGRA_SOURCE_DIR) / "examples" / name);
        const std::size_t calls = split(example).calls.size();
        ASSERT_GE(calls, 3u) << name;
        testing::WriteBytes(folder_ / name, example);
        ChangeAndSave("scene", name, {{"op", "remove"}, {"call", 1}}, [&](const std::string& before) {
            Split parts = split(before);
            parts.calls.erase(parts.calls.begin() + 1);
            return join(parts);
        });
        testing::WriteBytes(folder_ / name, example);
        ChangeAndSave("scene", name, {{"op", "move"}, {"call", 0}, {"to", calls - 1}},
                      [&](const std::string& before) {
                          Split parts = split(before);
                          std::rotate(parts.calls.begin(), parts.calls.begin() + 1, parts.calls.end());
                          return join(parts);
                      });
        // Added: the calls before stay as they were, the new one is written after them.
        testing::WriteBytes(folder_ / name, example);
        std::string added;
        ChangeAndSave("scene", name, {{"op", "add"}, {"call", "HatchingDraw"}},
                      [&](const std::string& before) {
                          const std::string now = ReadBytes(folder_ / name);
                          Split parts = split(before);
                          const Split got = split(now);
                          EXPECT_EQ(got.calls.size(), calls + 1);
                          if (got.calls.size() == calls + 1) {
                              parts.calls.push_back(got.calls.back());
                          }
                          added = got.calls.back();
                          return join(parts);
                      });
        EXPECT_EQ(added.rfind("    {\"call\": \"HatchingDraw\", \"record\": {", 0), 0u) << added;
    }
    EXPECT_EQ(checked_, 9);
}

}  // namespace
}  // namespace filigra::studio
