// The studio's answers to a fixed script of requests, byte for byte: the guards, the page's
// files, the catalogue, the pattern and definition documents from opening to saving, and
// the preview. The recorded answers are in tests/data/studio/answers.txt; a run with
// FILIGRA_STUDIO_ANSWERS=<file> writes the answers it got to that file (to review a
// deliberate change of an answer and take it as the new record).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/toolbox.h"
#include "studio/studio_api.h"
#include "studio/web_files.h"
#include "tests/studio/studio_fixture.h"
#include "tools/studio_services.h"

namespace filigra::studio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Token, port and body limit are fixed because they, or the answers that depend on them, end up in
// the record, which is compared byte for byte from run to run.
const std::string kToken(64, 'c');
constexpr int kPort = 8124;
constexpr std::size_t kMaxBody = 2048;
// Bodies longer than this are recorded by their length and a hash.
constexpr std::size_t kLongBody = 600;

using testing::ReadBytes;
using testing::WriteBytes;
using testing::Fnv1a;

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: find would match at each position and
// the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Collects requests and answers as one text in record_. Send appends to it, Post wraps Send for
// JSON bodies, and the test compares the finished text with the stored one.
class StudioAnswersTest : public testing::StudioFixture {
protected:
    void SetUp() override {
        Serve("examples/patterns",
              {"wave.KSP", "wave-start.KSP", "wave-end.KSP", "wave.KZS", "zigzag.KSP", "zigzag.KZS",
               "ridge.KSP", "5.KZS", "broken.KZS"},
              [](StudioConfig& config, StudioServices&) {
                  config.token = kToken;
                  config.port = kPort;
                  config.maxBody = kMaxBody;
              });
        // The script opens this file twice, first as it stands and then with convert set, and
        // sends the same edit to both documents so that the two answers can be compared.
        WriteBytes(folder_ / "damaged.KSP",
                   "<LINE>[3][WIDTH=12][NP=2][XYLIST=0,50,25,5]\r\n<CIRCLE>[1][R=5]\r\n");
        // Kept so that Send can recognise a page file in an answer by its content.
        webFiles_ = config_.webFiles;
    }

    // Sends the request and records it with its answer; the paths of the fixture's folders
    // are recorded by their roles, the page's own files by their names.
    void Send(const HttpRequest& request) {
        // Request headers are not written to the record. Requests that differ just in a header,
        // such as the first two of the script, show the same request line and are told apart by
        // their place.
        const HttpResponse response = api_->Handle(request);
        std::ostringstream out;
        out << "> " << request.method << " " << request.path;
        for (const auto& [key, value] : request.query) {
            out << " ?" << key << "=" << value;
        }
        out << "\n";
        if (!request.body.empty()) {
            out << "> " << Shown(request.body) << "\n";
        }
        out << "< " << response.status << " " << response.contentType << "\n";
        for (const auto& [key, value] : response.headers) {
            out << "< " << key << ": " << value << "\n";
        }
        std::string page;
        for (const auto& [name, file] : webFiles_) {
            // Bytes and content type must both match. The record then holds the file's name
            // instead of its content, so editing a page file does not change the recorded answers.
            if (file.bytes == response.body && file.contentType == response.contentType) {
                page = name;
            }
        }
        if (!page.empty()) {
            out << "< [the page's file " << page << "]\n";
        } else {
            out << "< " << Shown(response.body) << "\n";
        }
        // The extra newline leaves a blank line between one exchange and the next.
        record_ += out.str() + "\n";
    }

    // The JSON library keeps object keys sorted, so the recorded body does not depend on the order
    // in which a call lists its fields. dump() throws on text that is not UTF-8; such a body has
    // to go through Send as a raw string.
    void Post(const std::string& path, const json& body) {
        Send(Request("POST", path, body.dump()));
    }

