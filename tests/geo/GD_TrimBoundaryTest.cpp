#include "GdTestDetail.h"

#include "geo/GD_BoundaryList.h"
#include "geo/GD_TrimRegion.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <utility>
#include <vector>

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

TEST(GD_TrimBoundaryTest, ALoneLoopWithoutABoundaryIntervalIsClosedStraight)
{
    // The curve starts and ends inside the domain and pokes out through the
    // right edge: its two crossings span no interval between usable hits,
    // so closing it along the boundary answers null. The detail's one open
    // loop is then kept and closed with a straight segment instead of being
    // replaced by nothing (the loop would be lost, or the closing step would
    // run on null).
    const std::vector<float> curve = {0.5f, 0.4f, 1.5f, 0.4f, 1.5f, 0.6f, 0.5f, 0.6f};
    const float box[4] = {0, 1, 0, 1};
    std::unique_ptr<GD_TrimLoop> open(gdOpen(curve));
    EXPECT_EQ(open->closeAlongBoundary(box, 1e-4f, 1), nullptr);

    GdTestDetail d;
    GD_PrimPoly *poke = gdPoly(d, curve, 0);
    d.newTrimRegion(1)->appendCurve(poke, 0, 3);
    std::unique_ptr<GD_TrimLoop> loops(d.getTrimLoops(box, 1e-4f));
    ASSERT_TRUE(loops);
    EXPECT_EQ(loops->next, nullptr);
    EXPECT_TRUE(loops->isClosed());
    // The 1 by 0.2 rectangle the curve and its straight closing enclose.
    EXPECT_NEAR(std::fabs(gdLoopArea(*loops)), 0.2, 1e-4);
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
    // Two halves of a square meeting end to start.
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
    // Curves that miss end to start are bridged by a straight segment when
    // they do not cross, and cut at the crossing when they do:
    // (0,0)-(2,0)-(2,2) and (2.5,1.5)-(0,1.5)-(0,0.2) meet at (2,1.5), and
    // the loop, closed back to (0,0), is the 2 x 1.5 rectangle (area 3;
    // bridged it would enclose 2.875, by the shoelace formula by hand).
    struct Case {
        const char *name;
        std::vector<float> first, second;
        double area;
    };
    const Case cases[] = {
        {"gap bridged", {0, 0, 1, 0}, {1, 1, 0, 1}, 1.0},
        {"crossing cut", {0, 0, 2, 0, 2, 2}, {2.5f, 1.5f, 0, 1.5f, 0, 0.2f}, 3.0},
    };
    const float wide[4] = {-1, 3, -1, 3};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GD_PrimPoly *p = gdPoly(d, c.first, 0);
        GD_PrimPoly *q = gdPoly(d, c.second, 0);
        GD_TrimRegion *joined = d.newTrimRegion(0);
        joined->appendCurve(p, 0, float(c.first.size() / 2 - 1));
        joined->appendCurve(q, 0, float(c.second.size() / 2 - 1));
        GD_TrimLoop *g = joined->getLoops(wide, 1e-4f, 1);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->isClosed());
        EXPECT_NEAR(gdLoopArea(*g), c.area, 1e-3);
    }
}

// A natural region across the domain answers its open loop when the
// detail will close it (closeNow 0) and closes it along the boundary
// itself when asked to (closeNow 1); each change of mode builds again.
TEST(GD_TrimBoundaryTest, ANaturalRegionFollowsTheModeItIsAskedIn)
{
    GdTestDetail d;
    GD_PrimPoly *across = gdPoly(d, {0, 0.5f, 1, 0.5f}, 0);
    GD_TrimRegion *r = d.newTrimRegion(1);
    r->appendCurve(across, 0, 1);
    const float box[4] = {0, 1, 0, 1};
    for (int closeNow : {0, 1, 0, 1}) {
        SCOPED_TRACE(closeNow);
        GD_TrimLoop *l = r->getLoops(box, 1e-4f, closeNow);
        ASSERT_TRUE(l);
        EXPECT_EQ(bool(l->isClosed()), bool(closeNow));
        if (closeNow) {
            EXPECT_NEAR(std::fabs(gdLoopArea(*l)), 0.5, 0.01);
        }
        EXPECT_EQ(r->getLoops(box, 1e-4f, closeNow), l); // kept while the mode holds
    }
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

// Two curves that together come back to where they began are closed with a
// straight segment when the joined loop's ends lie within a squared
// distance of 1e-4 (0.01 apart), whatever the snapping tolerance; a gap a
// little wider leaves a natural region's loop open for the detail.
TEST(GD_TrimBoundaryTest, AJoinedLoopIsClosedWhenItsEndsMeet)
{
    const float box[4] = {-1, 2, -1, 2};
    const struct {
        float gap;
        bool closed;
    } cases[] = {{0.0f, true}, {0.009f, true}, {0.011f, false}, {0.05f, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gap);
        GdTestDetail d;
        GD_PrimPoly *a = gdPoly(d, {0, 0, 1, 0, 1, 1}, 0);
        GD_PrimPoly *b = gdPoly(d, {1, 1, 0, 1, 0, c.gap}, 0);
        GD_TrimRegion *r = d.newTrimRegion(1);
        r->appendCurve(a, 0, 2);
        r->appendCurve(b, 0, 2);
        GD_TrimLoop *l = r->getLoops(box, 1e-6f, 0);
        ASSERT_TRUE(l);
        EXPECT_EQ(bool(l->isClosed()), c.closed);
        // The unit square either way: the closing segment runs along x = 0.
        if (c.closed) {
            EXPECT_NEAR(gdLoopArea(*l), 1.0, 1e-4);
        }
    }
}

// A reference whose loop is closed ends the walk: what was joined before
// it is dropped and the references after it are not read.
TEST(GD_TrimBoundaryTest, AClosedReferenceIsTheRegionsLoop)
{
    GdTestDetail d;
    GD_PrimPoly *before = gdPoly(d, {0, 0, 0.9f, 0}, 0);
    GD_PrimPoly *square = gdPoly(d, {0.2f, 0.2f, 0.6f, 0.2f, 0.6f, 0.6f, 0.2f, 0.6f}, 1);
    GD_PrimPoly *after = gdPoly(d, {0.6f, 0.6f, 0.9f, 0.9f}, 0);
    GD_TrimRegion *r = d.newTrimRegion(0);
    r->appendCurve(before, 0, 1);
    r->appendCurve(square, 0, 4);
    r->appendCurve(after, 0, 1);
    const float box[4] = {0, 1, 0, 1};
    GD_TrimLoop *l = r->getLoops(box, 1e-4f, 1);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->isClosed());
    EXPECT_EQ(l->pieceCount(), 4);
    EXPECT_NEAR(gdLoopArea(*l), 0.16, 1e-5);
}

