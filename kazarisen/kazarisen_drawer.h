// The worker of one KazariSenDraw call: reads the definition the host's record names,
// turns the polyline into a prepared path, cuts it into units of equal length and lays
// the start, middle and end patterns along it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "definition/definition.h"
#include "host/host_records.h"
#include "kazarisen/path_memory.h"
#include "kazarisen/path_records.h"
#include "pattern/pattern.h"

namespace filigra {

class KazariSenDrawer {
public:
    // Path records are made only up to this many bytes (a limit of the library on every
    // build, so that a scene draws alike everywhere); a longer polyline draws nothing.
    static constexpr std::size_t kMaxSegmentBytes = std::size_t{1} << 31;
    // A line of units shorter than this is not drawn at all.
    static constexpr double kShortestUnit = 0.1;
    // Patterns are designed for a definition of this width.
    static constexpr double kDesignWidth = 200.0;
    // Bases below this are refused.
    static constexpr std::int32_t kSmallestBase = 2;

    KazariSenDrawer();
    ~KazariSenDrawer();
    KazariSenDrawer(const KazariSenDrawer&) = delete;
    KazariSenDrawer& operator=(const KazariSenDrawer&) = delete;

    // The whole decorative line for one record: 1 when the definition file was read and
    // names all three patterns, else 0; the line may be drawn in both cases.
    int Draw(KazariSenParams* params);

    // The record that PreparePath and the laying read; Draw sets it.
    void SetParams(KazariSenParams* params) { params_ = params; }
    // The cleaned path with lengths, directions and joint offsets, the unit count and
    // length, the band width, and the Placement.
    void PreparePath();
    // Prepares the path and lays every pattern; valid 0 draws in pure red.
    void LayPatterns(int valid);
    void LayStart();
    void LayMiddles();
    void LayEnd();
    // Draws the loaded pattern on the front unit unless it lies well outside the visible
    // rectangle.
    void DrawUnit();
    // Moves the front of the path on by one unit.
    void AdvanceByUnit();

    KazariSenDef& Definition() { return definition_; }
    Pattern& GetPattern() { return pattern_; }
    Placement& GetPlacement() { return placement_; }
    // The remaining path, from its front; nullptr before a path was made.
    PathSegment* Segments() { return segments_ != nullptr ? segments_ + front_ : nullptr; }
    std::int32_t SegmentCount() const { return segmentCount_; }
    double TotalLength() const { return totalLength_; }
    std::int32_t UnitCount() const { return unitCount_; }
    double UnitLength() const { return unitLength_; }
    double BandWidth() const { return bandWidth_; }

private:
    // Picks the definition file from the record's mode, name and folder.
    void ChooseDefinitionFile();
    // The part's pattern file, else the fallback cross: 1, or 0 when neither loaded.
    int LoadPart(const PathParts& parts);
    // The Placement's view of the remaining path, before a pattern is drawn.
    void PlaceFront();
    void FreeSegments();
    // Completes the path record `index` once the next record holds its vertex.
    double FinishSegment(std::int32_t index, double* turnedX, double* turnedY);
    // FinishSegment for records index and index + 1 once index + 2 holds its vertex, the
    // two with the same operations side by side; adds both lengths to *total in order.
    void FinishPair(std::int32_t index, double* total, double* turnedX, double* turnedY);

    KazariSenParams* params_ = nullptr;
    KazariSenDef definition_;
    Pattern pattern_;
    Placement placement_{};
    // Room for vertexCount + 1 records or more. The remaining path is the segmentCount_
    // records from front_ on: advancing moves the front instead of the records, so a unit
    // costs the same however long the path is.
    PathSegment* segments_ = nullptr;
    // Where segments_ and sums_ come from: given back for the next call when the path is
    // freed.
    PathArrays arrays_{};
    // Room for the running sums of the remaining path, one per record (null without
    // memory for them: the search then adds up as it goes).
    double* sums_ = nullptr;
    FrontSums frontSums_{};
    std::int32_t front_ = 0;
    std::int32_t segmentCount_ = 0;
    double totalLength_ = 0.0;
    // The length of the remaining path, less each unit the front moved on by.
    double remainingLength_ = 0.0;
    std::int32_t unitCount_ = 0;
    double unitLength_ = 0.0;
    double bandWidth_ = 0.0;
};

}  // namespace filigra
