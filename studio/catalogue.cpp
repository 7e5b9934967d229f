/*
 * Builds the JSON listing of the served folder: patterns and definitions with thumbnails and
 * findings, and the names that were refused. File names pass from the folder's listing through the
 * library's catalogues; an entry that is still a plain file and fits the byte budget is then
 * loaded, drawn and checked. That budget runs through both loops, so what the patterns use is gone
 * for the definitions. A file it cannot cover still gets an entry, marked as not read.
 */
#include "platform/confinement.h"
#include "studio/catalogue.h"

#include <string>
#include <utility>
#include <vector>

#include "definition/definition.h"
#include "kazarisen/definition_modes.h"
#include "pattern/pattern.h"
#include "render/drawing_list.h"
#include "render/pattern_view.h"
#include "studio/definition_documents.h"

namespace filigra::studio {

using tools::DrawingList;

namespace {

constexpr std::int32_t kHighestNumber = kNumberedModeRange - 1;  // "0.KZS" to "999.KZS"
// Thumbnails of the catalogue, in pixels.
constexpr std::int32_t kThumbSide = 72;
constexpr std::int32_t kThumbMargin = 6;
constexpr std::int32_t kThumbLineLength = 200;
constexpr std::int32_t kThumbBase = 40;
// Every file one listing opens (the patterns and definitions, the patterns a definition's
// check and thumbnail load, each time they are opened) is read within one budget of bytes,
// StudioConfig::maxListingBytes, decided before the listing starts (platform::ReadBudget):
// a file whose reading would pass it is listed by its name alone, with the reason. The
// definitions' thumbnails together make at most StudioConfig::maxDrawingCalls drawing
// calls, as their previews estimate them (the patterns' thumbnails are bounded by the bytes).
const char kNotRead[] =
    "not read for the catalogue: the files read before it used the bytes one listing "
    "reads; open it to see it";

// Whether the file alone still fits what is left of the listing's bytes.
bool Fits(const std::string& cp932, const platform::ReadBudget& reads) {
    // A file that cannot be examined counts as not fitting. One of exactly the bytes left still
    // fits.
    platform::ConfinedEntry entry;
    return platform::ExamineConfined(cp932.c_str(), &entry) && entry.size <= reads.Left();
}

}  // namespace

json Catalogue::List() {
    const std::string& folder = state_.files.FolderCp932();
    json patternList = json::array();
    PatternCatalogue patternCatalogue;
    for (const std::string& name : state_.files.List(FileKind::kPattern)) {
        patternCatalogue.AddFile(folder.c_str(), name.c_str());
    }
    // Draw gets the address of this, so the definitions' thumbnails work against one amount; a
    // fresh value per call would give each the full allowance again.
    double budget = state_.config.maxDrawingCalls;
    platform::ReadBudget reads(state_.config.maxListingBytes);
    PathParts parts;
    for (std::int32_t i = 0; patternCatalogue.GetEntry(i, parts); ++i) {
        const std::string path = std::string(parts.folder) + parts.baseName + parts.extension;
        const std::string fileName = std::string(parts.baseName) + parts.extension;
        if (!state_.files.StillPlain(fileName)) {
            continue;  // changed since it was listed
        }
        // Built before the file is opened because two exits use it: the size test just below and
        // the refusal count after loading. Here "clean" with no findings means only that nothing
        // was checked.
        const json unread = {{"name", state_.Utf8(fileName)},
                             {"label", state_.Utf8(parts.baseName)},
                             {"shapes", 0},
                             {"clean", true},
                             {"findings", json::array()},
                             {"drawing", DrawingJson(DrawingList(0))},
                             {"drawingNote", kNotRead}};
        if (!Fits(fileName, reads)) {
            patternList.push_back(unread);
            continue;
        }
        // Fitting once is not enough if the file is opened again by the check. With 100 bytes
        // left, a file of 60 passes Fits, but a second reading finds 40 left and is refused.
        // Comparing the count from before with the one after catches that.
        const std::uint64_t refusals = reads.Refusals();
        Pattern pattern;
        pattern.Path().SetFull(path.c_str());
        pattern.Load();
        // For a pattern whose points stay within its square the span is 0 to 100, so 72 - 2 * 6 =
        // 60 pixels of room give a scale of 60 percent and an origin of 6. Points outside widen
        // the span and lower the scale. This must precede DrawToScale, which takes the view from
        // the pattern.
        tools::FitView(pattern, kThumbSide, kThumbSide, kThumbMargin);
        DrawingList list(kMaxDrawnItems);
        list.Install();
        tools::DrawToScale(pattern);
        list.Uninstall();
        const CheckFindings findings =
            state_.services.check(state_.files.SystemPath(fileName), folder);
        // Tested after the check, the last step that may read. A refusal since the count was taken
        // means the drawing or the findings may rest on part of the data, so both are dropped.
        if (reads.Refusals() != refusals) {
            patternList.push_back(unread);
            continue;
        }
        patternList.push_back({{"name", state_.Utf8(fileName)},
                               {"label", state_.Utf8(parts.baseName)},
                               {"shapes", pattern.GetCount()},
                               {"clean", findings.clean},
                               {"findings", findings.lines},
                               {"drawing", DrawingJson(list)}});
    }
    json definitionList = json::array();
    DefinitionCatalogue definitionCatalogue;
    DefinitionCatalogue numbered;
    for (const std::string& name : state_.files.List(FileKind::kDefinition)) {
        definitionCatalogue.AddFile(folder.c_str(), name.c_str());
        // Files in the numbered range go into a second catalogue too, which is asked further down
        // for a definition's number; the first one gives the order of the list.
        numbered.AddNumberedFile(folder.c_str(), name.c_str(), 0, kHighestNumber);
    }
    DefinitionEntry entry;
    for (std::int32_t i = 0; definitionCatalogue.GetEntry(i, entry); ++i) {
        const std::string fileName = std::string(entry.baseName) + entry.extension;
        const std::string path = std::string(entry.folder) + fileName;
        if (!state_.files.StillPlain(fileName)) {
            continue;  // changed since it was listed
        }
        const json unread = {{"name", state_.Utf8(fileName)},
                             {"label", state_.Utf8(entry.baseName)},
                             {"comment", ""},
                             {"parts", {"", "", ""}},
                             {"clean", true},
                             {"findings", json::array()},
                             {"drawing", DrawingJson(DrawingList(0))},
                             {"drawingNote", kNotRead}};
        if (!Fits(fileName, reads)) {
            definitionList.push_back(unread);
            continue;
        }
        const std::uint64_t refusals = reads.Refusals();
        KazariSenDef definition;
        definition.Path().SetFull(path.c_str());
        definition.Load();
        DefinitionState state = StateOf(state_, definition);
        json item = {{"name", state_.Utf8(fileName)},
                     {"label", state_.Utf8(entry.baseName)},
                     {"comment", state.comment},
                     {"width", state.width},
                     {"parts", {state.parts[0], state.parts[1], state.parts[2]}}};
        // A negative index means the base name is not among the numbered files; "number" is then
        // left out of the entry.
        const std::int32_t n = numbered.FindEntry(entry.baseName);
        DefinitionEntry numberedEntry;
        if (n >= 0 && numbered.GetEntry(n, numberedEntry)) {
            item["number"] = numberedEntry.number;
        }
        const CheckFindings findings =
            state_.services.check(state_.files.SystemPath(fileName), folder);
        item["clean"] = findings.clean;
        item["findings"] = findings.lines;
        // A level line from (6, 26) to (200, 26), as 40 / 2 + 6 = 26; it is 194 pixels long, since
        // kThumbLineLength is where it ends.
        const std::vector<IntPoint> line = {{kThumbMargin, kThumbBase / 2 + kThumbMargin},
                                            {kThumbLineLength, kThumbBase / 2 + kThumbMargin}};
        const std::int32_t black[3] = {0, 0, 0};
        // A refused preview costs only this definition its drawing; uncaught, the Refusal would
        // end the whole listing.
        try {
            item["drawing"] =
                preview_.Draw(state, line, kThumbBase, kThumbBase, 0, black, nullptr,
                              tools::PictureFormat::kPng, 1.0, &budget)
                    .at("drawing");
        } catch (const Refusal& refusal) {
            item["drawing"] = DrawingJson(DrawingList(0));
            item["drawingNote"] = refusal.reason;
        }
        // Comes after the catch so that running out of bytes wins: the unread entry replaces this
        // one even if the preview gave a reason of its own.
        if (reads.Refusals() != refusals) {
            definitionList.push_back(unread);
            continue;
        }
        definitionList.push_back(std::move(item));
    }
    // Names that are no plain files of the folder: listed with the reason, nothing of
    // them read.
    json refused = json::array();
    for (const FileKind kind : {FileKind::kPattern, FileKind::kDefinition}) {
        for (const auto& [name, reason] : state_.files.Refused(kind)) {
            refused.push_back({{"name", name},
                               {"kind", kind == FileKind::kPattern ? "pattern" : "definition"},
                               {"reason", reason}});
        }
    }
    return {{"folder", state_.config.folder},
            {"patterns", std::move(patternList)},
            {"definitions", std::move(definitionList)},
            {"refused", std::move(refused)}};
}

}  // namespace filigra::studio