// A curve that leaves the domain and comes back, both ends inside, gives
// the boundary closing no interval to walk (it answers null). The region
// keeps its loop and closes it with a straight segment rather than taking
// that null as its answer: a region answers null only when it has no
// references or none gives a loop, and dropping the loop would lose the
// trim the curve draws.
TEST(GD_TrimBoundaryTest, ALoopTheBoundaryCannotCloseIsClosedStraight)
{
    const float box[4] = {0, 1, 0, 1};
    for (int natural : {0, 1}) {
        SCOPED_TRACE(natural);
        GdTestDetail d;
        GD_PrimPoly *out = gdPoly(d, {0.5f, 0.5f, 1.5f, 0.5f, 1.5f, 0.7f, 0.5f, 0.7f}, 0);
        GD_TrimLoop *open = out->makeTrimLoop(0, 3);
        ASSERT_TRUE(open);
        EXPECT_EQ(open->closeAlongBoundary(box, 1e-4f, natural), nullptr);
        delete open;
        GD_TrimRegion *r = d.newTrimRegion(natural);
        r->appendCurve(out, 0, 3);
        GD_TrimLoop *l = r->getLoops(box, 1e-4f, 1);
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->isClosed());
        // The 1 x 0.2 strip the curve and its closing segment enclose.
        EXPECT_NEAR(gdLoopArea(*l), 0.2, 1e-4);
    }
}

// ---------------------------------------------------------------------------
// Several open natural loops traced together around the boundary

namespace {

// The open loops of every region closed together, traced as the rule
// reads: the loop ends put on the perimeter one insert at a time, the first
// free start sought from the head each time, and each walk visiting the
// elements one by one from its start until it comes back to it. The
// detail's own trace must give exactly these loops.
GD_TrimLoop *gdTraceByTheRule(GD_Detail &d, const float box[4], float tol)
{
    GD_TrimLoop *closed = nullptr;
    std::vector<GD_TrimLoop *> open;
    for (int i = d.getNumTrimRegions(); i-- > 0;) {
        GD_TrimLoop *l = d.getTrimRegion(unsigned(i))->getLoops(box, tol, 0);
        if (!l)
            continue;
        GD_TrimLoop *c = l->copyTree();
        if (c->isClosed()) {
            c->appendSibling(closed);
            closed = c;
        } else {
            open.insert(open.begin(), c);
        }
    }
    auto appendClosed = [&closed](GD_TrimLoop *l) {
        if (closed)
            closed->appendSibling(l);
        else
            closed = l;
    };
    if (open.size() < 2) {
        ADD_FAILURE() << "the fixture needs two open loops or more";
        return closed;
    }
    GD_BoundaryList list(box, tol);
    for (GD_TrimLoop *l : open)
        list.addLoopEnds(l);
    std::vector<GD_BoundaryElement> &el = list.myElems;
    const int count = int(el.size());
    for (int startI; (startI = list.firstFreeStart()) >= 0;) {
        auto *traced = new GD_TrimLoop;
        int counter = 0;
        int i = startI;
        for (;;) {
            GD_BoundaryElement &e = el[size_t(i)];
            int jump = -1;
            if (!e.used) {
                if (!e.owner) {
                    traced->lineTo(e.x, e.y);
                } else if (!e.isEnd) {
                    if (counter < 1) {
                        e.used = 1;
                        counter--;
                        traced->lineTo(e.x, e.y);
                        traced->append(e.owner->copy(), 0, 1, 0);
                        jump = e.partner;
                    } else {
                        counter--;
                    }
                } else {
                    counter++;
                    if (counter == 0) {
                        e.used = 1;
                        traced->lineTo(e.x, e.y);
                    }
                }
            }
            // A jump visits the partner end next; otherwise the walk goes on
            // along the perimeter and ends back at its start.
            if (jump >= 0) {
                i = jump;
                continue;
            }
            i = (i + 1) % count;
            if (i == startI)
                break;
        }
        traced->close(1);
        traced->setOrientation();
        appendClosed(traced);
    }
    for (GD_TrimLoop *l : open)
        delete l;
    return closed;
}

// The same loops, pieces and control points, bit for bit.
void gdExpectSameLoops(const GD_TrimLoop *got, const GD_TrimLoop *want)
{
    int k = 0;
    for (; got && want; got = got->next, want = want->next, k++) {
        SCOPED_TRACE(::testing::Message() << "loop " << k);
        EXPECT_EQ(got->flags, want->flags);
        EXPECT_EQ(got->start, want->start);
        EXPECT_EQ(got->span, want->span);
        ASSERT_EQ(got->pieceCount(), want->pieceCount());
        const GD_TrimPiece *p = got->first, *q = want->first;
        for (int j = 0; p && q; p = p->next, q = q->next, j++) {
            SCOPED_TRACE(::testing::Message() << "piece " << j);
            EXPECT_EQ(p->getKind(), q->getKind());
            EXPECT_EQ(p->u0, q->u0);
            EXPECT_EQ(p->length, q->length);
            ASSERT_EQ(p->points.size(), q->points.size());
            for (size_t m = 0; m < p->points.size(); m++) {
                EXPECT_EQ(p->points[m].x(), q->points[m].x());
                EXPECT_EQ(p->points[m].y(), q->points[m].y());
                EXPECT_EQ(p->points[m].z(), q->points[m].z());
            }
        }
    }
    EXPECT_FALSE(got) << "more loops than the rule gives";
    EXPECT_FALSE(want) << "fewer loops than the rule gives";
}

// A point on the boundary of the unit square at perimeter parameter t in
// [0, 4): counter-clockwise from (0, 0) along the bottom.
UT_Vector2 gdOnSquare(float t)
{
    if (t < 1)
        return UT_Vector2(t, 0);
    if (t < 2)
        return UT_Vector2(1, t - 1);
    if (t < 3)
        return UT_Vector2(3 - t, 1);
    return UT_Vector2(0, 4 - t);
}

// A natural region of one open polygon from a to b through a point inside.
void gdChord(GdTestDetail &d, float a, float b, float bend = 0.5f)
{
    const UT_Vector2 p = gdOnSquare(a), q = gdOnSquare(b);
    const float mx = 0.5f + bend * (0.5f * (p.x() + q.x()) - 0.5f);
    const float my = 0.5f + bend * (0.5f * (p.y() + q.y()) - 0.5f);
    GD_PrimPoly *poly = gdPoly(d, {p.x(), p.y(), mx, my, q.x(), q.y()}, 0);
    d.newTrimRegion(1)->appendCurve(poly, 0, 2);
}

} // namespace

