// The preview of a definition along a line: its parts (open documents first, saved or
// not, else the files of the folder) are written to the private folder as a numbered
// definition with its patterns, and the library's export draws them there, into drawing
// calls for the page or into a PNG or SVG picture to download.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "render/cairo_sink.h"
#include "studio/studio_state.h"

namespace filigra::studio {

// The points of a drawing's paths are given in steps of 1/kPathGrid of a pixel: the page
// has the library draw the preview at up to this many times its size, in whole units.
inline constexpr double kPathGrid = 64.0;
// The most lines one preview draws along (the paths of a drawing at once).
inline constexpr std::size_t kMaxPreviewLines = 10000;

class Preview {
public:
    explicit Preview(StudioState& state) : state_(state) {}

    // The answer to a preview request: JSON with the drawing, or the picture.
    HttpResponse Request(const json& body);
    // The paths of an SVG drawing (`svg`, its text) as polylines on its canvas, through the
    // same bridge as the tool's --along, to preview along: every subpath, named, its points
    // kept to the finest grid the page has the library draw at (kPathGrid a pixel).
    json PathsOfDrawing(const json& body);

    // The state drawn along each of the lines in turn: with `picture`, into it as `format` (the answer
    // then holds the export's result only); else the answer holds the drawing calls and
    // the parts that are missing. Refused (422) when the line would take too many units,
    // or make more drawing calls than one preview may, or than `budget` holds when one is
    // given (the calls drawn are then taken from it). The parts drawn with the unsaved
    // changes of the asking page (`page`; "" for none, as for the catalogue's thumbnails)
    // are named in the answer.
    json Draw(const DefinitionState& state, const std::vector<std::vector<IntPoint>>& lines,
              std::int32_t lengthBase, std::int32_t bandBase, std::int32_t alignment,
              const std::int32_t colour[3], std::string* picture,
              tools::PictureFormat format = tools::PictureFormat::kPng, double scale = 1.0,
              double* budget = nullptr, const std::string& page = std::string());
    // The same along one line.
    json Draw(const DefinitionState& state, const std::vector<IntPoint>& vertices,
              std::int32_t lengthBase, std::int32_t bandBase, std::int32_t alignment,
              const std::int32_t colour[3], std::string* picture,
              tools::PictureFormat format = tools::PictureFormat::kPng, double scale = 1.0,
              double* budget = nullptr, const std::string& page = std::string()) {
        return Draw(state, std::vector<std::vector<IntPoint>>{vertices}, lengthBase, bandBase,
                    alignment, colour, picture, format, scale, budget, page);
    }

private:
    bool PartRecords(const std::string& utf8, const std::string& page,
                     std::vector<ShapeRecord>* records, bool* unsaved);
    std::string PreviewPattern(int part, const std::string& utf8, const std::string& page,
                               bool* unsaved);

    StudioState& state_;
};

}  // namespace filigra::studio
