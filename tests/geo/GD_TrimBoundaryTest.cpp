#include "GdTestDetail.h"

#include "geo/GD_TrimRegion.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

GD_TrimLoop *gdOpen(std::vector<float> xy)
{
    auto *l = new GD_TrimLoop;
    for (size_t i = 0; i < xy.size(); i += 2)
        l->lineTo(xy[i], xy[i + 1]);
    return l;
}

} // namespace

TEST(GD_TrimBoundaryTest, SingleCurveAcrossTheDomain)
{
    struct Case {
        const char *name;
        float box[4];
        std::vector<float> curve;
        int natural;
        double area; // signed: counter-clockwise positive
    } cases[] = {
        // Natural: counter-clockwise from the end through the top corners.
        {"natural", {0, 1, 0, 1}, {0, 0.3f, 1, 0.3f}, 1, 0.7},
        // Not natural: the short way through the bottom corners, clockwise.
        {"short way", {0, 1, 0, 1}, {0, 0.3f, 1, 0.3f}, 0, -0.3},
        {"wide domain", {0, 10, 0, 1}, {0, 0.9f, 10, 0.8f}, 0, -8.5},
    };
    const float tol = 1e-4f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimLoop> open(gdOpen(c.curve));
        GD_TrimLoop *closed = open->closeAlongBoundary(c.box, tol, c.natural);
        ASSERT_TRUE(closed);
        ASSERT_NE(closed, open.get());
        std::unique_ptr<GD_TrimLoop> keep(closed);
        EXPECT_TRUE(closed->isClosed());
        // The path runs 10 tol outside the domain: the enclosed area grows
        // by about that margin along the three sides it follows.
        EXPECT_NEAR(gdLoopArea(*closed), c.area, 0.02);
        EXPECT_LT(closed->bounds[0], c.box[0] - 9 * tol);
        EXPECT_GT(closed->bounds[1], c.box[1] + 9 * tol);
    }
    // A curve that meets the boundary once stays open.
    std::unique_ptr<GD_TrimLoop> once(gdOpen({0, 0.5f, 0.5f, 0.5f}));
    const float unit[4] = {0, 1, 0, 1};
    EXPECT_EQ(once->closeAlongBoundary(unit, tol, 1), once.get());
}

