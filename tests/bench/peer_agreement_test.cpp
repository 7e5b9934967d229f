// The benchmarks compare the library with a peer that bends the same pattern along the
// same path with lib2geom. On a straight path the two methods must give the same drawing:
// there the library's mapping and the arc-length composition with the normal coincide,
// and only the truncation of each end to whole drawing units may differ.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "bench/bench_support.h"
#include "bench/peer_bend.h"
#include "kazarisen/kazarisen.h"

namespace filigra::bench {
namespace {

// One truncation step in each coordinate: sqrt(2) drawing units, and a little for the
// rounding before it.
constexpr double kAgreement = 1.5;

struct Drawings {
    CallStore library;
    CallStore peer;
    std::int32_t peerUnits = 0;
};

enum class Bend { kPeer, kCompose, kLimit, kLimitJoints };

Drawings DrawBoth(const std::vector<IntPoint>& polyline, PatternKind kind,
                  Bend bend = Bend::kPeer) {
    Drawings d;
    KazariSenParams params = LineParams(polyline, kind);
    {
        StoreSink sink(&d.library);
        EXPECT_EQ(KazariSenDraw(&params), 1);
    }
    PenRecord pen{1, 0, 1, 0};
    StoreSink sink(&d.peer);
    switch (bend) {
        case Bend::kPeer:
            d.peerUnits = PeerBend(kind, kPatternLengthBase, kBandWidthBase).Draw(polyline, &pen);
            break;
        case Bend::kCompose:
            d.peerUnits =
                PeerComposeBend(kind, kPatternLengthBase, kBandWidthBase).Draw(polyline, &pen);
            break;
        case Bend::kLimit:
            d.peerUnits = LimitBend(kind, kPatternLengthBase, kBandWidthBase).Draw(polyline, &pen);
            break;
        case Bend::kLimitJoints:
            d.peerUnits =
                LimitBend(kind, kPatternLengthBase, kBandWidthBase, true).Draw(polyline, &pen);
            break;
    }
    return d;
}

const char* BendName(Bend bend) {
    return bend == Bend::kPeer ? "peer" : (bend == Bend::kCompose ? "composition" : "limit");
}

double EndDistance(const StoredCall& a, const StoredCall& b) {
    const double first = std::hypot(a.v[0] - b.v[0], a.v[1] - b.v[1]);
    const double second = std::hypot(a.v[2] - b.v[2], a.v[3] - b.v[3]);
    return first > second ? first : second;
}

TEST(PeerAgreement, StraightPathSameSegmentsWithinOneUnit) {
    struct Case {
        PatternKind kind;
        std::int32_t vertices;
        std::int32_t units;  // the library's rule: 90 long is 5 units of 18, and so on
    };
    const Case cases[] = {
        {PatternKind::kLine, 10, 5},      // a segment a vertex crossed, several a unit
        {PatternKind::kBezier, 10, 5},    // 20 chords a cubic, coincident ends dropped
        {PatternKind::kLine, 1000, 500},  // units of exactly the pattern length
        {PatternKind::kBezier, 1000, 500},
        {PatternKind::kBezier, 4, 2},  // too short for a middle unit: two halves
    };
    for (Bend bend : {Bend::kPeer, Bend::kCompose, Bend::kLimit})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << BendName(bend) << ", "
                                        << (c.kind == PatternKind::kLine ? "line" : "bezier")
                                        << " pattern, " << c.vertices << " vertices");
        const Drawings d = DrawBoth(StraightPolyline(c.vertices), c.kind, bend);
        EXPECT_EQ(d.peerUnits, c.units);
        ASSERT_GT(d.library.LineCount(), 0u);
        ASSERT_EQ(d.peer.LineCount(), d.library.LineCount());
        const std::vector<StoredCall>& lib = d.library.Calls();
        const std::vector<StoredCall>& peer = d.peer.Calls();
        double worst = 0.0;
        std::size_t li = 0;
        for (const StoredCall& p : peer) {
            while (li < lib.size() && lib[li].op != StoredCall::kDrawLineSegment) {
                ++li;
            }
            ASSERT_LT(li, lib.size());
            const double distance = EndDistance(lib[li], p);
            worst = distance > worst ? distance : worst;
            ++li;
        }
        EXPECT_LE(worst, kAgreement);
    }
}