TEST(GD_TrimBoundaryTest, OpenLoopsTraceAsTheRuleReads)
{
    const float box[4] = {0, 1, 0, 1};
    const float tol = 1e-4f;
    struct Case {
        const char *name;
        // Chords as pairs of perimeter parameters (start, end).
        std::vector<float> chords;
        int closedSquare; // a closed region besides the open ones
        int dangling;     // an open region with an end inside
    } cases[] = {
        {"two strips", {0.7f, 2.3f, 2.7f, 0.3f}, 0, 0},
        {"strips out of order", {2.9f, 0.1f, 0.6f, 2.4f, 0.9f, 2.1f, 2.6f, 0.4f}, 1, 1},
        // All the ends first, then the starts: each walk steps over the
        // other loops' ends and starts, which balance one another.
        {"ends before starts", {2.1f, 0.1f, 2.2f, 0.2f, 2.3f, 0.3f, 2.4f, 0.4f, 2.5f, 0.5f}, 0, 0},
        {"nested bumps", {0.9f, 0.1f, 0.8f, 0.2f, 0.7f, 0.3f, 0.35f, 0.65f}, 0, 0},
        // Ends on the corners and ends that share a parameter.
        {"corners and ties", {1, 3, 3, 1, 2, 0.5f, 0.5f, 2, 2, 3.5f}, 0, 1},
        {"crossing chords", {0.2f, 2.2f, 1.2f, 3.2f, 2.6f, 0.6f, 3.7f, 1.7f}, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        for (size_t i = 0; i + 1 < c.chords.size(); i += 2)
            gdChord(d, c.chords[i], c.chords[i + 1]);
        if (c.closedSquare)
            d.newTrimRegion(0)->appendCurve(
                gdPoly(d, {0.4f, 0.4f, 0.6f, 0.4f, 0.6f, 0.6f, 0.4f, 0.6f}, 1), 0, 4);
        if (c.dangling)
            d.newTrimRegion(1)->appendCurve(gdPoly(d, {0, 0.45f, 0.5f, 0.5f}, 0), 0, 1);
        std::unique_ptr<GD_TrimLoop> got(d.getTrimLoops(box, tol));
        std::unique_ptr<GD_TrimLoop> want(gdTraceByTheRule(d, box, tol));
        ASSERT_TRUE(want);
        gdExpectSameLoops(got.get(), want.get());
    }
    // Chords between random points of the boundary, some of them sharing
    // an end, in random region order.
    std::mt19937 rng(29);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(::testing::Message() << "random " << round);
        GdTestDetail d;
        std::uniform_real_distribution<float> at(0, 4);
        const int n = 2 + round % 12;
        std::vector<float> ends;
        for (int i = 0; i < 2 * n; i++)
            ends.push_back(i > 2 && rng() % 4 == 0 ? ends[rng() % ends.size()]
                                                   : std::round(at(rng) * 64) / 64);
        for (int i = 0; i < n; i++)
            gdChord(d, ends[size_t(2 * i)], ends[size_t(2 * i + 1)], 0.2f + 0.05f * float(i % 9));
        std::unique_ptr<GD_TrimLoop> got(d.getTrimLoops(box, tol));
        std::unique_ptr<GD_TrimLoop> want(gdTraceByTheRule(d, box, tol));
        gdExpectSameLoops(got.get(), want.get());
    }
}

// Twenty thousand open pieces of a synth that chain into strip loops,
// their regions in shuffled order, and as many again whose ends all come
// before their starts: every piece ends up in a traced loop, and each strip
// becomes one loop around its own strip of the domain.
TEST(GD_TrimBoundaryTest, ManyOpenLoopsTraceIntoTheirStrips)
{
    const float box[4] = {0, 1, 0, 1};
    const int strips = 10000;
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout ? "ends before starts" : "shuffled strips");
        std::vector<std::pair<float, float>> chords;
        for (int k = 0; k < strips; k++) {
            const float a = (float(k) + 0.25f) / float(strips);
            const float b = (float(k) + 0.75f) / float(strips);
            if (!layout) {
                // Up the right side of strip k, down its left side.
                chords.push_back({b, 3 - b});
                chords.push_back({3 - a, a});
            } else {
                // From the top down to the bottom, each start after every
                // end along the perimeter.
                chords.push_back({2 + a, b * 0.999f});
                chords.push_back({2 + b, a * 0.999f});
            }
        }
        std::shuffle(chords.begin(), chords.end(), std::mt19937(20000));
        GdTestDetail d;
        for (const auto &c : chords)
            gdChord(d, c.first, c.second, 1);
        std::unique_ptr<GD_TrimLoop> loops(d.getTrimLoops(box, 1e-4f));
        int n = 0, pieces = 0, offStrip = 0;
        for (const GD_TrimLoop *l = loops.get(); l; l = l->next, n++) {
            EXPECT_TRUE(l->isClosed());
            pieces += l->pieceCount();
            // A strip is 0.5 / strips wide and the domain's height tall;
            // its loop's ends lie tol outside the domain.
            if (!layout && std::fabs(std::fabs(gdLoopArea(*l)) - 0.5 / strips) > 0.05 / strips)
                offStrip++;
        }
        EXPECT_EQ(offStrip, 0);
        // Every open piece is in exactly one traced loop.
        EXPECT_GE(pieces, 2 * 2 * strips);
        if (!layout) {
            EXPECT_EQ(n, strips);
        }
    }
}

