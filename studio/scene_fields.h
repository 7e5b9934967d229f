// The values the studio lets each field of the two host records take, what each field does
// in the library, and why a value beyond them is refused. One table serves the checks of
// the scene requests and the words that the page shows beside each field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_records.h"

namespace filigra::studio {

enum class SceneCallKind { kHatch, kLine };

// One number field of a record. Integers are signed 32-bit; every bound is inclusive but
// an open low one (a scale must be above 0).
struct FieldRange {
    const char* key;      // the field's name, spelled as in the library and in scene files
    bool real;            // a real number; else a whole one
    double low;           // the smallest value taken (or, when lowOpen, the bound above it)
    double high;          // the largest value taken
    bool lowOpen;         // low itself is refused
    const char* meaning;  // what the library does with the field, said where it is set
    const char* below;    // why a value below the range is refused
    const char* above;    // why a value above the range is refused
};

// The fewest vertices with which each call draws anything, and the most the studio keeps.
constexpr std::int32_t kFewestHatchVertices = 3;
constexpr std::int32_t kFewestLineVertices = 2;
constexpr std::int32_t kMostSceneVertices = 100000;
// Vertex and rectangle coordinates: far beyond any picture (8192 pixels a side), and small
// enough that the hatch's sums of heights and rises stay inside 32 bits.
constexpr std::int32_t kLargestSceneCoordinate = 10000000;

// The number fields of HatchingParams and of KazariSenParams, in the order the page shows
// them (the vertices, vertexCount, limitRect and the texts are checked on their own).
const std::vector<FieldRange>& HatchFields();
const std::vector<FieldRange>& LineFields();
const std::vector<FieldRange>& FieldsOf(SceneCallKind kind);
// The field of the record with that key, or null.
const FieldRange* FindField(SceneCallKind kind, const std::string& key);

// Empty when the value fits the field, else the refusal: "style1 must lie from 0 to 5: 6 or
// more draws solid, as 1 does". A whole field refuses a value with a fraction.
std::string RefuseValue(const FieldRange& field, double value);
// Empty when the call draws with these vertices and the studio can keep them, else why not.
std::string RefuseVertices(SceneCallKind kind, const std::vector<IntPoint>& vertices);
// Empty when `vertexCount` may be passed with that many vertices, else why not.
std::string RefuseVertexCount(std::int64_t count, std::size_t vertices);
// Empty when the rectangle limits anything, else why not.
std::string RefuseLimitRect(const IntRect& rect);

// What a hatch's angle gives: "lines at 30 degrees (counter-clockwise from horizontal)", or
// why the set draws nothing at that angle. `second` for the second set.
std::string AngleEffect(bool second, double angle);

}  // namespace filigra::studio