// Off the straight path the methods differ at the corners (the library mitres its band,
// the peer follows each piece's own normal), but the peer lays as many units and, for the
// line pattern, one segment for each piece of path as the library does. The Bezier
// pattern's chords collapse to a point less often where the band is not mitred.
TEST(PeerAgreement, ZigzagSameUnitsAndSegmentCounts) {
    for (Bend bend : {Bend::kPeer, Bend::kCompose, Bend::kLimit}) {
        SCOPED_TRACE(BendName(bend));
        const Drawings line = DrawBoth(ZigzagPolyline(1000), PatternKind::kLine, bend);
        // 999 diagonals of 10 * sqrt(2): (14128.4 + 19) / 20 units.
        EXPECT_EQ(line.peerUnits, 707);
        EXPECT_EQ(line.peer.LineCount(), line.library.LineCount());
        const Drawings bezier = DrawBoth(ZigzagPolyline(1000), PatternKind::kBezier, bend);
        EXPECT_EQ(bezier.peerUnits, 707);
        const double lib = static_cast<double>(bezier.library.LineCount());
        const double peer = static_cast<double>(bezier.peer.LineCount());
        EXPECT_NEAR(peer / lib, 1.0, 0.1) << lib << " against " << peer;
    }
}

// The peer on the skeleton and the limit compute the same points by the same rule (the
// piece's own normal), so they issue as many segments, corners included, each end within a
// truncation step (lib2geom evaluates a piece from both its ends, the limit from its start).
TEST(PeerAgreement, PeerAndLimitIssueTheSameSegments) {
    for (PatternKind kind : {PatternKind::kLine, PatternKind::kBezier}) {
        for (const std::vector<IntPoint>& path : {StraightPolyline(1000), ZigzagPolyline(1000)}) {
            const Drawings peer = DrawBoth(path, kind, Bend::kPeer);
            const Drawings limit = DrawBoth(path, kind, Bend::kLimit);
            EXPECT_EQ(peer.peerUnits, limit.peerUnits);
            ASSERT_EQ(peer.peer.LineCount(), limit.peer.LineCount());
            double worst = 0.0;
            for (std::size_t i = 0; i < peer.peer.Calls().size(); ++i) {
                worst = std::max(worst, EndDistance(peer.peer.Calls()[i], limit.peer.Calls()[i]));
            }
            EXPECT_LE(worst, kAgreement);
        }
    }
}

// The limit that mitres the joints does the library's work for the line pattern: it draws
// the library's very lines, every end the same, on a straight path, a zigzag, and a path
// with a repeated vertex, a right angle and a turn back onto itself.
TEST(PeerAgreement, MitringLimitDrawsTheLibrarysLines) {
    const std::vector<std::vector<IntPoint>> paths = {
        StraightPolyline(1000),
        ZigzagPolyline(1000),
        {{0, 0}, {50, 0}, {50, 0}, {50, 40}, {50, 0}, {120, 30}, {121, 90}, {60, 95}},
    };
    for (const std::vector<IntPoint>& path : paths) {
        const Drawings d = DrawBoth(path, PatternKind::kLine, Bend::kLimitJoints);
        std::vector<const StoredCall*> library;
        std::vector<const StoredCall*> limit;
        for (const StoredCall& call : d.library.Calls()) {
            if (call.op == StoredCall::kDrawLineSegment) {
                library.push_back(&call);
            }
        }
        for (const StoredCall& call : d.peer.Calls()) {
            if (call.op == StoredCall::kDrawLineSegment) {
                limit.push_back(&call);
            }
        }
        ASSERT_GT(library.size(), 0u);
        ASSERT_EQ(limit.size(), library.size()) << path.size() << " vertices";
        std::size_t unlike = 0;
        for (std::size_t i = 0; i < library.size(); ++i) {
            if (!std::equal(library[i]->v, library[i]->v + 4, limit[i]->v)) {
                ++unlike;
            }
        }
        EXPECT_EQ(unlike, 0u) << path.size() << " vertices";
    }
}

}  // namespace
}  // namespace filigra::bench