// The closing path's corners, worked by hand: out from the end to the
// offset line 10 tol outside the domain, around the corners in the chosen
// direction, along the start's edge and in to the start. Natural closing
// goes counter-clockwise (through the top corners from the right edge);
// otherwise opposite edges take the way round the smaller side, which on
// a wide domain is always the bottom.
TEST(GD_TrimBoundaryTest, ClosingPathCornersLieOnTheOffsetLines)
{
    const float tol = 1e-4f, o = 10 * tol;
    struct Case {
        const char *name;
        float box[4];
        std::vector<float> curve;
        int natural;
        std::vector<float> want; // every piece end, from the curve's start
    } cases[] = {
        {"natural: top corners", {0, 1, 0, 1}, {0, 0.3f, 1, 0.3f}, 1,
         {1, 0.3f, 1 + o, 0.3f, 1 + o, 1 + o, -o, 1 + o, -o, 0.3f, 0, 0.3f}},
        {"short way: bottom corners", {0, 1, 0, 1}, {0, 0.3f, 1, 0.3f}, 0,
         {1, 0.3f, 1 + o, 0.3f, 1 + o, -o, -o, -o, -o, 0.3f, 0, 0.3f}},
        {"wide domain: bottom corners", {0, 10, 0, 1}, {0, 0.9f, 10, 0.8f}, 0,
         {10, 0.8f, 10 + o, 0.8f, 10 + o, -o, -o, -o, -o, 0.9f, 0, 0.9f}},
        // From the bottom edge to the top the sum that counts is ymin +
        // ymax: 1 <= 0.2 + 0.9 goes clockwise from the top, round the right.
        {"bottom to top, right side", {0, 1, 0, 1}, {0.2f, 0, 0.9f, 1}, 0,
         {0.9f, 1, 0.9f, 1 + o, 1 + o, 1 + o, 1 + o, -o, 0.2f, -o, 0.2f, 0}},
        // 1 > 0.2 + 0.3 goes round the left, counter-clockwise; the straight
        // open curve counts as clockwise, so the loop is then reversed and
        // runs from the start down to the bottom offset line first.
        {"bottom to top, left side", {0, 1, 0, 1}, {0.2f, 0, 0.3f, 1}, 0,
         {0.2f, -o, -o, -o, -o, 1 + o, 0.3f, 1 + o, 0.3f, 1, 0.2f, 0}},
        // The two other orders of opposite edges. Right to left: 1 > 0.3 +
        // 0.3 goes counter-clockwise, round the bottom; that loop runs
        // counter-clockwise against the straight curve's clockwise, so it is
        // reversed and leaves its start out to the right edge's offset line.
        {"right to left, bottom side", {0, 1, 0, 1}, {1, 0.3f, 0, 0.3f}, 0,
         {1 + o, 0.3f, 1 + o, -o, -o, -o, -o, 0.3f, 0, 0.3f, 1, 0.3f}},
        // Top to bottom: 1 > 0.4 + 0.3 goes clockwise, round the left; the
        // loop is clockwise like the curve and keeps its direction.
        {"top to bottom, left side", {0, 1, 0, 1}, {0.4f, 1, 0.3f, 0}, 0,
         {0.3f, 0, 0.3f, -o, -o, -o, -o, 1 + o, 0.4f, 1 + o, 0.4f, 1}},
        // Adjacent edges: through the one corner between them, unless
        // natural, which always goes counter-clockwise (the long way here).
        {"left to bottom", {0, 1, 0, 1}, {0, 0.5f, 0.5f, 0}, 0,
         {0.5f, 0, 0.5f, -o, -o, -o, -o, 0.5f, 0, 0.5f}},
        {"left to bottom, natural", {0, 1, 0, 1}, {0, 0.5f, 0.5f, 0}, 1,
         {0.5f, 0, 0.5f, -o, 1 + o, -o, 1 + o, 1 + o, -o, 1 + o, -o, 0.5f, 0, 0.5f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimLoop> open(gdOpen(c.curve));
        std::unique_ptr<GD_TrimLoop> closed(open->closeAlongBoundary(c.box, tol, c.natural));
        ASSERT_TRUE(closed);
        ASSERT_NE(closed.get(), open.get());
        std::vector<float> got;
        for (const GD_TrimPiece *p = closed->first; p; p = p->next) {
            const UT_Vector2 e = p->euclidean(p->numPoints() - 1);
            got.push_back(e.x());
            got.push_back(e.y());
        }
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.want[i], 1e-5f) << "coordinate " << i;
    }
}

namespace {

// The region's join done the plain way, one loop operation after another
// (every new curve tried for a crossing against every piece joined so
// far), then closed as a non-natural region closes: the answer the
// region's own build must give piece for piece.
GD_TrimLoop *gdPlainRegionLoop(const GD_TrimRegion &r, const float box[4], float tol)
{
    GD_TrimLoop *acc = nullptr, *result = nullptr;
    const GD_TrimLoop *lastMade = nullptr;
    for (int i = 0; i < r.numCurves(); i++) {
        GD_TrimLoop *l = r.curve(i).makeLoop();
        lastMade = l;
        if (!l)
            continue;
        if (l->isClosed()) {
            delete acc;
            acc = nullptr;
            result = l;
            break;
        }
        if (!acc) {
            acc = l;
            continue;
        }
        UT_Vector2 e, s;
        acc->endPoint(e);
        l->startPoint(s);
        float dx = e.x() - s.x(), dy = e.y() - s.y();
        if (dx * dx + dy * dy <= tol * tol)
            acc->append(l, 1, 1, 0);
        else if (!acc->joinAtIntersection(l, 1, 1e-4f))
            acc->append(l, 0, 1, 1);
    }
    if (!result && acc) {
        result = acc;
        if (acc != lastMade && acc->isClosedWithin(1e-4f))
            acc->close(1);
    }
    if (result && !result->isClosed()) {
        GD_TrimLoop *c = result->closeAlongBoundary(box, tol, 0);
        if (c && c != result) {
            delete result;
            result = c;
        }
        if (!result->isClosed())
            result->close(1);
    }
    return result;
}

// Both loops piece for piece: kinds, control points, parameters, boxes.
void gdExpectSameLoop(const GD_TrimLoop *a, const GD_TrimLoop *b)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a)
        return;
    EXPECT_EQ(a->flags, b->flags);
    EXPECT_EQ(a->start, b->start);
    EXPECT_EQ(a->span, b->span);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(a->bounds[k], b->bounds[k]) << "bound " << k;
    ASSERT_EQ(a->pieceCount(), b->pieceCount());
    int n = 0;
    for (const GD_TrimPiece *p = a->first, *q = b->first; p && q; p = p->next, q = q->next, n++) {
        SCOPED_TRACE(n);
        ASSERT_EQ(p->getKind(), q->getKind());
        ASSERT_EQ(p->numPoints(), q->numPoints());
        EXPECT_EQ(p->u0, q->u0);
        EXPECT_EQ(p->length, q->length);
        for (int i = 0; i < p->numPoints(); i++) {
            EXPECT_EQ(p->euclidean(i).x(), q->euclidean(i).x());
            EXPECT_EQ(p->euclidean(i).y(), q->euclidean(i).y());
        }
    }
}

} // namespace