    std::string Shown(const std::string& bytes) const {
        // Paths are replaced before the length is taken and the hash is made. Otherwise a
        // temporary folder with another name would change both.
        const std::string text = ReplaceAll(ReplaceAll(bytes, temp_, "<temp>/"),
                                            folder_.string() + "/", "<folder>/");
        // The limit is inclusive: 600 bytes are shown in full, while 601 become a length and a
        // hash. Line ends are escaped after this test, so each counts as one byte here.
        if (text.size() > kLongBody) {
            return "[" + std::to_string(text.size()) + " bytes, fnv1a " + Fnv1a(text) + "]";
        }
        // Escaping CR and LF keeps a body on one line of the record, which the line-by-line
        // comparison at the end relies on.
        return ReplaceAll(ReplaceAll(text, "\r", "\\r"), "\n", "\\n");
    }

    ToolBox toolbox_;
    std::map<std::string, WebFile> webFiles_;
    std::string record_;
};

json View() { return {{"originX", 40}, {"originY", 30}, {"scaleX", 250}, {"scaleY", 300}}; }

// One long test, because each request acts on the state left by those before it. Documents are
// addressed by the number they got on opening, counted across patterns and definitions together. A
// successful open or new added in the middle shifts the later numbers, and the requests that use
// them must follow.
TEST_F(StudioAnswersTest, AFixedScriptOfRequestsGetsTheRecordedAnswers) {
    // ---- the guards and the page ----
    {
        HttpRequest request = Request("GET", "/api/catalogue");
        request.headers.erase("authorization");
        Send(request);
        // The same request goes out three times: without a token, with it in a cookie, then also
        // in the query. The port is part of the cookie's name, here filigra_token_8124.
        request.headers["cookie"] = "filigra_token_" + std::to_string(kPort) + "=" + kToken;
        Send(request);
        request.query[kTokenName] = kToken;
        Send(request);
        // Built afresh, so the cookie and the query token of the requests above do not carry over.
        request = Request("GET", "/");
        request.headers["host"] = "evil.example:8124";
        Send(request);
        Send(Request("GET", "/"));
        Send(Request("GET", "/index.html"));
        Send(Request("GET", "/web/main.js"));
        Send(Request("GET", "/web/nothing.js"));
        Send(Request("GET", "/api/pattern/open"));
        Send(Request("GET", "/elsewhere"));
        Send(Request("PUT", "/api/pattern/open", "{}"));
        request = Request("POST", "/api/pattern/open", R"({"name":"zigzag.KSP"})");
        request.headers["origin"] = "http://evil.example";
        Send(request);
        request.headers["content-type"] = "text/plain";
        // The foreign origin is taken out again so that the content type is the one odd thing left
        // in this request.
        request.headers.erase("origin");
        Send(request);
        // 2049 spaces, one byte past the limit of 2048. Being longer than 600 bytes, the body is
        // recorded by length and hash.
        Send(Request("POST", "/api/pattern/open", std::string(kMaxBody + 1, ' ')));
        // Three bodies that fail at different stages: JSON cut off after the colon, valid JSON
        // that is an array and not an object, and a name with the byte 0xFF, which UTF-8 never
        // contains.
        Send(Request("POST", "/api/pattern/open", "{\"name\":"));
        Send(Request("POST", "/api/pattern/open", "[1]"));
        Send(Request("POST", "/api/pattern/open", "{\"name\":\"\xff.KSP\"}"));
        Send(Request("POST", "/api/nothing", "{}"));
    }

    // ---- the catalogue ----
    Send(Request("GET", "/api/catalogue"));

    // ---- patterns ----
    Post("/api/pattern/open", {{"name", "../wave.KSP"}});
    Post("/api/pattern/open", {{"name", "missing.KSP"}});
    // A definition's name sent to the pattern route; the definitions part below does the reverse
    // with wave.KSP.
    Post("/api/pattern/open", {{"name", "wave.KZS"}});
    Post("/api/pattern/open", {{"name", "zigzag.KSP"}, {"view", View()}});  // doc 1
    Post("/api/pattern/draw", {{"doc", 1}, {"selected", 0}, {"view", View()}});
    Post("/api/pattern/draw", {{"doc", 1}, {"selected", 99}});
    // No document 9 exists at this point. The number is given out much later, to fresh.KZS.
    Post("/api/pattern/draw", {{"doc", 9}});
    Post("/api/pattern/hit", {{"doc", 1}, {"x", 60}, {"y", 100}, {"view", View()}});
    // The same point as in the request before, now with a record selected, so a difference between
    // the two answers comes from the selection.
    Post("/api/pattern/hit", {{"doc", 1}, {"x", 60}, {"y", 100}, {"selected", 0}, {"view", View()}});
    Post("/api/pattern/edit", {{"doc", 1}, {"op", "MovePoint"}, {"index", 0}, {"point", 1},
                               {"dx", 3}, {"dy", -2}, {"group", "drag-1"}});
    // Carries the same group as the move before it, as the steps of one drag would: together they
    // shift the point by 3+1=4 and -2+1=-1.
    Post("/api/pattern/edit", {{"doc", 1}, {"op", "MovePoint"}, {"index", 0}, {"point", 1},
                               {"dx", 1}, {"dy", 1}, {"group", "drag-1"}});
    Post("/api/pattern/edit", {{"doc", 1}, {"op", "MovePoint"}, {"index", 0}, {"point", 99},
                               {"dx", 1}, {"dy", 1}});
    Post("/api/pattern/edit", {{"doc", 1}, {"op", "TranslateRecord"}, {"index", 0}, {"dx", 5},
                               {"dy", 5}, {"view", View()}});
    Post("/api/pattern/edit",
         {{"doc", 1},
          {"op", "AppendRecord"},
          {"record", {{"kind", "line"}, {"width", 4}, {"points", {{0, 0}, {50.5, 20}}}}}});
    Post("/api/pattern/edit",
         {{"doc", 1},
          {"op", "ReplaceRecord"},
          {"index", 1},
          {"record",
           {{"kind", "bezier"}, {"width", 2}, {"points", {{0, 0}, {10, 10}, {20, 10}, {30, 0}}}}}});
    Post("/api/pattern/edit",
         {{"doc", 1},
          {"op", "ReplaceRecord"},
          {"index", 1},
          {"record", {{"kind", "bezier"}, {"width", 2}, {"points", {{0, 0}, {10, 10}}}}}});
    // json::array() is needed for an empty list, since empty braces would give null.
    Post("/api/pattern/edit",
         {{"doc", 1},
          {"op", "AppendRecord"},
          {"record", {{"kind", "circle"}, {"width", 1}, {"points", json::array()}}}});
    Post("/api/pattern/edit", {{"doc", 1}, {"op", "RemoveRecord"}, {"index", 7}});
    Post("/api/pattern/edit", {{"doc", 1}, {"op", "Explode"}});
    Post("/api/pattern/undo", {{"doc", 1}});
    Post("/api/pattern/redo", {{"doc", 1}});
    // One undo is followed by two redos, so the second comes when the undone step is already back.
    Post("/api/pattern/redo", {{"doc", 1}});
    Post("/api/pattern/edit", {{"doc", 1}, {"op", "RemoveRecord"}, {"index", 1}});
    Post("/api/pattern/save", {{"doc", 1}});
    Post("/api/pattern/save", {{"doc", 1}, {"answer", "cancel"}});
    Post("/api/pattern/save", {{"doc", 1}, {"answer", "maybe"}});
    // The confirming answer comes last, after a save with no answer, a cancelled one and one with
    // an unknown word, so those three meet the document still unsaved.
    Post("/api/pattern/save", {{"doc", 1}, {"answer", "ok"}});
    // Changes the file on disk behind the open document. It has to stand between the save above
    // and the next one, which then meets a file that is no longer what the document wrote.
    WriteBytes(folder_ / "zigzag.KSP", "<LINE>[3][WIDTH=5][NP=2][XYLIST=0,0,100,100]\r\n");
    Post("/api/pattern/edit", {{"doc", 1}, {"op", "RemoveRecord"}, {"index", 0}});
    Post("/api/pattern/save", {{"doc", 1}, {"answer", "ok"}});
    Post("/api/pattern/reload", {{"doc", 1}});
    Post("/api/pattern/undo", {{"doc", 1}});
    // Repeats the earlier save with overwriteChanged set, the one field that differs between the
    // two requests.
    Post("/api/pattern/save", {{"doc", 1}, {"answer", "ok"}, {"overwriteChanged", true}});
    Send(Request("GET", "/api/catalogue"));
    Post("/api/pattern/new", {{"name", "zigzag.KSP"}});
    Post("/api/pattern/new", {{"name", "fresh.KSP"}, {"view", View()}});  // doc 2
    Post("/api/pattern/save", {{"doc", 2}, {"answer", "ok"}});
    Post("/api/pattern/edit",
         {{"doc", 2},
          {"op", "AppendRecord"},
          {"record", {{"kind", "line"}, {"width", 3}, {"points", {{0, 50}, {100, 50}}}}}});
    Post("/api/pattern/save", {{"doc", 2}});
    // The same name was sent above without replace; that request took no document number, which is
    // why fresh.KSP is document 2.
    Post("/api/pattern/new", {{"name", "zigzag.KSP"}, {"replace", true}});  // doc 3
    Post("/api/pattern/close", {{"doc", 3}});
    Post("/api/pattern/close", {{"doc", 3}});
    Post("/api/pattern/open", {{"name", "damaged.KSP"}});  // doc 4
    Post("/api/pattern/edit", {{"doc", 4}, {"op", "RemoveRecord"}, {"index", 0}});
    Post("/api/pattern/save", {{"doc", 4}, {"answer", "ok"}});
    Post("/api/pattern/open", {{"name", "damaged.KSP"}, {"convert", true}});  // doc 5
    Post("/api/pattern/edit", {{"doc", 5}, {"op", "RemoveRecord"}, {"index", 0}});
    Post("/api/pattern/open", {{"name", "wave.KSP"}, {"selected", 0}, {"view", View()}});  // 6
    Post("/api/pattern/edit",
         {{"doc", 6}, {"op", "TranslateRecord"}, {"index", 0}, {"dx", 0}, {"dy", 10}});

    // ---- definitions ----
    Post("/api/definition/open", {{"name", "missing.KZS"}});
    Post("/api/definition/open", {{"name", "wave.KSP"}});
    Post("/api/definition/open", {{"name", "broken.KZS"}});  // doc 7
    Post("/api/definition/set", {{"doc", 7}, {"comment", "x"}});
    Post("/api/definition/open", {{"name", "wave.KZS"}});  // doc 8
    Post("/api/definition/set", {{"doc", 8}, {"start", "ridge.KSP"}, {"width", 150}});
    Post("/api/definition/set", {{"doc", 8}, {"end", ""}, {"comment", "日本語の説明"}});
    Post("/api/definition/set", {{"doc", 8}, {"middle", "none.KSP"}});
    Post("/api/definition/set", {{"doc", 8}, {"middle", "../wave.KSP"}});
    Post("/api/definition/set", {{"doc", 8}, {"comment", "say \"hi\""}});
    Post("/api/definition/set", {{"doc", 8}, {"comment", std::string(40, 'a')}});
    // U+1F600 as four bytes of valid UTF-8, so dump() accepts it, but a character that CP932 has
    // no code for.
    Post("/api/definition/set", {{"doc", 8}, {"comment", "\xf0\x9f\x98\x80"}});
    Post("/api/definition/set", {{"doc", 8}, {"width", 0}});
    // One past 100000; together with the 0 above it tries the width from both ends.
    Post("/api/definition/set", {{"doc", 8}, {"width", 100001}});
    Post("/api/definition/undo", {{"doc", 8}});
    Post("/api/definition/redo", {{"doc", 8}});
    Post("/api/definition/redo", {{"doc", 8}});
    Post("/api/definition/save", {{"doc", 8}});
    Post("/api/definition/save", {{"doc", 8}, {"answer", "ok"}});
    Post("/api/definition/save", {{"doc", 7}, {"answer", "ok"}});
    Post("/api/definition/new", {{"name", "wave.KZS"}});
    Post("/api/definition/new", {{"name", "fresh.KZS"}});  // doc 9
    Post("/api/definition/set",
         {{"doc", 9}, {"start", "wave-start.KSP"}, {"middle", "wave.KSP"}, {"end", "fresh.KSP"}});
    Post("/api/definition/save", {{"doc", 9}, {"answer", "ask"}});
    Post("/api/definition/undo", {{"doc", 9}});
    // Document 9 was sent a single edit, so this second undo goes one step beyond it.
    Post("/api/definition/undo", {{"doc", 9}});

    // ---- the preview ----
    const json line = {{0, 100}, {400, 100}, {400, 300}};
    Post("/api/preview", {{"doc", 8}, {"vertices", line}, {"lengthBase", 40}, {"bandBase", 30}});
    Post("/api/preview", {{"doc", 9},
                          {"vertices", line},
                          {"lengthBase", 40},
                          {"bandBase", 30},
                          {"alignment", 2},
                          {"colour", {200, 10, 0}}});
    Post("/api/preview", {{"parts", {"wave-start.KSP", "wave.KSP", ""}},
                          {"width", 120},
                          {"vertices", line},
                          {"lengthBase", 30},
                          {"bandBase", 20},
                          {"alignment", 1}});
    Post("/api/preview", {{"parts", {"", "", ""}},
                          {"vertices", line},
                          {"lengthBase", 30},
                          {"bandBase", 20}});
    // This request and the svg and gif ones below repeat the first preview with just the format
    // added, so a different answer is due to the format.
    Post("/api/preview", {{"doc", 8},
                          {"vertices", line},
                          {"lengthBase", 40},
                          {"bandBase", 30},
                          {"format", "png"}});
    Post("/api/preview", {{"doc", 8},
                          {"vertices", line},
                          {"lengthBase", 40},
                          {"bandBase", 30},
                          {"format", "svg"}});
    Post("/api/preview",
         {{"doc", 8}, {"vertices", line}, {"lengthBase", 40}, {"bandBase", 30}, {"format", "gif"}});
    Post("/api/preview", {{"doc", 8},
                          {"vertices", {{0, 0}, {10000000, 0}}},
                          {"lengthBase", 2},
                          {"bandBase", 30}});
    Post("/api/preview", {{"doc", 8}, {"vertices", {{0, 0}}}, {"lengthBase", 40}, {"bandBase", 30}});
    Post("/api/preview",
         {{"doc", 8}, {"vertices", line}, {"lengthBase", 1}, {"bandBase", 30}});
    // 256 is one past the largest value of a colour byte.
    Post("/api/preview", {{"doc", 8},
                          {"vertices", line},
                          {"lengthBase", 40},
                          {"bandBase", 30},
                          {"colour", {0, 256, 0}}});
    Post("/api/preview", {{"parts", {"wave.KSP"}}, {"vertices", line}, {"lengthBase", 40},
                          {"bandBase", 30}});
    Post("/api/definition/close", {{"doc", 9}});
    Post("/api/definition/close", {{"doc", 9}});
    Send(Request("GET", "/api/catalogue"));
    // Added directly, not through Send, yet part of the compared text. By the script's numbering
    // nine documents were opened and 3 and 9 closed, so a document left open or lost by mistake
    // shows up here.
    record_ += "open documents: " + std::to_string(api_->OpenDocuments()) + "\n";

    const fs::path recorded = fs::path(FILIGRA_TEST_DATA) / "studio" / "answers.txt";
    // Written before the stored record is read and checked, so the new text is saved even when the
    // comparison fails or no record exists yet.
    if (const char* out = std::getenv("FILIGRA_STUDIO_ANSWERS")) {
        WriteBytes(out, record_);
    }
    const std::string expected = ReadBytes(recorded);
    ASSERT_FALSE(expected.empty()) << recorded;
    if (record_ != expected) {
        std::istringstream got(record_);
        std::istringstream want(expected);
        std::string a;
        std::string b;
        for (int number = 1;; ++number) {
            const bool moreGot = static_cast<bool>(std::getline(got, a));
            const bool moreWant = static_cast<bool>(std::getline(want, b));
            if (!moreGot && !moreWant) {
                break;
            }
            // Comparing the text alone would miss an extra blank line at the end of one side,
            // because a read that finds nothing leaves an empty string too; hence the second
            // condition.
            if (a != b || moreGot != moreWant) {
                ADD_FAILURE() << "answers.txt line " << number << "\nrecorded: " << b
                              << "\ngot:      " << a;
                // Stops at the first difference: after one inserted line the following ones would
                // nearly all differ as well.
                break;
            }
        }
    }
}

}  // namespace
}  // namespace filigra::studio