// An end point becomes a hit on the edge it reaches by moving to the
// nearest point of the outline: along the nearer axis (y on a tie), to the
// maximum edge when both edges of that axis are as near.
TEST(GD_TrimBoundaryTest, EndHitsOnTheNearestEdge)
{
    struct Case {
        const char *name;
        float box[4];
        float x, y;
        int made, edge;
        float s;
    } cases[] = {
        {"on the left edge", {0, 1, 0, 1}, 0, 0.3f, 1, 0, 0.3f},
        {"on the right edge", {0, 1, 0, 1}, 1, 0.3f, 1, 2, 0.3f},
        {"corner: y moves", {0, 1, 0, 1}, 0, 0, 1, 1, 0},
        {"within tol of the top", {0, 1, 0, 1}, 0.4f, 0.75f, 1, 3, 0.4f},
        {"too far inside", {0, 1, 0, 1}, 0.5f, 0.5f, 0, 0, 0},
        {"outside", {0, 1, 0, 1}, 1.5f, 0.5f, 0, 0, 0},
        // Halfway across a narrow domain: the right edge, not the left.
        {"x tie goes to the maximum", {0, 0.5f, 0, 4}, 0.25f, 2, 1, 2, 2},
        {"y tie goes to the maximum", {0, 4, 0, 0.5f}, 2, 0.25f, 1, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimLoop> l(gdOpen({c.x, c.y, c.x + 0.01f, c.y + 0.02f}));
        GD_TrimHit h;
        h.info = -1;
        ASSERT_EQ(l->startHit(c.box, h, 0.3f), c.made);
        if (c.made) {
            EXPECT_EQ(h.info, c.edge);
            EXPECT_EQ(h.s, c.s);
            EXPECT_EQ(h.t, 0.0f);
        }
        std::unique_ptr<GD_TrimLoop> r(gdOpen({c.x + 0.01f, c.y + 0.02f, c.x, c.y}));
        GD_TrimHit e;
        ASSERT_EQ(r->endHit(c.box, e, 0.3f), c.made);
        if (c.made) {
            EXPECT_EQ(e.info, c.edge);
        }
    }

    // Closing a loop sets the open loop's own orientation from its area
    // with the closing term: a straight curve has none, which counts as
    // clockwise.
    std::unique_ptr<GD_TrimLoop> open(gdOpen({0, 0.3f, 1, 0.3f}));
    const float unit[4] = {0, 1, 0, 1};
    ASSERT_FALSE(open->isClockwise());
    std::unique_ptr<GD_TrimLoop> closed(open->closeAlongBoundary(unit, 1e-4f, 0));
    ASSERT_TRUE(closed);
    EXPECT_TRUE(open->isClockwise());
}

TEST(GD_TrimBoundaryTest, OpenNaturalRegionsCloseTogether)
{
    GdTestDetail d;
    GD_PrimPoly *up = gdPoly(d, {0.3f, 0, 0.3f, 1}, 0);
    GD_PrimPoly *down = gdPoly(d, {0.7f, 1, 0.7f, 0}, 0);
    d.newTrimRegion(1)->appendCurve(up, 0, 1);
    d.newTrimRegion(1)->appendCurve(down, 0, 1);
    const float box[4] = {0, 1, 0, 1};
    std::unique_ptr<GD_TrimLoop> loops(d.getTrimLoops(box, 1e-4f));
    ASSERT_TRUE(loops);
    ASSERT_TRUE(loops->next);
    EXPECT_EQ(loops->next->next, nullptr);
    double total = 0;
    for (GD_TrimLoop *l = loops.get(); l; l = l->next) {
        EXPECT_TRUE(l->isClosed());
        EXPECT_FALSE(l->isClockwise());
        total += gdLoopArea(*l);
    }
    EXPECT_NEAR(total, 0.6, 0.01);
    std::unique_ptr<GD_TrimLoop> tree(loops.release()->buildTree(0, 0, nullptr, nullptr));
    EXPECT_EQ(tree->isInsideTree(0.1f, 0.5f, 0), 1);
    EXPECT_EQ(tree->isInsideTree(0.5f, 0.5f, 0), 0);
    EXPECT_EQ(tree->isInsideTree(0.9f, 0.5f, 0), 1);
}

TEST(GD_TrimBoundaryTest, OpenLoopWithAnEndInsideTakesNoPart)
{
    // Two open natural regions, one of which ends inside the domain: that
    // one has no place on the boundary, so the walk goes on without it and
    // the answer is the crossing curve's loop alone, around the part above
    // it (area 0.5 of the unit square; the dangling curve below it cuts
    // nothing out).
    GdTestDetail d;
    GD_PrimPoly *across = gdPoly(d, {0, 0.5f, 1, 0.5f}, 0);
    GD_PrimPoly *dangling = gdPoly(d, {0.2f, 0.1f, 0.8f, 0.1f, 0.8f, 0.3f}, 0);
    d.newTrimRegion(1)->appendCurve(across, 0, 1);
    d.newTrimRegion(1)->appendCurve(dangling, 0, 2);
    const float box[4] = {0, 1, 0, 1};
    std::unique_ptr<GD_TrimLoop> loops(d.getTrimLoops(box, 1e-4f));
    ASSERT_TRUE(loops);
    EXPECT_EQ(loops->next, nullptr);
    EXPECT_TRUE(loops->isClosed());
    EXPECT_FALSE(loops->isClockwise());
    EXPECT_NEAR(gdLoopArea(*loops), 0.5, 0.01);
    std::unique_ptr<GD_TrimLoop> tree(loops.release()->buildTree(0, 0, nullptr, nullptr));
    EXPECT_EQ(tree->isInsideTree(0.5f, 0.75f, 0), 1);
    EXPECT_EQ(tree->isInsideTree(0.5f, 0.2f, 0), 0);
    EXPECT_EQ(tree->isInsideTree(0.5f, 0.05f, 0), 0);
}

TEST(GD_TrimBoundaryTest, RegionsJoinTheirCurves)
{
    GdTestDetail d;
    // Two halves of a square meeting end to start, and a closed reference
    // that wins over everything after it.
    GD_PrimPoly *a = gdPoly(d, {0, 0, 1, 0, 1, 1}, 0);
    GD_PrimPoly *b = gdPoly(d, {1, 1, 0, 1, 0, 0}, 0);
    GD_TrimRegion *r = d.newTrimRegion(0);
    r->appendCurve(a, 0, 2);
    r->appendCurve(b, 0, 2);
    const float box[4] = {-1, 2, -1, 2};
    GD_TrimLoop *l = r->getLoops(box, 1e-4f, 1);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->isClosed());
    EXPECT_NEAR(gdLoopArea(*l), 1.0, 1e-5);
    EXPECT_EQ(r->getLoops(box, 1e-4f, 1), l); // cached
    r->reverse();
    GD_TrimLoop *back = r->getLoops(box, 1e-4f, 1);
    EXPECT_NEAR(gdLoopArea(*back), -1.0, 1e-5);
    // Curves with a gap and no crossing are bridged.
    GD_PrimPoly *c = gdPoly(d, {0, 0, 1, 0}, 0);
    GD_PrimPoly *e = gdPoly(d, {1, 1, 0, 1}, 0);
    GD_TrimRegion *gap = d.newTrimRegion(0);
    gap->appendCurve(c, 0, 1);
    gap->appendCurve(e, 0, 1);
    GD_TrimLoop *g = gap->getLoops(box, 1e-4f, 1);
    ASSERT_TRUE(g);
    EXPECT_NEAR(gdLoopArea(*g), 1.0, 1e-5);
}

TEST(GD_TrimBoundaryTest, ALoopEndingOnItsStartIsClosedUnlessMadeByTheLastReference)
{
    // A natural region with an open polygon that returns to its start: as
    // the last reference's loop it is left open for the detail to close
    // with the other natural loops; followed by a reference that gives no
    // loop it is closed on its own.
    const float box[4] = {-1, 2, -1, 2};
    for (int trailing : {0, 1}) {
        SCOPED_TRACE(trailing);
        GdTestDetail d;
        GD_PrimPoly *ring = gdPoly(d, {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, 0);
        GD_TrimRegion *r = d.newTrimRegion(1);
        r->appendCurve(ring, 0, 4);
        if (trailing)
            r->appendCurve(ring, 2, 2);
        GD_TrimLoop *l = r->getLoops(box, 1e-4f, 0);
        ASSERT_TRUE(l);
        EXPECT_EQ(bool(l->isClosed()), bool(trailing));
    }
}