// Regions of random polylines, many of them crossing pieces joined long
// before, some starting exactly where the last one ended, some with a
// closed curve partway: the region's build gives the plain join's loop.
TEST(GD_TrimBoundaryTest, RegionLoopsMatchThePlainJoin)
{
    struct Case {
        const char *name;
        int regions, maxCurves;
        float spread; // the square the points lie in
        double closedChance, snapChance;
    };
    const Case cases[] = {
        {"few curves, many crossings", 60, 6, 1.0f, 0.0, 0.2},
        {"long regions, crowded", 20, 80, 1.0f, 0.02, 0.3},
        {"long regions, sparse", 20, 80, 20.0f, 0.0, 0.5},
        {"tiny curves", 20, 40, 0.01f, 0.0, 0.3},
    };
    const float box[4] = {-1, 21, -1, 21};
    std::mt19937 rng(599);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_real_distribution<float> coord(0.0f, c.spread);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::uniform_int_distribution<int> curves(1, c.maxCurves), points(2, 4);
        for (int ri = 0; ri < c.regions; ri++) {
            SCOPED_TRACE(ri);
            GdTestDetail d;
            GD_TrimRegion *r = d.newTrimRegion(0);
            const int n = curves(rng);
            float lastX = coord(rng), lastY = coord(rng);
            for (int k = 0; k < n; k++) {
                const bool closed = chance(rng) < c.closedChance;
                const int np = closed ? 3 : points(rng);
                std::vector<float> xy;
                const bool snap = chance(rng) < c.snapChance;
                for (int i = 0; i < np; i++) {
                    float x = coord(rng), y = coord(rng);
                    if (i == 0 && snap)
                        x = lastX, y = lastY;
                    xy.push_back(x);
                    xy.push_back(y);
                }
                lastX = xy[xy.size() - 2];
                lastY = xy.back();
                GD_PrimPoly *p = gdPoly(d, xy, closed ? 1 : 0);
                // Now and then only part of the curve, or the curve backwards.
                const float full = float(closed ? np : np - 1);
                const double pick = chance(rng);
                if (pick < 0.15)
                    r->appendCurve(p, full, 0);
                else if (pick < 0.3)
                    r->appendCurve(p, 0.25f, full - 0.5f);
                else
                    r->appendCurve(p, 0, full);
            }
            std::unique_ptr<GD_TrimLoop> want(gdPlainRegionLoop(*r, box, 1e-4f));
            gdExpectSameLoop(r->getLoops(box, 1e-4f, 1), want.get());
        }
    }
    // Strokes leaning one way and the other in turn, each crossing the one
    // before: every join cuts the loop at its last piece.
    SCOPED_TRACE("zigzag");
    GdTestDetail d;
    GD_TrimRegion *r = d.newTrimRegion(0);
    for (int i = 0; i < 2000; i++) {
        const float x = float(i) * 1e-3f, y0 = i % 2 ? 1.0f : 0.0f;
        r->appendCurve(gdPoly(d, {x, y0, x + 2e-3f, 1.0f - y0}, 0), 0, 1);
    }
    std::unique_ptr<GD_TrimLoop> want(gdPlainRegionLoop(*r, box, 1e-4f));
    gdExpectSameLoop(r->getLoops(box, 1e-4f, 1), want.get());
}

// Regions of 100,000 references, where every new stroke must be checked
// for crossings against what was joined: strokes side by side under one
// long first stroke whose box covers them all (none crosses), and strokes
// leaning in turn one way and the other, each crossing the one before
// (every join cuts the loop at its end). Each charges its searches a few
// looks per stroke, not one per pair of strokes.
TEST(GD_TrimBoundaryTest, ALongRegionJoinsWithoutQuadraticWork)
{
    const int n = 100000;
    // Strokes 10 crossing tolerances apart.
    const float dx = 1e-3f;
    for (const bool zigzag : {false, true}) {
        SCOPED_TRACE(zigzag ? "each stroke crossing the last" : "strokes side by side");
        GdTestDetail d;
        GD_TrimRegion *r = d.newTrimRegion(0);
        if (!zigzag)
            r->appendCurve(gdPoly(d, {float(n) * dx, 2.0f, 0.0f, 2.0f}, 0), 0, 1);
        for (int i = 0; i < n; i++) {
            const float x = float(i) * dx;
            if (!zigzag)
                r->appendCurve(gdPoly(d, {x, 0.0f, x + 0.5f * dx, 1.0f}, 0), 0, 1);
            else if (i % 2 == 0)
                r->appendCurve(gdPoly(d, {x, 0.0f, x + 2 * dx, 1.0f}, 0), 0, 1);
            else
                r->appendCurve(gdPoly(d, {x, 1.0f, x + 2 * dx, 0.0f}, 0), 0, 1);
        }
        const float box[4] = {-1, float(n) * dx + 1, -1, 3};
        long long work = 0;
        GD_TrimLoop *l = r->getLoops(box, 1e-4f, 1, &work);
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->isClosed());
        // Side by side: every stroke and the bridge before it, the first
        // stroke and the closing segment. Crossing: each join keeps the
        // last stroke's start up to the crossing and the new one's end
        // from it, one piece more per stroke, and the closing segment.
        EXPECT_EQ(l->pieceCount(), zigzag ? n + 1 : 2 * n + 2);
        // The searches look at a few cells and entries per stroke: a
        // search over every piece joined before would charge some n * n / 2
        // looks (and, past the budget, stop looking for crossings).
        EXPECT_LT(work, 32LL * n);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GD_TRIM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GD_TRIM_TEST_SANITIZED 1
#endif
#endif

// Two curves of a region whose every piece's box meets every piece's box
// of the other, yet which never cross: a polygon running back and forth
// along y = x over the unit square, and one running back and forth along
// y = x + 0.6 (0.42 apart). The join looks for a crossing among the pieces
// that may meet; with the address space held to 96 MB above what the
// program uses, the search must keep its list of those pieces to the
// joined chain's length: one entry per meeting pair (6000 x 6000) would
// take hundreds of megabytes. Found no crossing, the second curve is
// bridged on: the loop holds both curves' edges, the bridge from the first
// one's end (0, 0) to the second's start (0, 0.6), and the segment that
// closes it.
TEST(GD_TrimBoundaryTest, CurvesWhoseBoxesAllMeetAreJoinedInBoundedMemory)
{
#ifdef GD_TRIM_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers map their own memory beside the program's";
#else
    kvtest::inFreshProgram([] {
        const int edges = 6000; // even: both polygons end where they start
        std::vector<float> diagonal, above;
        for (int i = 0; i <= edges; i++) {
            const float t = float(i % 2);
            diagonal.insert(diagonal.end(), {t, t});
            above.insert(above.end(), {0.4f * t, 0.6f + 0.4f * t});
        }
        GdTestDetail d;
        GD_PrimPoly *a = gdPoly(d, diagonal, 0);
        GD_PrimPoly *b = gdPoly(d, above, 0);
        GD_TrimRegion *r = d.newTrimRegion(0);
        r->appendCurve(a, 0, float(edges));
        r->appendCurve(b, 0, float(edges));
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        ASSERT_GT(pages, 0);
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (96u << 20);
        struct rlimit limit = {room, room};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
        const float box[4] = {-1, 2, -1, 2};
        GD_TrimLoop *l = r->getLoops(box, 1e-4f, 1);
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->isClosed());
        EXPECT_EQ(l->pieceCount(), 2 * edges + 2);
    });
#endif
}

