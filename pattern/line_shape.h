// The handler of line shapes (kind 1): a straight line from point 0 to point 1.
#pragma once

#include "pattern/shape.h"

namespace filigra {

class LineShape final : public Shape {
public:
    LineShape() = default;

    // 0 when the kind is 1, exactly two points are used and they differ; else -1.
    std::int32_t Validate(const ShapeRecord& record) const override;
    void Draw(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
              std::int32_t dy) override;
    // The line as Draw draws it, with a dashed pen.
    std::int32_t DrawAlternate(std::int32_t passValue, const ShapeRecord& record, std::int32_t dx,
                               std::int32_t dy) override;
    void DrawInView(std::int32_t passValue, const ShapeRecord& record,
                    ViewTransform& view) override;
    void DrawAlongPath(const ShapeRecord& record, Placement& placement) override;
    double DistanceTo(const ShapeRecord& record, std::int32_t px, std::int32_t py) override;
    std::int32_t Write(BufferedFile& file, KeywordTable& keywords,
                       const ShapeRecord& record) override;

private:
    void DrawDirect(const ShapeRecord& record, std::int32_t dx, std::int32_t dy,
                    std::int32_t style);

    // The line scaled for the placement, kept while the same bytes of the two points, the
    // pattern length and the band width come again: a pattern laid on unit after unit is
    // scaled once.
    bool scaledHolds_ = false;
    double scaledFrom_[6] = {};
    ScaledLine scaled_{};
};

}  // namespace filigra