// A loop's hits with the domain edges, where those off the rectangle's
// sides are dropped: a curve whose kept and dropped hits take turns along
// it had its dropped hits taken out one at a time, moving every kept one
// after each (five seconds for this curve, 400000 edges). The curve runs through cycles
// of four edges, (-1, 0.5) (1, 0.5) (-1, 5) (1, 5) and back to (-1, 0.5),
// in the unit square: each cycle meets the left side at y = 0.5 and the
// top at x = 1 - 2 (0.5 / 4.5), both kept, and drops three hits past the
// sides (x = 0 at y = 2.75, 5 and 2.75; y = 1 at x = -0.78).
TEST(GD_TrimBoundaryTest, BoundaryHitsOffTheSidesAreDroppedInLittleTime)
{
    const int cycles = 100000;
    const float corner[4][2] = {{-1, 0.5f}, {1, 0.5f}, {-1, 5}, {1, 5}};
    std::vector<float> xy;
    for (int i = 0; i <= 4 * cycles; i++)
        xy.insert(xy.end(), {corner[i % 4][0], corner[i % 4][1]});
    GdTestDetail d;
    GD_PrimPoly *curve = gdPoly(d, xy, 0);
    std::unique_ptr<GD_TrimLoop> loop(curve->makeTrimLoop(0, float(4 * cycles)));
    ASSERT_TRUE(loop);
    const float box[4] = {0, 1, 0, 1};
    GD_TrimHitArray hits;
    const auto t0 = std::chrono::steady_clock::now();
    const int n = loop->boundaryHits(box, hits, 1e-4f);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 1.0 * kvtest::slowBuildFactor());
    ASSERT_EQ(n, 2 * cycles);
    ASSERT_EQ(hits.size(), size_t(2 * cycles));
    for (int c = 0; c < cycles; c += 9973) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(hits[size_t(2 * c)].s, 0.5f, 1e-5f);
        EXPECT_NEAR(hits[size_t(2 * c + 1)].s, 1 - 2 * (0.5f / 4.5f), 1e-5f);
    }
}

// One curve referenced over and over, by one region or by one region
// each: the references are a few bytes of a file each, and every one
// makes a loop of all the curve's edges, 16 million pieces here (some
// gigabytes). The loops made have at most the pieces the region's budget
// allows; the references past it make no loop. The curve zigzags along
// y = x and ends where it starts, so each reference joins the one before
// end to start and the loop (or the regions' loops) are those of the first
// references the budget holds: 2^19 / 4001 vertices = 131 of them.
TEST(GD_TrimBoundaryTest, ACurveReferencedOverAndOverMakesBoundedLoops)
{
#ifdef GD_TRIM_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers map their own memory beside the program's";
#else
    const int edges = 4000, refs = 4000;
    const int held = int(GD_TrimRegion::theMaxPieces / size_t(edges + 1));
    ASSERT_EQ(held, 131);
    for (int manyRegions : {0, 1}) {
        SCOPED_TRACE(manyRegions ? "one region each" : "one region");
        kvtest::inFreshProgram([&] {
            std::vector<float> zigzag;
            for (int i = 0; i <= edges; i++) {
                const float t = float(i % 2);
                zigzag.insert(zigzag.end(), {t, t});
            }
            GdTestDetail d;
            GD_PrimPoly *curve = gdPoly(d, zigzag, 0);
            GD_TrimRegion *one = manyRegions ? nullptr : d.newTrimRegion(0);
            for (int i = 0; i < refs; i++)
                (one ? one : d.newTrimRegion(0))->appendCurve(curve, 0, float(edges));
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            ASSERT_GT(pages, 0);
            const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 20);
            struct rlimit limit = {room, room};
            ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
            const float box[4] = {-1, 2, -1, 2};
            if (one) {
                GD_TrimLoop *l = one->getLoops(box, 1e-4f, 1);
                ASSERT_TRUE(l);
                EXPECT_TRUE(l->isClosed());
                // The held references' edges and the closing segment.
                EXPECT_EQ(l->pieceCount(), held * edges + 1);
                return;
            }
            std::unique_ptr<GD_TrimLoop> loops(d.getTrimLoops(box, 1e-4f));
            int count = 0, pieces = 0;
            for (const GD_TrimLoop *l = loops.get(); l; l = l->next, count++)
                pieces += l->pieceCount();
            EXPECT_EQ(count, held);
            EXPECT_LE(size_t(pieces), GD_TrimRegion::theMaxPieces);
        });
    }
#endif
}

// The looks (cells, grid entries, candidates and piece pairs) the crossing
// searches of one region's join may charge before they stop looking.
constexpr long long gdJoinSearchWork = 1LL << 24;

// Regions of many references whose pieces' boxes meet over and over
// without ever crossing: the search for crossings as the curves are
// joined is bounded: it stops at its work budget, where looking at every
// pair took eight seconds. Neither layout has a crossing, so the loop is
// the same whether the search looked or not:
// every reference's edges, a bridge from each curve's end to the next
// one's start, and the segment that closes it.
// - long lines over short pieces: a column of short edges zigzagging up
//   x = -0.5 from y = 0 to 10, then long horizontal lines from y = 8 down
//   in steps of 2e-4, back and forth, each over a few hundred cells of the
//   index the short edges size;
// - parallel diagonals: lines along y = x + c, c = 2e-4 i (1.4e-4 apart,
//   past the join's 1e-4 reach), back and forth, whose boxes meet
//   thousands of the others'.
TEST(GD_TrimBoundaryTest, ReferencesWhoseBoxesMeetOverAndOverJoinWithinTheSearchBudget)
{
    const int lines = 40000, column = 41000;
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout ? "parallel diagonals" : "long lines over short pieces");
        GdTestDetail d;
        GD_TrimRegion *r = d.newTrimRegion(0);
        int pieces = 0;
        if (!layout) {
            std::vector<float> xy;
            for (int i = 0; i <= column; i++)
                xy.insert(xy.end(), {-0.5f + 1e-5f * float(i % 2), 10.0f * float(i) / column});
            r->appendCurve(gdPoly(d, xy, 0), 0, float(column));
            pieces += column + 1; // its edges and the bridge to the first line
        }
        for (int i = 0; i < lines; i++) {
            const float c = 2e-4f * float(i);
            std::vector<float> xy;
            if (!layout)
                xy = {0, 8 - c, 1, 8 - c};
            else
                xy = {0, c, 1, 1 + c};
            if (i % 2)
                xy = {xy[2], xy[3], xy[0], xy[1]};
            r->appendCurve(gdPoly(d, xy, 0), 0, 1);
        }
        pieces += 2 * lines - 1 + 1; // the lines, the bridges between them, the closing
        const float box[4] = {-1, 2, -1, 12};
        long long work = 0;
        GD_TrimLoop *l = r->getLoops(box, 1e-4f, 1, &work);
        ASSERT_TRUE(l);
        // The searches stopped at their budget, within one charge past it:
        // unbounded, they would charge a look for every meeting pair.
        EXPECT_GT(work, gdJoinSearchWork);
        EXPECT_LE(work, gdJoinSearchWork + GD_TrimLoop::theCurvedPairWork);
        EXPECT_TRUE(l->isClosed());
        EXPECT_EQ(l->pieceCount(), pieces);
    }
}

// A curve whose points are not finite (NaN or infinite coordinates read
// from a file) has pieces the crossing index cannot place: every joined
// piece is then a candidate for the crossing check. The region's build
// still gives the plain join's loop (GD_TrimRegionAllocTest shows the
// candidates listed once, not once for each such piece).
TEST(GD_TrimBoundaryTest, PiecesOffTheIndexJoinAsThePlainJoinDoes)
{
    const int n = 500;
    const float box[4] = {-1, 2, -1, 2};
    for (const GdOffIndexCase &c : gdOffIndexCases()) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_TrimRegion *r = d.newTrimRegion(0);
        // A stroke of n pieces, then a curve of n pieces none of which
        // the index can place, then a stroke that crosses the first.
        gdAppendOffIndexCurves(d, *r, c, n);
        r->appendCurve(gdPoly(d, {0.5f, 1.0f, 0.5f, -0.5f}, 0), 0, 1);
        std::unique_ptr<GD_TrimLoop> want(gdPlainRegionLoop(*r, box, 1e-4f));
        gdExpectSameLoop(r->getLoops(box, 1e-4f, 1), want.get());
    }
}

// Two curves of cubic spans that run back and forth along one parabola,
// y = x + 0.2 x (1 - x) over the unit square, the second 3e-4 above the
// first (past the join's 1e-4 reach, so they never cross): every span's
// box meets every span's box of the other, and each such pair is split
// and solved down to the crossing search's depth before it is known not
// to cross. Looking at all 400 x 400 pairs took some 35 seconds; the
// search's work budget weighs such a pair as the many looks it costs, so
// the search stops at its budget after some thousand pairs. Without a
// crossing it is the same either way: the first curve's spans, the bridge
// to the second's start, the second's spans, and the segment that closes
// it.
// Many regions, each of the same two curves whose spans' boxes all meet
// (the parabola of the test below, 32 spans, 3e-4 apart): the crossing
// searches of a detail's regions share one work budget, where each region
// spending a whole one took a quarter of a second apiece (40 regions: 11
// seconds; a 80 KB file holds thousands). The curves never cross, so
// every region's loop is both curves' spans, the bridge and the closing
// segment, whether its search looked or not.
// The tree of those loops charges each pair of meeting curved pieces its
// split-and-solve too, where it charged a pair of loops the product of
// their control points (some 67000 for what took a second): 32 such loops
// took 70 seconds. (Out of budget, the crossings are left unresolved;
// what the nesting then makes of forty copies of one outline is not the
// point here, only that the build ends.)
TEST(GD_TrimBoundaryTest, ManyRegionsOfMeetingCurvedSpansJoinAndNestInLittleTime)
{
    const int spans = 32, regions = 40;
    GdTestDetail d;
    auto curve = [&](float shift) {
        const float cx[4] = {0, 1.0f / 3, 2.0f / 3, 1};
        const float cy[4] = {0, 1.0f / 3 + 0.2f / 3, 2.0f / 3 + 0.2f / 3, 1};
        const int n = 3 * spans + 1;
        GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, n, 4, 0, 1);
        for (int i = 0; i < n; i++) {
            const int k = i % 6, j = k <= 3 ? k : 6 - k; // 0 1 2 3 2 1 0 ...
            b->getPoint(unsigned(i))->setPos(UT_Vector3(cx[j], cy[j] + shift, 1));
        }
        return b;
    };
    GD_PrimBezierCurve *a = curve(0), *b = curve(3e-4f);
    for (int i = 0; i < regions; i++) {
        GD_TrimRegion *r = d.newTrimRegion(0);
        r->appendCurve(a, 0, float(spans));
        r->appendCurve(b, 0, float(spans));
    }
    const float box[4] = {-1, 2, -1, 2};
    long long work = 0;
    std::unique_ptr<GD_TrimLoop> loops(d.getTrimLoops(box, 1e-4f, &work));
    // The regions' searches stopped together at one budget, within one
    // pair of spans' charge past it: a budget each would charge forty.
    EXPECT_GT(work, gdJoinSearchWork);
    EXPECT_LE(work, gdJoinSearchWork + GD_TrimLoop::theCurvedPairWork);
    int count = 0;
    for (const GD_TrimLoop *l = loops.get(); l; l = l->next, count++) {
        SCOPED_TRACE(count);
        EXPECT_TRUE(l->isClosed());
        EXPECT_EQ(l->pieceCount(), 2 * spans + 2);
    }
    EXPECT_EQ(count, regions);

    const auto t1 = std::chrono::steady_clock::now();
    std::unique_ptr<GD_TrimLoop> tree(loops.release()->buildTree(0, 0, nullptr, nullptr));
    const double treeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    EXPECT_LT(treeSeconds, 3.0 * kvtest::slowBuildFactor());
}

TEST(GD_TrimBoundaryTest, CurvedSpansWhoseBoxesAllMeetJoinWithinTheSearchBudget)
{
    const int spans = 400;
    GdTestDetail d;
    auto curve = [&](float shift) {
        // The parabola as one cubic Bezier span over x in [0, 1]: its
        // quadratic form (0, 0), (0.5, 0.6), (1, 1) raised a degree.
        const float cx[4] = {0, 1.0f / 3, 2.0f / 3, 1};
        const float cy[4] = {0, 1.0f / 3 + 0.2f / 3, 2.0f / 3 + 0.2f / 3, 1};
        const int n = 3 * spans + 1;
        GD_PrimBezierCurve *b = GD_PrimBezierCurve::build(&d, n, 4, 0, 1);
        for (int i = 0; i < n; i++) {
            const int k = i % 6, j = k <= 3 ? k : 6 - k; // 0 1 2 3 2 1 0 ...
            b->getPoint(unsigned(i))->setPos(UT_Vector3(cx[j], cy[j] + shift, 1));
        }
        return b;
    };
    GD_TrimRegion *r = d.newTrimRegion(0);
    r->appendCurve(curve(0), 0, float(spans));
    r->appendCurve(curve(3e-4f), 0, float(spans));
    const float box[4] = {-1, 2, -1, 2};
    long long work = 0;
    GD_TrimLoop *l = r->getLoops(box, 1e-4f, 1, &work);
    ASSERT_TRUE(l);
    // Each meeting pair of spans is charged its split-and-solve, so the
    // search stops at its budget after some thousand of the 400 x 400
    // pairs, within one pair's charge past it: a pair charged as one look
    // would leave the budget unspent and every pair solved.
    EXPECT_GT(work, gdJoinSearchWork);
    EXPECT_LE(work, gdJoinSearchWork + GD_TrimLoop::theCurvedPairWork);
    EXPECT_TRUE(l->isClosed());
    EXPECT_EQ(l->pieceCount(), 2 * spans + 2);
}

// The outside path by itself: the direction rows for opposite edges (with
// their ties), the offset lines taken from the path box, and the direction
// taken from the domain rectangle even where the path box is wider. Worked
// by hand from the rule: from the end out to its edge's offset line, round
// the corners in the chosen direction, then to the start's edge offset line
// and in to the start.
TEST(GD_TrimBoundaryTest, OutsidePathDirectionsAndOffsetLines)
{
    const float o = 0.01f;
    struct Case {
        const char *name;
        float pathBox[4];
        float sx, sy, firstS;
        int firstEdge;
        float ex, ey, lastS;
        int lastEdge;
        int natural;
        std::vector<float> want; // every piece end, from the end point
    } cases[] = {
        // first 2, last 0: clockwise when xmin + xmax <= firstS + lastS.
        {"right from left, 1 <= 1.3: over the top", {0, 1, 0, 1}, 1, 0.6f, 0.6f, 2, 0, 0.7f,
         0.7f, 0, 0, {-o, 0.7f, -o, 1 + o, 1 + o, 1 + o, 1 + o, 0.6f, 1, 0.6f}},
        {"right from left, tie 1 <= 1: over the top", {0, 1, 0, 1}, 1, 0.5f, 0.5f, 2, 0, 0.5f,
         0.5f, 0, 0, {-o, 0.5f, -o, 1 + o, 1 + o, 1 + o, 1 + o, 0.5f, 1, 0.5f}},
        {"right from left, 1 > 0.5: under the bottom", {0, 1, 0, 1}, 1, 0.2f, 0.2f, 2, 0, 0.3f,
         0.3f, 0, 0, {-o, 0.3f, -o, -o, 1 + o, -o, 1 + o, 0.2f, 1, 0.2f}},
        // first 3, last 1: clockwise when ymin + ymax > firstS + lastS.
        {"top from bottom, 1 > 0.5: round the left", {0, 1, 0, 1}, 0.2f, 1, 0.2f, 3, 0.3f, 0,
         0.3f, 1, 0, {0.3f, -o, -o, -o, -o, 1 + o, 0.2f, 1 + o, 0.2f, 1}},
        {"top from bottom, tie: round the right", {0, 1, 0, 1}, 0.5f, 1, 0.5f, 3, 0.5f, 0,
         0.5f, 1, 0, {0.5f, -o, 1 + o, -o, 1 + o, 1 + o, 0.5f, 1 + o, 0.5f, 1}},
        // Natural: counter-clockwise round the path box's offset lines.
        {"natural round a wider path box", {-1, 1, 0, 2}, 0, 0.5f, 0.5f, 0, 1, 0.5f, 0.5f, 2, 1,
         {1 + o, 0.5f, 1 + o, 2 + o, -1 - o, 2 + o, -1 - o, 0.5f, 0, 0.5f}},
        // The domain's 0 + 1 > 0.6 chooses clockwise (the path box's -1 + 1
        // would not); the corners still lie on the path box's lines.
        {"direction from the domain, lines from the path box", {-1, 1, 0, 2}, 0, 0.3f, 0.3f, 0,
         1, 0.3f, 0.3f, 2, 0, {1 + o, 0.3f, 1 + o, -o, -1 - o, -o, -1 - o, 0.3f, 0, 0.3f}},
    };
    const float box[4] = {0, 1, 0, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimLoop> path(GD_TrimLoop::boundaryPath(
            box, UT_Vector2(c.sx, c.sy), c.firstS, c.firstEdge, UT_Vector2(c.ex, c.ey), c.lastS,
            c.lastEdge, o, c.pathBox, c.natural));
        ASSERT_TRUE(path);
        EXPECT_FALSE(path->isClosed());
        ASSERT_TRUE(path->first);
        const UT_Vector2 from = path->first->euclidean(0);
        EXPECT_NEAR(from.x(), c.ex, 1e-6f);
        EXPECT_NEAR(from.y(), c.ey, 1e-6f);
        std::vector<float> got;
        for (const GD_TrimPiece *p = path->first; p; p = p->next) {
            EXPECT_EQ(p->numPoints(), 2);
            const UT_Vector2 e = p->euclidean(p->numPoints() - 1);
            got.push_back(e.x());
            got.push_back(e.y());
        }
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.want[i], 1e-6f) << "coordinate " << i;
    }
}
