#include "GdTestDetail.h"
#include "geo/GB_Read.h"
#include "geo/GD_ClipCurve.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimPiece.h"
#include "tests/support/KvPollCounter.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Budget.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

TEST(GD_TrimLoopTest, OrientationAndReversal)
{
    std::unique_ptr<GD_TrimLoop> l(new GD_TrimLoop);
    l->lineTo(0, 0);
    l->lineTo(1, 0);
    l->lineTo(1, 1);
    l->lineTo(0, 1);
    l->close(1);
    EXPECT_TRUE(l->isClosed());
    EXPECT_FALSE(l->isClockwise());
    EXPECT_EQ(l->pieceCount(), 4);
    l->reverse();
    EXPECT_TRUE(l->isClockwise());
    EXPECT_EQ(l->start, 0.0f);
    EXPECT_EQ(l->span, 4.0f);
    EXPECT_NEAR(gdLoopArea(*l), -1.0, 1e-6);
    // A straight open curve has a zero area sum and counts as clockwise.
    std::unique_ptr<GD_TrimLoop> line(new GD_TrimLoop);
    line->lineTo(0, 0.3f);
    line->lineTo(1, 0.3f);
    line->close(0);
    EXPECT_TRUE(line->isClockwise());
}

TEST(GD_TrimLoopTest, LineAfterARationalPieceStartsAtItsEnd)
{
    // A rational quadratic from (0, 0) to (1, 0) whose end has weight 2 is
    // stored as (2, 0, 2): the line drawn next starts at (1, 0).
    std::unique_ptr<GD_TrimLoop> l(new GD_TrimLoop);
    auto *arc = new GD_TrimPolyPiece;
    arc->setSize(3, 0, 1.0f, 1);
    arc->points[0] = UT_Vector3(0, 0, 1);
    arc->points[1] = UT_Vector3(0.5f, 0.5f, 1);
    arc->points[2] = UT_Vector3(2, 0, 2);
    arc->computeBBox();
    l->appendPiece(arc);
    l->lineTo(1, 1);
    ASSERT_EQ(l->pieceCount(), 2);
    const GD_TrimPiece *line = l->last;
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->euclidean(0).x(), 1.0f);
    EXPECT_FLOAT_EQ(line->euclidean(0).y(), 0.0f);
    EXPECT_FLOAT_EQ(line->euclidean(1).x(), 1.0f);
    EXPECT_FLOAT_EQ(line->euclidean(1).y(), 1.0f);
}

TEST(GD_TrimLoopTest, AppendAndExtract)
{
    std::unique_ptr<GD_TrimLoop> a(gdLoop({0, 0, 1, 0, 1, 1, 0, 1}));
    a->append(a.get(), 0, 0, 0); // nothing
    EXPECT_EQ(a->pieceCount(), 4);
    // The wrapped part [0.9 span, 0.1 span] is 0.2 of the span.
    std::unique_ptr<GD_TrimLoop> w(a->extract(3.6f, 0.4f));
    EXPECT_NEAR(w->span, 0.8f, 1e-5);
    UT_Vector2 s, e;
    w->startPoint(s);
    w->endPoint(e);
    EXPECT_NEAR(s.y(), 0.4f, 1e-5);
    EXPECT_NEAR(e.x(), 0.4f, 1e-5);
    // Appending with a bridge adds one piece of length 1.
    std::unique_ptr<GD_TrimLoop> p(new GD_TrimLoop), q(new GD_TrimLoop);
    p->lineTo(0, 0);
    p->lineTo(1, 0);
    q->lineTo(2, 0);
    q->lineTo(3, 0);
    p->append(q.release(), 0, 1, 1);
    EXPECT_EQ(p->pieceCount(), 3);
    EXPECT_EQ(p->span, 3.0f);
}

TEST(GD_TrimLoopTest, Sampling)
{
    std::unique_ptr<GD_TrimLoop> l(new GD_TrimLoop);
    l->lineTo(0, 0);
    l->lineTo(1, 0);
    l->lineTo(1, 1);
    std::vector<UT_Vector3> pts;
    EXPECT_EQ(l->sample(4, pts, 0), 5);
    EXPECT_FLOAT_EQ(pts[1].x(), 0.5f);
    EXPECT_FLOAT_EQ(pts[3].y(), 0.5f);
    // The walker emits every corner sharper than about 25.8 degrees.
    std::unique_ptr<GD_TrimLoop> sq(gdLoop({0, 0, 1, 0, 1, 1, 0, 1}));
    float x, y;
    ASSERT_TRUE(sq->beginWalk(0.1f, 0.01f, 0.2f, x, y));
    int n = 1;
    while (sq->nextPoint(x, y))
        n++;
    EXPECT_EQ(n, 5);
}

TEST(GD_TrimLoopTest, InsideTestsAndTrees)
{
    // A counter-clockwise square with a clockwise square inside it.
    GD_TrimLoop *outer = gdLoop({0, 0, 4, 0, 4, 4, 0, 4});
    GD_TrimLoop *hole = gdLoop({1, 1, 1, 3, 3, 3, 3, 1});
    ASSERT_TRUE(hole->isClockwise());
    EXPECT_EQ(outer->isInside(UT_Vector2(2, 0), 1e-4f), -1);
    EXPECT_EQ(outer->isInside(UT_Vector2(2, 2), 1e-4f), 1);
    EXPECT_EQ(outer->isInside(UT_Vector2(5, 2), 1e-4f), 0);
    outer->next = hole;
    std::unique_ptr<GD_TrimLoop> tree(outer->buildTree(0, 0, nullptr, nullptr));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->child, hole);
    EXPECT_EQ(tree->isInsideTree(0.5f, 0.5f, 0), 1);
    EXPECT_EQ(tree->isInsideTree(2, 2, 0), 0);
    EXPECT_EQ(tree->isInsideTree(5, 2, 0), 0);
    EXPECT_EQ(tree->isInsideTree(2, 0, 0), 1); // on the loop counts as inside
    // The robust query answers alike away from the loops, in either form.
    EXPECT_EQ(tree->isInsideTreeRobust(0.5f, 0.5f, 0), 1);
    EXPECT_EQ(tree->isInsideTreeRobust(UT_Vector2(0.5f, 0.5f), 0), 1);
    EXPECT_EQ(tree->isInsideTreeRobust(UT_Vector2(2, 2), 0), 0);
    EXPECT_EQ(tree->isInsideTreeRobust(UT_Vector2(5, 2), 0), 0);
    EXPECT_NEAR(gdTreeArea(tree.get()), 16 - 4, 1e-4);
    // Level offset 1 moves the outer loop to depth -1 and the hole to 0:
    // neither bounds material any more.
    GD_TrimLoop *o2 = gdLoop({0, 0, 4, 0, 4, 4, 0, 4});
    o2->next = gdLoop({1, 1, 1, 3, 3, 3, 3, 1});
    int maxLevel = -1;
    std::unique_ptr<GD_TrimLoop> t2(o2->buildTree(0, 1, &maxLevel, nullptr));
    EXPECT_EQ(maxLevel, 0);
    EXPECT_EQ(t2, nullptr);
}

TEST(GD_TrimLoopTest, OverlappingLoopsKeepTheirUnion)
{
    // Areas from trim_reference.py (shapely): union 7, overlap 1.
    struct Case {
        const char *name;
        std::vector<float> a, b;
        double area;
    } cases[] = {
        {"shifted squares", {0, 0, 2, 0, 2, 2, 0, 2}, {1, 1, 3, 1, 3, 3, 1, 3}, 7.0},
        {"cross", {0, 1, 3, 1, 3, 2, 0, 2}, {1, 0, 2, 0, 2, 3, 1, 3}, 5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GD_TrimLoop *a = gdLoop(c.a);
        a->next = gdLoop(c.b);
        std::unique_ptr<GD_TrimLoop> tree(a->buildTree(0, 0, nullptr, nullptr));
        ASSERT_TRUE(tree);
        EXPECT_NEAR(gdTreeArea(tree.get()), c.area, 1e-3 * c.area);
        EXPECT_EQ(tree->isInsideTree(1.5f, 1.5f, 0), 1);
        EXPECT_EQ(tree->isInsideTree(2.9f, 0.1f, 0), 0);
    }
}

TEST(GD_TrimLoopTest, TreeWalksDoNotRecurse)
{
    // A chain of a million pieces and a sibling list of 200000 loops are
    // copied and destroyed without exhausting the stack.
    auto *l = new GD_TrimLoop;
    for (int i = 0; i <= 1000000; i++)
        l->lineTo(float(i % 2), float(i));
    GD_TrimLoop *c = l->copyTree();
    EXPECT_EQ(c->pieceCount(), 1000000);
    delete c;
    GD_TrimLoop *tail = l;
    for (int i = 0; i < 200000; i++)
        tail = tail->next = new GD_TrimLoop;
    EXPECT_EQ(l->numberTree(0), 200001);
    delete l;
}

TEST(GD_TrimLoopTest, SplitByLine)
{
    // A square cut by x = 1 gives two open halves, one on each side; a
    // loop wholly right of the line goes whole to the high list.
    GD_TrimLoop *sq = gdLoop({0, 0, 2, 0, 2, 2, 0, 2});
    sq->next = gdLoop({3, 0, 4, 0, 4, 1});
    GD_TrimLoop *low = nullptr, *high = nullptr;
    sq->splitByLine(&low, &high, 0, 1);
    std::unique_ptr<GD_TrimLoop> l(low), h(high);
    ASSERT_TRUE(low);
    ASSERT_TRUE(high);
    EXPECT_EQ(low->next, nullptr);
    EXPECT_FALSE(low->isClosed());
    EXPECT_LE(low->bounds[1], 1.0f + 1e-4f);
    int n = 0;
    for (GD_TrimLoop *x = high; x; x = x->next, n++)
        EXPECT_GE(x->bounds[0], 1.0f - 1e-4f);
    EXPECT_EQ(n, 2);
}

TEST(GD_TrimLoopTest, SplitByLineTakesSiblingsBeforeTheChildrenOfACutLoop)
{
    // A square A crossed by x = 2 holds a smaller square C, also crossed;
    // A's sibling B lies wholly right of the line. A is split, then its
    // sibling B, then A's child C; each result is put at the front of its
    // list, so the high list reads C's halves, then B, then A's halves.
    GD_TrimLoop *a = gdLoop({0, 0, 4, 0, 4, 4, 0, 4});
    a->child = gdLoop({1, 1, 3, 1, 3, 3, 1, 3});
    a->next = gdLoop({5, 0, 6, 0, 6, 1, 5, 1});
    GD_TrimLoop *low = nullptr, *high = nullptr;
    a->splitByLine(&low, &high, 0, 2);
    std::string order;
    for (GD_TrimLoop *x = high; x; x = x->next) {
        const char tag = x->bounds[0] >= 5 - 1e-4f ? 'B'
                         : x->bounds[3] <= 3 + 1e-4f && x->bounds[2] >= 1 - 1e-4f ? 'C'
                                                                                   : 'A';
        if (order.empty() || order.back() != tag)
            order += tag;
    }
    EXPECT_EQ(order, "CBA");
    delete low;
    delete high;
}

namespace {

// A circle of n vertices about the origin, counter-clockwise or not.
GD_TrimLoop *
gdCircle(float radius, int n, bool clockwise)
{
    std::vector<float> xy;
    for (int i = 0; i < n; i++) {
        const double a = 2 * M_PI * double(clockwise ? n - i : i) / double(n);
        xy.push_back(float(radius * std::cos(a)));
        xy.push_back(float(radius * std::sin(a)));
    }
    return gdLoop(xy);
}

} // namespace

TEST(GD_TrimLoopTest, TreeBuildsStayWithinTheirWorkBudget)
{
    // Concentric rings alternating in orientation: every ring's box meets
    // every other's, so nesting compares each new ring with all before it.
    struct Case {
        const char *name;
        int rings, vertices;
        bool unresolved;
    } cases[] = {
        {"three rings", 3, 64, false},
        {"four hundred rings", 400, 400, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GD_TrimLoop *head = nullptr;
        for (int i = c.rings; i-- > 0;) {
            GD_TrimLoop *l = gdCircle(1.0f + float(i), c.vertices, (i % 2) != 0);
            l->next = head;
            head = l;
        }
        std::unique_ptr<GD_TrimLoop> tree(head->buildTree(0, 0, nullptr, nullptr));
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->isUnresolved() != 0, c.unresolved);
        if (!c.unresolved) {
            // Outermost ring (counter-clockwise, radius 3) holds the
            // clockwise ring of radius 2, which holds the innermost one.
            EXPECT_EQ(tree->isInsideTree(0, 0, 0), 1);
            EXPECT_EQ(tree->isInsideTree(1.5f, 0, 0), 0);
            EXPECT_EQ(tree->isInsideTree(2.5f, 0, 0), 1);
        }
    }
}

namespace {

// Ten concentric rings of 64 vertices, radii 1 to 10, alternating in
// orientation from the counter-clockwise outermost one.
GD_TrimLoop *
gdRings()
{
    GD_TrimLoop *head = nullptr;
    for (int i = 10; i-- > 0;) {
        GD_TrimLoop *l = gdCircle(1.0f + float(i), 64, (i % 2) == 0);
        l->next = head;
        head = l;
    }
    return head;
}

} // namespace

// A tree build polls the interrupt it is given as it works: the rings
// nest within the work budget, and the same tree comes out when nothing
// stops the build. Stopped at any of its polls, the build ends there, as
// one that runs out of its budget does: the tree is marked unresolved and
// the interrupt is not asked again.
TEST(GD_TrimLoopTest, AStoppedTreeBuildEndsUnresolved)
{
    std::unique_ptr<GD_TrimLoop> plain(gdRings()->buildTree(0, 0, nullptr, nullptr));
    ASSERT_TRUE(plain);
    ASSERT_FALSE(plain->isUnresolved());
    // Kept between a counter-clockwise ring and the clockwise one within,
    // and not beyond the outermost.
    auto kept = [](const GD_TrimLoop &t) {
        std::string s;
        for (int r = 0; r < 11; r++)
            s += char('0' + t.isInsideTree(0.5f + float(r), 0.01f, 0));
        return s;
    };
    EXPECT_EQ(kept(*plain), "01010101010");

    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(kvtest::countingInterrupt);
    auto build = [&](int stopAt) {
        kvtest::pollCount = 0;
        kvtest::stopAtPoll = stopAt;
        int depth = -1;
        intr->opStart("trim tree", 0, 0, &depth);
        GD_TrimLoop *t = gdRings()->buildTree(0, 0, nullptr, nullptr, intr);
        intr->opEnd(depth);
        return std::unique_ptr<GD_TrimLoop>(t);
    };
    std::unique_ptr<GD_TrimLoop> polled = build(0);
    const int polls = kvtest::pollCount;
    ASSERT_TRUE(polled);
    EXPECT_GT(polls, 4);
    EXPECT_FALSE(polled->isUnresolved());
    EXPECT_EQ(kept(*polled), kept(*plain));

    for (int stopAt : {1, polls / 2, polls}) {
        SCOPED_TRACE(stopAt);
        std::unique_ptr<GD_TrimLoop> t = build(stopAt);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->isUnresolved());
        EXPECT_EQ(kvtest::pollCount, stopAt);
    }
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
}

TEST(GD_TrimLoopTest, TreeHitsMergeAcrossTheSeam)
{
    // Two loops of a tree cross the unit square 0.0006 apart in t, on
    // either side of the square's start: one crossing, as for any other
    // pair of hits that close.
    std::unique_ptr<GD_TrimLoop> sq(gdLoop({0, 0, 1, 0, 1, 1, 0, 1}));
    ASSERT_EQ(sq->span, 4.0f);
    std::unique_ptr<GD_TrimLoop> tree(gdLoop({0.0003f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.0003f, 0.5f}));
    tree->next = gdLoop({-0.5f, 0.0003f, 0.5f, 0.0003f, 0.5f, 0.5f, -0.5f, 0.5f});
    GD_TrimHitArray hits;
    ASSERT_EQ(sq->intersectWithTree(tree.get(), hits, 1e-4f), 3);
    int nearSeam = 0, middle = 0;
    for (const GD_TrimHit &h : hits) {
        nearSeam += std::fabs(h.t - 0.0003f) < 1e-4f || std::fabs(h.t - 3.9997f) < 1e-4f;
        middle += std::fabs(h.t - 0.5f) < 1e-4f || std::fabs(h.t - 3.5f) < 1e-4f;
    }
    EXPECT_EQ(nearSeam, 1);
    EXPECT_EQ(middle, 2);
    // Hits well apart across the seam all stay.
    std::unique_ptr<GD_TrimLoop> apart(gdLoop({0.01f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.01f, 0.5f}));
    apart->next = gdLoop({-0.5f, 0.01f, 0.5f, 0.01f, 0.5f, 0.5f, -0.5f, 0.5f});
    EXPECT_EQ(sq->intersectWithTree(apart.get(), hits, 1e-4f), 4);
}

TEST(GD_TrimLoopTest, MaxLevelAndOuterOrientation)
{
    // Level of a loop: its depth less its clockwise bit; the depth of a
    // loop's children is one more below a counter-clockwise loop and one
    // less below a clockwise one.
    const std::vector<float> big = {0, 0, 4, 0, 4, 4, 0, 4}, bigCw = {0, 0, 0, 4, 4, 4, 4, 0},
                             small = {1, 1, 3, 1, 3, 3, 1, 3}, smallCw = {1, 1, 1, 3, 3, 3, 3, 1};
    struct Case {
        const char *name;
        std::vector<std::vector<float>> loops;
        int maxLevel, outerClockwise;
    } cases[] = {
        {"counter-clockwise", {big}, 0, 0},
        {"clockwise alone", {bigCw}, -1, 1},
        {"hole in material", {big, smallCw}, 0, 0},
        {"material in material", {big, small}, 1, 0},
        {"material in a clockwise loop", {bigCw, small}, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GD_TrimLoop *head = nullptr;
        for (size_t i = c.loops.size(); i-- > 0;) {
            GD_TrimLoop *l = gdLoop(c.loops[i]);
            l->next = head;
            head = l;
        }
        std::unique_ptr<GD_TrimLoop> list(head);
        EXPECT_EQ(list->getMaxLevel(), c.maxLevel);
        EXPECT_EQ(list->getOuterOrientation(), c.outerClockwise);
    }
}

TEST(GD_TrimLoopTest, CrossingSquaresResolveToUnionAndOverlap)
{
    // Areas from shapely: union 7, intersection 1.
    std::unique_ptr<GD_TrimLoop> a(gdLoop({0, 0, 2, 0, 2, 2, 0, 2})), b(gdLoop({1, 1, 3, 1, 3, 3, 1, 3}));
    a->id = 0;
    b->id = 1;
    std::unique_ptr<GD_TrimLoop> r(GD_TrimLoop::resolveCrossings(a.get(), b.get()));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->next);
    ASSERT_EQ(r->next->next, nullptr);
    std::vector<double> areas = {gdLoopArea(*r), gdLoopArea(*r->next)};
    std::sort(areas.begin(), areas.end());
    EXPECT_NEAR(areas[0], 1.0, 1e-3);
    EXPECT_NEAR(areas[1], 7.0, 1e-3);
    EXPECT_FALSE(r->isClockwise());
    EXPECT_FALSE(r->next->isClockwise());
    // The same ids are never resolved.
    b->id = 0;
    EXPECT_EQ(GD_TrimLoop::resolveCrossings(a.get(), b.get()), nullptr);
}

TEST(GD_TrimLoopTest, ClipToSideKeepsTheDomainsSide)
{
    // Clipped against each side of the unit square in turn, a loop keeps
    // only what lies on the square's side of that line: the bounds of what
    // remains, worked from the squares' corners.
    const float box[4] = {0, 1, 0, 1};
    struct Case {
        const char *name;
        std::vector<float> loop;
        int side;
        int remains;      // loops left
        float bounds[4];  // of everything left
    } cases[] = {
        {"left cuts a square crossing x = 0", {-1, 0.2f, 0.5f, 0.2f, 0.5f, 0.8f, -1, 0.8f}, 0, 1,
         {0, 0.5f, 0.2f, 0.8f}},
        {"right cuts it at x = 1", {0.5f, 0.2f, 2, 0.2f, 2, 0.8f, 0.5f, 0.8f}, 2, 1,
         {0.5f, 1, 0.2f, 0.8f}},
        {"bottom cuts a square crossing y = 0", {0.2f, -1, 0.8f, -1, 0.8f, 0.5f, 0.2f, 0.5f}, 1, 1,
         {0.2f, 0.8f, 0, 0.5f}},
        {"top cuts it at y = 1", {0.2f, 0.5f, 0.8f, 0.5f, 0.8f, 3, 0.2f, 3}, 3, 1,
         {0.2f, 0.8f, 0.5f, 1}},
        {"a loop wholly inside stays whole", {0.2f, 0.2f, 0.8f, 0.2f, 0.8f, 0.8f, 0.2f, 0.8f}, 0,
         1, {0.2f, 0.8f, 0.2f, 0.8f}},
        {"a loop wholly outside goes", {-3, 0, -2, 0, -2, 1, -3, 1}, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GD_TrimLoop *kept = gdLoop(c.loop)->clipToSide(box, c.side);
        int n = 0;
        float b[4] = {1e30f, -1e30f, 1e30f, -1e30f};
        for (GD_TrimLoop *l = kept; l; l = l->next, n++) {
            b[0] = std::min(b[0], l->bounds[0]);
            b[1] = std::max(b[1], l->bounds[1]);
            b[2] = std::min(b[2], l->bounds[2]);
            b[3] = std::max(b[3], l->bounds[3]);
        }
        EXPECT_EQ(n, c.remains);
        if (n) {
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(b[k], c.bounds[k], 1e-4f) << k;
        }
        GDdeleteLoopTree(kept);
    }

    // All four sides one after the other: a square about the whole domain
    // leaves nothing (its sides lie outside), a square crossing the right
    // side leaves one open piece inside the domain, and a whole loop keeps
    // its child.
    auto clipAll = [&](GD_TrimLoop *l) {
        for (int side = 0; side < 4 && l; side++)
            l = l->clipToSide(box, side);
        return l;
    };
    EXPECT_EQ(clipAll(gdLoop({-1, -1, 2, -1, 2, 2, -1, 2})), nullptr);
    GD_TrimLoop *cut = clipAll(gdLoop({0.5f, 0.25f, 1.5f, 0.25f, 1.5f, 0.75f, 0.5f, 0.75f}));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->next, nullptr);
    EXPECT_FALSE(cut->isClosed());
    UT_Vector2 s, e;
    cut->startPoint(s);
    cut->endPoint(e);
    EXPECT_NEAR(s.x(), 1.0f, 1e-4f);
    EXPECT_NEAR(e.x(), 1.0f, 1e-4f);
    EXPECT_NEAR(cut->getLength(), 0.5f + 0.5f + 0.5f, 1e-4f);
    GDdeleteLoopTree(cut);
    GD_TrimLoop *outer = gdLoop({0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f, 0.9f});
    outer->child = gdLoop({0.3f, 0.3f, 0.3f, 0.6f, 0.6f, 0.6f, 0.6f, 0.3f});
    GD_TrimLoop *kept = clipAll(outer);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(kept->child);
    EXPECT_TRUE(kept->isClosed());
    GDdeleteLoopTree(kept);
}

namespace {

// An open chain of straight pieces through the (x, y) pairs.
GD_TrimLoop *gdChain(std::vector<float> xy)
{
    auto *l = new GD_TrimLoop;
    for (size_t i = 0; i < xy.size(); i += 2)
        l->lineTo(xy[i], xy[i + 1]);
    return l;
}

} // namespace

TEST(GD_TrimLoopTest, AppendKeepsBoundsAndParametersOfTheWholeChain)
{
    // Expected boxes are the extremes of every control point of the joined
    // chain, worked by hand; the pieces are numbered 0, 1, 2, ... since
    // every straight piece has length 1.
    struct Case {
        const char *name;
        std::vector<float> a, b;
        int snapEnd, bridge;
        int pieces;
        float box[4]; // xmin, xmax, ymin, ymax
    } cases[] = {
        {"plain", {0, 0, 1, 0}, {1, 0, 3, -2, 2, 5}, 0, 0, 3, {0, 3, -2, 5}},
        // Snapping moves (5, 0) to (2, 1): the side x = 5 is gone.
        {"snap pulls the box in", {0, 0, 5, 0}, {2, 1, 2, 3}, 1, 0, 2, {0, 2, 0, 3}},
        {"snap inside the box", {0, 0, 4, 4, 1, 1}, {2, 1, 2, 3}, 1, 0, 3, {0, 4, 0, 4}},
        {"bridge", {0, 0, 1, 0}, {4, 4, 4, 6}, 0, 1, 3, {0, 4, 0, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimLoop> a(gdChain(c.a));
        a->append(gdChain(c.b), c.snapEnd, 1, c.bridge);
        ASSERT_EQ(a->pieceCount(), c.pieces);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(a->bounds[k], c.box[k]) << k;
        int i = 0;
        for (const GD_TrimPiece *p = a->first; p; p = p->next, i++)
            EXPECT_EQ(p->u0, float(i));
        EXPECT_EQ(a->start, 0.0f);
        EXPECT_EQ(a->span, float(c.pieces));
    }
    // A loop grown from many one-piece portions, as the crossing
    // resolution builds its outlines: a staircase from (0, 0) to (n, n).
    const int n = 20000;
    std::unique_ptr<GD_TrimLoop> stair(gdChain({0, 0, 1, 0}));
    for (int k = 1; k < n; k++)
        stair->append(gdChain({float(k), float(k - 1), float(k + 1), float(k)}), 1, 1, 0);
    EXPECT_EQ(stair->pieceCount(), n);
    EXPECT_EQ(stair->span, float(n));
    EXPECT_EQ(stair->last->u0, float(n - 1));
    const float box[4] = {0, float(n), 0, float(n - 1)};
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(stair->bounds[k], box[k]) << k;
}

// Trim blocks a fuzzer found whose crossing loops took many seconds to
// resolve (the last one in the point-in-loop tests of its portions): each
// loads and builds its tree like any other block.
TEST(GD_TrimLoopTest, HostileCrossingBlocksBuildTheirTrees)
{
    for (const char *name : {"slow_trim_59741016", "slow_trim_799e2d2b", "slow_trim_cfc15243",
                             "slow_trim_0afc8b58", "slow_trim_789dcc3d"}) {
        SCOPED_TRACE(name);
        std::ifstream f(kvtest::sourceDir() + "/fuzz/corpus/gd_load/" + name, std::ios::binary);
        ASSERT_TRUE(f);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1u);
        GB_MemBuf buf(bytes.data() + 1, bytes.size() - 1);
        std::istream is(&buf);
        GdTestDetail d;
        ASSERT_GE(d.load(is, bytes[0] != 0), 0);
        float box[4];
        d.getDomainBox(box);
        GD_TrimLoop *loops = d.getTrimLoops(box, 1e-4f);
        ASSERT_TRUE(loops);
        std::unique_ptr<GD_TrimLoop> tree(loops->buildTree(0, d.getTrimLevel(), nullptr, nullptr));
        for (const GD_TrimLoop *l = tree.get(); l; l = l->next)
            EXPECT_TRUE(l->isClosed());
        // Each build ran out of work, and says so.
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->isUnresolved());
    }
}

TEST(GD_TrimLoopTest, ContainmentWorkIsChargedAndStopsAtTheBudget)
{
    // A test stops within one piece's curves of its budget.
    const long long slack = 4LL * GD_ClipCurve::theMaxWork + 1;
    // Crossing squares (union 7, overlap 1, as without a budget) and a
    // square inside another.
    struct Case {
        const char *name;
        long long budget;
        bool resolved, nested;
    } cases[] = {
        {"ample budget", GD_TrimLoop::theBuildWork, true, true},
        {"no budget", 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimLoop> a(gdLoop({0, 0, 2, 0, 2, 2, 0, 2})), b(gdLoop({1, 1, 3, 1, 3, 3, 1, 3}));
        a->id = 0;
        b->id = 1;
        GD_TrimWork work;
        work.budget = c.budget;
        std::unique_ptr<GD_TrimLoop> r(GD_TrimLoop::resolveCrossings(a.get(), b.get(), &work));
        EXPECT_GT(work.spent, 0);
        EXPECT_LE(work.spent, c.budget + slack);
        ASSERT_EQ(r != nullptr, c.resolved);
        if (r) {
            ASSERT_TRUE(r->next);
            std::vector<double> areas = {gdLoopArea(*r), gdLoopArea(*r->next)};
            std::sort(areas.begin(), areas.end());
            EXPECT_NEAR(areas[0], 1.0, 1e-3);
            EXPECT_NEAR(areas[1], 7.0, 1e-3);
        }

        work.spent = 0;
        GD_TrimLoop *tree = GD_TrimLoop::insertIntoTree(nullptr, gdLoop({0, 0, 4, 0, 4, 4, 0, 4}), &work);
        GD_TrimLoop *inner = gdLoop({1, 1, 3, 1, 3, 3, 1, 3});
        tree = GD_TrimLoop::insertIntoTree(tree, inner, &work);
        std::unique_ptr<GD_TrimLoop> own(tree);
        EXPECT_LE(work.spent, c.budget + slack);
        EXPECT_EQ(tree->child == inner, c.nested);
        EXPECT_EQ(tree == inner || tree->next == inner, !c.nested);
    }
}

// A closed loop of one polyline piece whose 50 teeth cross the lower side
// of a rectangle 100 times: resolved, they make over 200 pieces. Alone,
// the build resolves them into the outline of their union. Beside a far
// loop of 8,000 pieces, those would pass the 8,192 pieces a build's
// crossing resolution may make: the build leaves the comb and the
// rectangle as they were (nested like any other two) and says it is
// unresolved.
TEST(GD_TrimLoopTest, AResolutionPastTheBuildsPiecesLeavesTheLoops)
{
    struct Case {
        const char *name;
        int farVertices;
        bool unresolved;
    } cases[] = {
        {"alone", 0, false},
        {"beside 8,000 pieces", 8000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int teeth = 50;
        auto *comb = new GD_TrimPolyPiece;
        comb->appendPoint(0, 0);
        comb->appendPoint(1, 0);
        for (int i = 0; i <= 2 * teeth; i++)
            comb->appendPoint(1 - float(i) / float(2 * teeth), i % 2 ? 0.6f : 0.4f);
        comb->appendPoint(0, 0);
        comb->u0 = 0;
        comb->length = 1;
        comb->computeBBox();
        GD_TrimLoop *a = new GD_TrimLoop(comb);
        a->close(0);
        a->setOrientation();
        a->next = gdLoop({-0.1f, 0.5f, 1.1f, 0.5f, 1.1f, 1, -0.1f, 1});
        if (c.farVertices) {
            std::vector<float> xy;
            for (int i = 0; i < c.farVertices; i++) {
                const double t = 2 * M_PI * double(i) / double(c.farVertices);
                xy.push_back(float(10 + std::cos(t)));
                xy.push_back(float(10 + std::sin(t)));
            }
            GD_TrimLoop *far = gdLoop(xy);
            a->next->next = far;
        }
        std::unique_ptr<GD_TrimLoop> tree(a->buildTree(0, 0, nullptr, nullptr));
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->isUnresolved() != 0, c.unresolved);
        if (!c.unresolved) {
            // The union, with a hole between each valley of the comb and
            // the rectangle: between the bottom and the rectangle's top.
            EXPECT_EQ(tree->isInsideTree(0.98f, 0.45f, 0), 0);
            EXPECT_EQ(tree->isInsideTree(0.5f, 0.1f, 0), 1);
            EXPECT_EQ(tree->isInsideTree(0.5f, 0.9f, 0), 1);
            EXPECT_EQ(tree->isInsideTree(0.5f, 1.05f, 0), 0);
        }
        // The loops over the comb and the rectangle, at any depth.
        tree.reset(tree.release()->flatten());
        int loops = 0, pieces = 0;
        for (const GD_TrimLoop *l = tree.get(); l; l = l->next)
            if (l->bounds[1] < 2) {
                loops++;
                pieces += l->pieceCount();
            }
        if (c.unresolved) {
            EXPECT_LE(loops, 2);
            EXPECT_LE(pieces, 1 + 4);
        } else {
            EXPECT_GE(loops, teeth);
            EXPECT_GT(pieces, 2 * teeth);
        }
    }
}

namespace {

// A straight piece from (x0, y0, w0) to (x1, y1, w1) starting at u0 with
// the given parameter length.
GD_TrimPiece *gdSegment(float x0, float y0, float x1, float y1, float u0, float len,
                        int rational = 0, float w0 = 1, float w1 = 1)
{
    auto *p = new GD_TrimPolyPiece;
    p->setSize(2, u0, len, rational);
    p->points[0] = UT_Vector3(x0, y0, w0);
    p->points[1] = UT_Vector3(x1, y1, w1);
    p->computeBBox();
    return p;
}

std::vector<float> gdStarts(const GD_TrimLoop &l)
{
    std::vector<float> u;
    for (const GD_TrimPiece *p = l.first; p; p = p->next)
        u.push_back(p->u0);
    return u;
}

} // namespace

// Expected chains worked by hand from the joining rule: the head of this
// loop's first crossing piece up to the hit, the other loop's crossing
// piece from the hit on, then the other loop's later pieces; parameters
// run on without a gap from this loop's start.
TEST(GD_TrimLoopTest, JoinAtIntersectionSplicesTheTwoChainsAtTheFirstHit)
{
    // (0,0)-(2,0)-(2,2) meets (1,-1)-(1,1)-(3,1) first at (1, 0): the
    // halves of both first pieces, then (1,1)-(3,1).
    std::unique_ptr<GD_TrimLoop> a(gdChain({0, 0, 2, 0, 2, 2}));
    GD_TrimLoop *b = gdChain({1, -1, 1, 1, 3, 1});
    ASSERT_EQ(a->joinAtIntersection(b, 1, 1e-4f), 1);
    ASSERT_EQ(a->pieceCount(), 3);
    const std::vector<float> starts = gdStarts(*a);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(starts[0], 0.0f, 1e-5);
    EXPECT_NEAR(starts[1], 0.5f, 1e-5);
    EXPECT_NEAR(starts[2], 1.0f, 1e-5);
    EXPECT_NEAR(a->span, 2.0f, 1e-5);
    UT_Vector2 s, e, mid;
    a->startPoint(s);
    a->endPoint(e);
    EXPECT_EQ(s.x(), 0.0f);
    EXPECT_EQ(s.y(), 0.0f);
    EXPECT_EQ(e.x(), 3.0f);
    EXPECT_EQ(e.y(), 1.0f);
    ASSERT_TRUE(a->evaluateAt(0.5f, mid));
    EXPECT_NEAR(mid.x(), 1.0f, 1e-5);
    EXPECT_NEAR(mid.y(), 0.0f, 1e-5);
    const float box[4] = {0, 3, 0, 1};
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(a->bounds[k], box[k], 1e-5) << k;

    // Loops that do not cross answer 0 and keep their pieces: boxes apart,
    // and boxes that meet without a crossing.
    struct Case {
        const char *what;
        std::vector<float> a, b;
    } cases[] = {
        {"boxes apart", {0, 0, 1, 0}, {0, 5, 1, 5}},
        {"boxes meet, curves do not", {0, 0, 2, 2}, {0, 1, 0.5f, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GD_TrimLoop> x(gdChain(c.a)), y(gdChain(c.b));
        EXPECT_EQ(x->joinAtIntersection(y.get(), 0, 1e-4f), 0);
        EXPECT_EQ(x->pieceCount(), int(c.a.size() / 2) - 1);
        EXPECT_EQ(y->pieceCount(), int(c.b.size() / 2) - 1);
    }
}

// Short pieces are folded into a neighbour; expected points and lengths
// worked by hand from the removal rule.
TEST(GD_TrimLoopTest, RemoveShortPiecesFoldsThemIntoANeighbour)
{
    // Predecessor case, the predecessor rational with weight 2: its last
    // point takes (1.01, 0.02) scaled by 2, and its length grows by 0.01.
    auto *one = new GD_TrimLoop;
    one->appendPiece(gdSegment(0, 0, 2, 0, 0, 1, 1, 2, 2));
    one->appendPiece(gdSegment(1, 0, 1.01f, 0.02f, 0, 0.01f));
    one->appendPiece(gdSegment(1.01f, 0.02f, 2, 0, 0, 1));
    // Successor case: the successor starts where the short first piece
    // did, at its first point, and its length grows by 0.01.
    auto *two = new GD_TrimLoop;
    two->appendPiece(gdSegment(5, 5, 5.01f, 5, 0, 0.01f));
    two->appendPiece(gdSegment(5.01f, 5, 6, 5, 0, 1));
    // A loop of one short piece goes from the list.
    auto *gone = new GD_TrimLoop;
    gone->appendPiece(gdSegment(9, 9, 9.01f, 9, 0, 0.05f));
    gone->next = one;
    one->next = two;

    std::unique_ptr<GD_TrimLoop> head(GD_TrimLoop::removeShortPieces(gone, 0.1f));
    ASSERT_EQ(head.get(), one);
    ASSERT_EQ(one->next, two);
    EXPECT_EQ(two->next, nullptr);

    ASSERT_EQ(one->pieceCount(), 2);
    const UT_Vector3 &joint = one->first->points.back();
    EXPECT_NEAR(joint.x(), 2.02f, 1e-5);
    EXPECT_NEAR(joint.y(), 0.04f, 1e-5);
    EXPECT_NEAR(joint.z(), 2.0f, 1e-6);
    EXPECT_NEAR(one->first->length, 1.01f, 1e-5);
    EXPECT_NEAR(one->last->u0, 1.01f, 1e-5);
    EXPECT_NEAR(one->span, 2.01f, 1e-5);

    ASSERT_EQ(two->pieceCount(), 1);
    EXPECT_EQ(two->first->points.front(), UT_Vector3(5, 5, 1));
    EXPECT_NEAR(two->first->u0, 0.0f, 1e-6);
    EXPECT_NEAR(two->first->length, 1.01f, 1e-5);
    EXPECT_NEAR(two->start, 0.0f, 1e-6);
    EXPECT_NEAR(two->span, 1.01f, 1e-5);
    EXPECT_EQ(two->bounds[0], 5.0f);
    head.release();
    GDdeleteLoopTree(one);
}

TEST(GD_TrimLoopTest, MakeContinuousJoinsEveryPairAtTheFirstPiecesEnd)
{
    struct Case {
        const char *what;
        int ra;
        float wa; // the weight stored at both points of the first piece
        int rb;
        float wb;
        UT_Vector3 wantAEnd, wantBStart;
    } cases[] = {
        // Plain pieces: the second starts at a copy of the first's end.
        {"both plain", 0, 1, 0, 1, {1, 0, 1}, {1, 0, 1}},
        // A rational second piece starting at (2.2, 0.2, 2), that is at
        // (1.1, 0.1): the first piece ends there at its own weight.
        {"rational second", 0, 1, 1, 2, {1.1f, 0.1f, 1}, {2.2f, 0.2f, 2}},
        {"rational first", 1, 3, 1, 2, {3.3f, 0.3f, 3}, {2.2f, 0.2f, 2}},
        // A plain piece that stores a weight (the closing piece keeps the
        // weights of the points it joins) stands for x and y as stored:
        // scaling its end by that weight, as for a rational piece,
        // would put the end at (2.2, 0.2), away from where the second piece
        // starts. It takes the Euclidean point and keeps its weight.
        {"plain first with a weight", 0, 2, 1, 2, {1.1f, 0.1f, 2}, {2.2f, 0.2f, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const float sa = c.ra ? c.wa : 1, sb = c.rb ? c.wb : 1;
        auto *l = new GD_TrimLoop;
        l->appendPiece(gdSegment(0, 0, sa * 1, 0, 0, 1, c.ra, c.wa, c.wa));
        if (c.rb)
            l->appendPiece(gdSegment(sb * 1.1f, sb * 0.1f, sb * 2, 0, 0, 1, 1, c.wb, c.wb));
        else
            l->appendPiece(gdSegment(1.1f, 0.1f, 2, 0, 0, 1));
        std::unique_ptr<GD_TrimLoop> hold(l);
        l->makeContinuous();
        const UT_Vector3 &ae = l->first->points.back(), &bs = l->last->points.front();
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(ae[k], c.wantAEnd[k], 1e-5) << k;
            EXPECT_NEAR(bs[k], c.wantBStart[k], 1e-5) << k;
        }
        // Either way the two pieces meet: the same Euclidean point (x and
        // y divided by w for a rational piece only).
        const UT_Vector2 pa = l->first->euclidean(1), pb = l->last->euclidean(0);
        EXPECT_NEAR(pa.x(), pb.x(), 1e-5);
        EXPECT_NEAR(pa.y(), pb.y(), 1e-5);
    }
    // A closed loop also joins its last piece to its first, and siblings
    // are made continuous too.
    std::unique_ptr<GD_TrimLoop> sq(new GD_TrimLoop);
    sq->appendPiece(gdSegment(0, 0, 1, 0, 0, 1));
    sq->appendPiece(gdSegment(1, 0, 0.1f, 0.1f, 0, 1));
    sq->close(0);
    sq->next = new GD_TrimLoop;
    sq->next->appendPiece(gdSegment(5, 5, 6, 5, 0, 1));
    sq->next->appendPiece(gdSegment(6.5f, 5, 7, 5, 0, 1));
    sq->makeContinuous();
    EXPECT_EQ(sq->first->points.front(), UT_Vector3(0.1f, 0.1f, 1));
    EXPECT_EQ(sq->next->last->points.front(), UT_Vector3(6, 5, 1));
    // A closed loop of one piece is joined to itself: its start takes its
    // own end, so that the ends that nearly met now meet.
    std::unique_ptr<GD_TrimLoop> one(new GD_TrimLoop);
    auto *tri = new GD_TrimPolyPiece;
    tri->setSize(3, 0, 1, 0);
    tri->points[0] = UT_Vector3(0, 0, 1);
    tri->points[1] = UT_Vector3(1, 0, 1);
    tri->points[2] = UT_Vector3(0.1f, 0.1f, 1);
    tri->computeBBox();
    one->appendPiece(tri);
    one->close(0);
    one->makeContinuous();
    EXPECT_EQ(one->first->points.front(), UT_Vector3(0.1f, 0.1f, 1));
    EXPECT_FLOAT_EQ(one->bounds[0], 0.1f);
}

// The walker over curved pieces: two cubic pieces that meet smoothly at
// (3, 0) and a straight cubic that turns sharply there at (6, 0). The
// points come from trim_walk_ref.py, the walk transcribed from its steps:
// steps that overshoot the largest distance are halved, the smooth joint
// is walked through when its end lies too near, the sharp corner always
// gives its point.
TEST(GD_TrimLoopTest, WalkerStepsAlongCurvedPieces)
{
    const float pieces[3][8] = {{0, 0, 1, 1, 2, 1, 3, 0},
                                {3, 0, 4, -1, 5, -1, 6, 0},
                                {6, 0, 6, 1, 6, 2, 6, 3}};
    std::unique_ptr<GD_TrimLoop> l(new GD_TrimLoop);
    for (const auto &c : pieces) {
        auto *b = new GD_TrimBezierPiece;
        b->setSize(4, 0, 1, 0);
        for (int k = 0; k < 4; k++)
            b->points[size_t(k)] = UT_Vector3(c[2 * k], c[2 * k + 1], 1);
        b->computeBBox();
        l->appendPiece(b);
    }
    const struct {
        float step, minDist, maxDist;
        std::vector<UT_Vector2> want;
    } cases[] = {
        {0.1f, 0.5f, 0.7f,
         {{0, 0}, {0.45f, 0.3825f}, {1.05f, 0.6825f}, {1.65f, 0.7425f}, {2.25f, 0.5625f},
          {2.7f, 0.27f}, {3.15f, -0.1425f}, {3.6f, -0.48f}, {4.2f, -0.72f}, {4.8f, -0.72f},
          {5.4f, -0.48f}, {5.85f, -0.1425f}, {6, 0}, {6, 0.6f}, {6, 1.2f}, {6, 1.8f},
          {6, 2.4f}, {6, 3}}},
        {0.3f, 0.5f, 0.7f,
         {{0, 0}, {0.45f, 0.3825f}, {0.9f, 0.63f}, {1.575f, 0.748125f}, {2.1375f, 0.614531f},
          {2.5875f, 0.355781f}, {3, 0}, {3.45f, -0.3825f}, {3.9f, -0.63f},
          {4.575f, -0.748125f}, {5.1375f, -0.614531f}, {5.5875f, -0.355781f}, {6, 0},
          {6, 0.675f}, {6, 1.35f}, {6, 2.025f}, {6, 2.7f}, {6, 3}}},
        {0.25f, 0.35f, 0.45f,
         {{0, 0}, {0.28125f, 0.254883f}, {0.609375f, 0.485596f}, {0.984375f, 0.661377f},
          {1.35938f, 0.743408f}, {1.73438f, 0.731689f}, {2.10938f, 0.626221f},
          {2.48438f, 0.427002f}, {2.76562f, 0.216064f}, {3.09375f, -0.0908203f},
          {3.375f, -0.328125f}, {3.75f, -0.5625f}, {4.125f, -0.703125f}, {4.5f, -0.75f},
          {4.875f, -0.703125f}, {5.25f, -0.5625f}, {5.625f, -0.328125f},
          {5.90625f, -0.0908203f}, {6, 0}, {6, 0.375f}, {6, 0.75f}, {6, 1.125f},
          {6, 1.5f}, {6, 1.875f}, {6, 2.25f}, {6, 2.625f}, {6, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        std::vector<UT_Vector2> got;
        float x, y;
        ASSERT_TRUE(l->beginWalk(c.step, c.minDist, c.maxDist, x, y));
        got.push_back(UT_Vector2(x, y));
        while (l->nextPoint(x, y) && got.size() < 100)
            got.push_back(UT_Vector2(x, y));
        l->endWalk();
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].x(), c.want[i].x(), 1e-4) << i;
            EXPECT_NEAR(got[i].y(), c.want[i].y(), 1e-4) << i;
        }
    }
}

// A piece that turns back on itself: after a step was halved, the walk goes
// on with the halved step until it emits. Restarting at the full step after a
// point that fell short jumps over the point at (0.855, -1.890) here.
// Expected points from tests/geo/trim_walk_ref.py.
TEST(GD_TrimLoopTest, WalkerKeepsAHalvedStepUntilItEmits)
{
    const float c[8] = {0, 0, 2, -3, 0, -3, -1, 2};
    std::unique_ptr<GD_TrimLoop> l(new GD_TrimLoop);
    auto *b = new GD_TrimBezierPiece;
    b->setSize(4, 0, 1, 0);
    for (int k = 0; k < 4; k++)
        b->points[size_t(k)] = UT_Vector3(c[2 * k], c[2 * k + 1], 1);
    b->computeBBox();
    l->appendPiece(b);
    const std::vector<UT_Vector2> want = {
        {0, 0},           {0.278156f, -0.43986f},   {0.530244f, -0.895746f},
        {0.736084f, -1.35791f}, {0.855209f, -1.88956f}, {0.36f, -1.728f},
        {0.088521f, -1.30297f}, {-0.140625f, -0.84375f}, {-0.342499f, -0.35771f},
        {-0.5105f, 0.114122f}, {-0.658796f, 0.591785f}, {-0.802002f, 1.12061f},
        {-0.923203f, 1.63434f}, {-1, 2}};
    std::vector<UT_Vector2> got;
    float x, y;
    ASSERT_TRUE(l->beginWalk(0.3f, 0.5f, 0.55f, x, y));
    got.push_back(UT_Vector2(x, y));
    while (l->nextPoint(x, y) && got.size() < 100)
        got.push_back(UT_Vector2(x, y));
    l->endWalk();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-4);
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-4);
    }
}

namespace {

// A piece with a shape of the test's choosing, counting its evaluations: a
// stand-in for a hostile piece (huge or cancelling weights, coordinates read
// as 1e30) whose rate of change is enormous in one place and nil in the next.
class GdShapedPiece : public GD_TrimBezierPiece {
public:
    explicit GdShapedPiece(float (*shape)(float)) : myShape(shape)
    {
        setSize(4, 0, 1, 0);
        for (int k = 0; k < 4; k++)
            points[size_t(k)] = UT_Vector3(shape(float(k) / 3), 0, 1);
        computeBBox();
    }
    void evaluate(float t, UT_Vector2 &p) const override
    {
        evaluations++;
        p = UT_Vector2(myShape(t), 0);
    }
    mutable long evaluations = 0;

private:
    float (*myShape)(float);
};

} // namespace

// The walker's halved step is kept until it emits, so a hostile piece must
// not make it creep (or stand still) for ever. Two bounds hold whatever the
// piece: no step goes below 2^-20 of the piece's parameter (smaller, a
// parameter near 1 does not move in float and the walk emits one point for
// ever), and once its step was halved a call takes at most 64 steps short
// of the minimum distance before it emits where it stands. A point then
// costs at most the full steps before the first halving (the piece's
// parameter over the step), 24 halvings, 64 short steps and the step that
// emits. Ordinary pieces reach neither bound: the cubic above takes at most
// 4 short steps a point.
TEST(GD_TrimLoopTest, WalkerBoundsItsWorkOnHostilePieces)
{
    struct Case {
        const char *name;
        float (*shape)(float);
        float step;
        // The most points the bounds allow the walk, its ends included.
        size_t maxPoints;
    };
    const Case cases[] = {
        // From 0.5 on the piece runs 2e5 units per parameter unit for 2^-10
        // of its parameter. A point within the maximum 0.006 needs 22
        // halvings of the 0.1 step (2.4e-8), which no longer moves a
        // parameter of 0.5: the walk would stand there for ever. At the
        // 2^-20 floor (16 halvings) each point lies 0.3 on, and the run
        // takes at most 2^10 of them.
        {"a run too fast for any step",
         [](float t) { return 2e5f * std::min(std::max(t - 0.5f, 0.0f), 1.0f / 1024); }, 0.1f,
         1024 + 2},
        // Far at one parameter, the first the walk tries, and still
        // everywhere else. The halvings close in on it with sums that
        // stay exact down to the floor; then the kept step's sum slips
        // past it and would creep over the still rest of the piece, near a
        // million evaluations in one call.
        {"a jump at one parameter",
         [](float t) { return t == 0x1.00ff7p-4f ? 1.0f : 0.0f; }, 0x1.00ff7p-4f, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimLoop> l(new GD_TrimLoop);
        auto *piece = new GdShapedPiece(c.shape);
        l->appendPiece(piece);
        float x, y;
        ASSERT_TRUE(l->beginWalk(c.step, 0.003f, 0.006f, x, y));
        size_t points = 1;
        long most = 0;
        for (;;) {
            const long before = piece->evaluations;
            const int more = l->nextPoint(x, y);
            most = std::max(most, piece->evaluations - before);
            if (!more || points > c.maxPoints)
                break;
            points++;
        }
        l->endWalk();
        EXPECT_LE(points, c.maxPoints);
        EXPECT_LE(most, long(std::ceil(1 / c.step)) + 24 + 64 + 1);
    }
}

// Expected arrays worked by hand from the export steps.
TEST(GD_TrimLoopTest, ExportCurvesCutsEachLoopIntoRunsOfOnePointCount)
{
    // Two straight pieces, then a quadratic Bezier piece of length 2.
    auto *l = new GD_TrimLoop;
    l->appendPiece(gdSegment(0, 0, 1, 0, 0, 1));
    l->appendPiece(gdSegment(1, 0, 1, 1, 0, 1));
    auto *q = new GD_TrimBezierPiece;
    q->setSize(3, 0, 2, 0);
    q->points = {UT_Vector3(1, 1, 1), UT_Vector3(0.5f, 2, 1), UT_Vector3(0, 1, 1)};
    q->computeBBox();
    l->appendPiece(q);
    std::unique_ptr<GD_TrimLoop> tree(l);
    // A child of one piece, an empty sibling (adds nothing) and a sibling
    // of one piece: the child comes before the siblings.
    l->child = new GD_TrimLoop;
    l->child->appendPiece(gdSegment(5, 5, 6, 5, 0, 1));
    l->next = new GD_TrimLoop;
    l->next->next = new GD_TrimLoop;
    l->next->next->appendPiece(gdSegment(7, 7, 8, 8, 3, 1));

    std::vector<int> perLoop, orders, counts;
    std::vector<float> knots, starts, ends, xs, ys, ws;
    EXPECT_EQ(l->exportCurves(perLoop, orders, counts, knots, starts, ends, xs, ys, ws), 3);
    EXPECT_EQ(perLoop, (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(orders, (std::vector<int>{2, 3, 2, 2}));
    EXPECT_EQ(counts, (std::vector<int>{3, 3, 2, 2}));
    EXPECT_EQ(knots, (std::vector<float>{0, 0, 1, 2, 2, 2, 2, 2, 4, 4, 4, 0, 0, 1, 1, 3, 3, 4,
                                         4}));
    EXPECT_EQ(starts, (std::vector<float>{0, 2, 0, 3}));
    EXPECT_EQ(ends, (std::vector<float>{2, 4, 1, 4}));
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 1, 1, 0.5f, 0, 5, 6, 7, 8}));
    EXPECT_EQ(ys, (std::vector<float>{0, 0, 1, 1, 2, 1, 5, 5, 7, 8}));
    EXPECT_EQ(ws, std::vector<float>(10, 1.0f));
}

TEST(GD_TrimLoopTest, QueriesOfOneLoop)
{
    // Ids: this loop, its child tree depth first, then its siblings.
    std::unique_ptr<GD_TrimLoop> root(gdLoop({0, 0, 9, 0, 9, 9}));
    root->child = gdLoop({1, 1, 2, 1, 2, 2});
    root->child->child = gdLoop({1.2f, 1.2f, 1.8f, 1.2f, 1.8f, 1.8f});
    root->child->next = gdLoop({5, 1, 6, 1, 6, 2});
    root->next = gdLoop({20, 0, 21, 0, 21, 1});
    EXPECT_EQ(root->numberTree(5), 10);
    EXPECT_EQ(root->id, 5);
    EXPECT_EQ(root->child->id, 6);
    EXPECT_EQ(root->child->child->id, 7);
    EXPECT_EQ(root->child->next->id, 8);
    EXPECT_EQ(root->next->id, 9);

    // The unit square (closed, span 4) and the open chain (0,0)-(1,0)-(1,1).
    std::unique_ptr<GD_TrimLoop> sq(gdLoop({0, 0, 1, 0, 1, 1, 0, 1}));
    std::unique_ptr<GD_TrimLoop> open(gdChain({0, 0, 1, 0, 1, 1}));
    EXPECT_FLOAT_EQ(sq->parameterDistance(0.5f, 3.5f), 1.0f);
    EXPECT_FLOAT_EQ(open->parameterDistance(0.5f, 1.5f), 1.0f);
    EXPECT_FLOAT_EQ(open->parameterDistance(1.5f, 0.25f), 1.25f);
    // Squared distance of the ends (x, y, w): 0 for the square, 2 open.
    EXPECT_EQ(sq->isClosedWithin(0), 1);
    EXPECT_EQ(open->isClosedWithin(1.9f), 0);
    EXPECT_EQ(open->isClosedWithin(2.0f), 1);
    // Evaluation reaches 1e-5 past either end and no farther.
    UT_Vector2 p;
    EXPECT_EQ(open->evaluateAt(2.0f + 5e-6f, p), 1);
    EXPECT_EQ(open->evaluateAt(2.0f + 3e-5f, p), 0);
    EXPECT_EQ(open->evaluateAt(-3e-5f, p), 0);
    // Per piece: floor(5 / 2) + 1 = 3 points a piece at thirds, then the end.
    std::vector<UT_Vector3> pts;
    ASSERT_EQ(open->sample(5, pts, 1), 7);
    const float want[7][2] = {{0, 0},         {1 / 3.0f, 0}, {2 / 3.0f, 0}, {1, 0},
                              {1, 1 / 3.0f}, {1, 2 / 3.0f}, {1, 1}};
    for (int i = 0; i < 7; i++) {
        EXPECT_NEAR(pts[size_t(i)].x(), want[i][0], 1e-6) << i;
        EXPECT_NEAR(pts[size_t(i)].y(), want[i][1], 1e-6) << i;
        EXPECT_EQ(pts[size_t(i)].z(), 0.0f) << i;
    }
    // n = 0 per piece: floor(0 / 2) + 1 = 1 point a piece, then the end.
    ASSERT_EQ(open->sample(0, pts, 1), 3);
    EXPECT_EQ(pts[1].x(), 1.0f);
    EXPECT_EQ(pts[1].y(), 0.0f);
    EXPECT_EQ(pts[2].y(), 1.0f);
    // Over the whole loop n = 0 would divide the span by zero: no points.
    EXPECT_EQ(open->sample(0, pts, 0), 0);
}

// Hit merging: sorted by t then s; consecutive hits whose t and s both lie
// within tol are one, and of the two the later goes unless its err is
// smaller. Worked by hand from those rules.
TEST(GD_TrimLoopTest, SortMergeHitsKeepsTheSmallerError)
{
    struct Case {
        const char *name;
        std::vector<GD_TrimHit> in;
        std::vector<GD_TrimHit> want;
    } cases[] = {
        {"the later has the smaller err",
         {{1.005f, 1.005f, 0.2f, 7}, {1, 1, 0.5f, 8}}, {{1.005f, 1.005f, 0.2f, 7}}},
        {"a tie drops the later", {{1.005f, 1.005f, 0.3f, 7}, {1, 1, 0.3f, 8}},
         {{1, 1, 0.3f, 8}}},
        {"t close but s apart", {{1.005f, 2, 0.1f, 1}, {1, 1, 0.5f, 2}},
         {{1, 1, 0.5f, 2}, {1.005f, 2, 0.1f, 1}}},
        {"equal t ordered by s", {{2, 3, 0, 1}, {2, 0.5f, 0, 2}, {0.5f, 9, 0, 3}},
         {{0.5f, 9, 0, 3}, {2, 0.5f, 0, 2}, {2, 3, 0, 1}}},
        {"one hit", {{4, 4, 1, 1}}, {{4, 4, 1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GD_TrimHitArray hits = c.in;
        const int n = GD_TrimLoop::sortMergeHits(hits, int(hits.size()), 0.01f);
        ASSERT_EQ(n, int(c.want.size()));
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(hits[size_t(i)].t, c.want[size_t(i)].t);
            EXPECT_EQ(hits[size_t(i)].s, c.want[size_t(i)].s);
            EXPECT_EQ(hits[size_t(i)].info, c.want[size_t(i)].info);
        }
    }
}

// Insertion: a loop held by some loop of a level goes down into its
// children; else it heads the level, the loops it holds are prepended to
// its children in turn and the others follow it in reverse order.
// Flattening takes each loop's children from the front of its child list
// and puts each right after it. Orders worked by hand from those rules.
TEST(GD_TrimLoopTest, InsertionAndFlatteningOrders)
{
    GD_TrimLoop *a = gdLoop({0, 0, 1, 0, 1, 1, 0, 1});
    GD_TrimLoop *b = gdLoop({2, 0, 3, 0, 3, 1, 2, 1});
    GD_TrimLoop *c = gdLoop({4, 0, 5, 0, 5, 1, 4, 1});
    GD_TrimLoop *d = gdLoop({-1, -1, 6, -1, 6, 2, -1, 2});
    GD_TrimLoop *e = gdLoop({0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f});
    GD_TrimLoop *tree = nullptr;
    for (GD_TrimLoop *l : {a, b, c})
        tree = GD_TrimLoop::insertIntoTree(tree, l);
    // c heads; b went right after it, then a right after it: c, a, b.
    EXPECT_EQ(tree, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, nullptr);
    tree = GD_TrimLoop::insertIntoTree(tree, d);
    // d holds c, a, b, prepended in that order: its children b, a, c.
    ASSERT_EQ(tree, d);
    EXPECT_EQ(d->next, nullptr);
    EXPECT_EQ(d->child, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->next, nullptr);
    // e lies in a, which lies in d: the head stays and e is a's child.
    EXPECT_EQ(GD_TrimLoop::insertIntoTree(tree, e), d);
    EXPECT_EQ(a->child, e);

    // d's children b, a, c come out as d, c, a, b; a's child e follows a.
    std::unique_ptr<GD_TrimLoop> flat(tree->flatten());
    std::vector<GD_TrimLoop *> order;
    for (GD_TrimLoop *l = flat.get(); l; l = l->next) {
        EXPECT_EQ(l->child, nullptr);
        order.push_back(l);
    }
    EXPECT_EQ(order, (std::vector<GD_TrimLoop *>{d, c, a, e, b}));
}

// The outer orientation is the clockwise bit of the strictly longest loop
// among the root and its siblings, the first one winning a tie. Two
// disjoint unit squares of equal length: the second is inserted ahead of
// the first, so its orientation is the answer.
TEST(GD_TrimLoopTest, OuterOrientationTakesTheFirstOfEqualLengths)
{
    const std::vector<float> ccw = {0, 0, 1, 0, 1, 1, 0, 1}, cw = {2, 0, 2, 1, 3, 1, 3, 0},
                             bigCw = {2, 0, 2, 2, 4, 2, 4, 0};
    struct Case {
        const char *name;
        std::vector<float> first, second;
        int want;
    } cases[] = {
        {"ccw then cw", ccw, cw, 1},
        {"cw then ccw", cw, ccw, 0},
        {"a longer clockwise loop first", bigCw, ccw, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GD_TrimLoop> list(gdLoop(c.first));
        list->next = gdLoop(c.second);
        EXPECT_EQ(list->getOuterOrientation(), c.want);
    }
}

// Containment tries the other loop's middle parameter and, while that is
// undecided, the midpoints of its pieces in turn; undecided throughout
// answers -1. Robust point tests take the majority of three heights.
TEST(GD_TrimLoopTest, ContainmentFallsBackOnPieceMidpoints)
{
    std::unique_ptr<GD_TrimLoop> sq(gdLoop({0, 0, 4, 0, 4, 4, 0, 4}));
    // Its middle parameter (2 of span 4) is the corner (4, 4) of sq; the
    // first piece's midpoint (2, 1) lies inside.
    std::unique_ptr<GD_TrimLoop> corner(gdLoop({1, 1, 3, 1, 4, 4, 1, 3}));
    ASSERT_EQ(corner->span, 4.0f);
    EXPECT_EQ(sq->contains(*corner, 1e-4f), 1);
    // Every point tried lies on sq.
    std::unique_ptr<GD_TrimLoop> same(gdLoop({0, 0, 4, 0, 4, 4, 0, 4}));
    EXPECT_EQ(sq->contains(*same, 1e-4f), -1);
    std::unique_ptr<GD_TrimLoop> away(gdLoop({5, 5, 6, 5, 6, 6}));
    EXPECT_EQ(sq->contains(*away, 1e-4f), 0);

    // Just above the top edge: (2, 4 - 5e-6) inside, (2, 4 + 5e-6) and
    // (2, 4 + 1.5e-5) outside: one vote of three.
    EXPECT_EQ(sq->isInsideRobust(UT_Vector2(2, 4.000005f), 1e-7f, 1e-5f), 0);
    EXPECT_EQ(sq->isInsideRobust(UT_Vector2(2, 3.999995f), 1e-7f, 1e-5f), 1);
    EXPECT_EQ(sq->isInsideRobust(UT_Vector2(2, 4), 1e-4f, 1e-5f), -1);
}

// The filtered tree query descends through loops whose id is in the
// ascending id list only; with mode 1 it ignores the list and takes the
// parity over the top level.
TEST(GD_TrimLoopTest, FilteredTreeQueriesSkipLoopsNotListed)
{
    GD_TrimLoop *outer = gdLoop({0, 0, 4, 0, 4, 4, 0, 4});
    outer->next = gdLoop({1, 1, 1, 3, 3, 3, 3, 1});
    std::unique_ptr<GD_TrimLoop> tree(outer->buildTree(0, 0, nullptr, nullptr));
    ASSERT_TRUE(tree && tree->child);
    ASSERT_EQ(tree->id, 0);
    ASSERT_EQ(tree->child->id, 1);
    struct Case {
        const char *name;
        float x, y;
        std::vector<int> ids;
        int mode, want;
    } cases[] = {
        {"in the hole, both listed", 2, 2, {0, 1}, 0, 0},
        {"in the hole, hole not listed", 2, 2, {0}, 0, 1},
        {"in the hole, outer not listed", 2, 2, {1}, 0, 0},
        {"between, both listed", 0.5f, 0.5f, {0, 1}, 0, 1},
        {"between, only the hole listed", 0.5f, 0.5f, {1}, 0, 0},
        {"mode 1 ignores the list", 2, 2, {}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tree->isInsideTreeFiltered(c.x, c.y, c.ids, c.mode), c.want);
        EXPECT_EQ(tree->isInsideTreeFiltered(UT_Vector2(c.x, c.y), c.ids, c.mode), c.want);
    }
}

// Loops of opposite orientation: A counter-clockwise on [0,2]^2, B
// clockwise on [1,3]^2, crossing at (2,1) and (1,2). Traced by hand from
// the walk's choices: the walk from A's portion outside B takes B's
// portion inside A (A less B, counter-clockwise, area 3); the walk from
// A's portion inside B takes B's portion outside A (B less A, clockwise,
// area 3).
TEST(GD_TrimLoopTest, OppositeLoopsResolveToTheirDifferences)
{
    std::unique_ptr<GD_TrimLoop> a(gdLoop({0, 0, 2, 0, 2, 2, 0, 2})), b(gdLoop({1, 1, 1, 3, 3, 3, 3, 1}));
    ASSERT_FALSE(a->isClockwise());
    ASSERT_TRUE(b->isClockwise());
    a->id = 0;
    b->id = 1;
    std::unique_ptr<GD_TrimLoop> r(GD_TrimLoop::resolveCrossings(a.get(), b.get()));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->next);
    ASSERT_EQ(r->next->next, nullptr);
    std::vector<std::pair<double, bool>> got = {{gdLoopArea(*r), r->isClockwise()},
                                                {gdLoopArea(*r->next), r->next->isClockwise()}};
    std::sort(got.begin(), got.end());
    EXPECT_NEAR(got[0].first, -3.0, 1e-3);
    EXPECT_TRUE(got[0].second);
    EXPECT_NEAR(got[1].first, 3.0, 1e-3);
    EXPECT_FALSE(got[1].second);
    // The counter-clockwise one keeps A's corner (0, 0) and leaves out the
    // overlap; the clockwise one holds B's corner (3, 3).
    const GD_TrimLoop &keep = r->isClockwise() ? *r->next : *r;
    const GD_TrimLoop &rest = r->isClockwise() ? *r : *r->next;
    EXPECT_EQ(keep.isInside(UT_Vector2(0.5f, 0.5f), 1e-4f), 1);
    EXPECT_EQ(keep.isInside(UT_Vector2(1.5f, 1.5f), 1e-4f), 0);
    EXPECT_EQ(rest.isInside(UT_Vector2(2.5f, 2.5f), 1e-4f), 1);
    EXPECT_EQ(rest.isInside(UT_Vector2(1.5f, 1.5f), 1e-4f), 0);
}

// Splitting by a line, the cases worked by hand from the rules: an open
// chain is cut from its start, its end closing the last interval; a closed
// loop is walked from its last crossing, the interval that wraps being
// placed by the loop's start point; a closed loop touching the line once
// goes whole by the average of its start and its pieces' midpoints, and is
// dropped when that side's list is not given.
TEST(GD_TrimLoopTest, SplitByLineSidesOfOpenAndWrappingIntervals)
{
    auto count = [](const GD_TrimLoop *l) {
        int n = 0;
        for (; l; l = l->next)
            n++;
        return n;
    };
    {
        SCOPED_TRACE("open chain (0,0)-(2,0)-(2,2) cut by x = 1");
        auto *chain = new GD_TrimLoop;
        chain->lineTo(0, 0);
        chain->lineTo(2, 0);
        chain->lineTo(2, 2);
        ASSERT_FALSE(chain->isClosed());
        GD_TrimLoop *low = nullptr, *high = nullptr;
        chain->splitByLine(&low, &high, 0, 1);
        std::unique_ptr<GD_TrimLoop> l(low), h(high);
        ASSERT_EQ(count(low), 1);
        ASSERT_EQ(count(high), 1);
        EXPECT_NEAR(low->bounds[0], 0, 1e-4);
        EXPECT_NEAR(low->bounds[1], 1, 1e-4);
        EXPECT_NEAR(high->bounds[0], 1, 1e-4);
        EXPECT_NEAR(high->bounds[3], 2, 1e-4);
    }
    {
        SCOPED_TRACE("square from (0,0) cut by y = 1: the wrapping bottom half");
        GD_TrimLoop *sq = gdLoop({0, 0, 2, 0, 2, 2, 0, 2});
        GD_TrimLoop *low = nullptr, *high = nullptr;
        sq->splitByLine(&low, &high, 1, 1);
        std::unique_ptr<GD_TrimLoop> l(low), h(high);
        ASSERT_EQ(count(low), 1);
        ASSERT_EQ(count(high), 1);
        EXPECT_NEAR(low->bounds[2], 0, 1e-4);
        EXPECT_NEAR(low->bounds[3], 1, 1e-4);
        EXPECT_NEAR(high->bounds[2], 1, 1e-4);
        EXPECT_NEAR(high->bounds[3], 2, 1e-4);
    }
    {
        SCOPED_TRACE("triangle touching y = 1 at its apex");
        // Average of y: start 0, midpoints 0, 0.5, 0.5: 0.25 < 1, low.
        GD_TrimLoop *low = nullptr, *high = nullptr;
        gdLoop({0, 0, 2, 0, 1, 1})->splitByLine(&low, &high, 1, 1);
        std::unique_ptr<GD_TrimLoop> l(low), h(high);
        ASSERT_EQ(count(low), 1);
        EXPECT_EQ(high, nullptr);
        EXPECT_TRUE(low->isClosed());
        GD_TrimLoop *onlyHigh = nullptr;
        gdLoop({0, 0, 2, 0, 1, 1})->splitByLine(nullptr, &onlyHigh, 1, 1);
        EXPECT_EQ(onlyHigh, nullptr);
    }
}

// A piece wholly right of the point toggles the parity when the point's y
// lies between its end heights; for a rational piece y is weighed by each
// end's w against the stored (y w). The loop (0,0) (3,0) (3,2) (2,4)
// (0,4) has a rational side from (3,0) (w 1) to (3,2) (w 4, stored y 8):
// at (1, 3) only the edge (3,2)-(2,4) is crossed, so the point is inside;
// comparing 3 with the stored 8 unweighed would toggle once more.
TEST(GD_TrimLoopTest, RationalPiecesRightOfThePointWeighTheirEnds)
{
    auto line = [](float x0, float y0, float x1, float y1) {
        auto *p = new GD_TrimPolyPiece;
        p->setSize(2, 0, 1.0f, 1);
        p->points[0] = UT_Vector3(x0, y0, 1);
        p->points[1] = UT_Vector3(x1, y1, 1);
        p->computeBBox();
        return p;
    };
    std::unique_ptr<GD_TrimLoop> l(new GD_TrimLoop);
    l->appendPiece(line(0, 0, 3, 0));
    auto *side = new GD_TrimBezierPiece;
    side->setSize(2, 0, 1.0f, 1);
    side->points[0] = UT_Vector3(3, 0, 1);
    side->points[1] = UT_Vector3(12, 8, 4);
    side->computeBBox();
    ASSERT_NEAR(side->box[3], 2, 1e-5);
    l->appendPiece(side);
    l->appendPiece(line(3, 2, 2, 4));
    l->appendPiece(line(2, 4, 0, 4));
    l->appendPiece(line(0, 4, 0, 0));
    l->close(0);
    ASSERT_TRUE(l->isClosed());
    EXPECT_EQ(l->isInside(UT_Vector2(1, 3), 1e-4f), 1);
    EXPECT_EQ(l->isInside(UT_Vector2(1, 1), 1e-4f), 1);
    EXPECT_EQ(l->isInside(UT_Vector2(2.9f, 3.5f), 1e-4f), 0);
}

// A loop that crosses the clip line at each of its many pieces (a zigzag
// across the left side of the domain, closed far to the left) is split in
// one walk over its pieces: each of its n / 2 teeth across the line is kept
// as a part of its own on the domain's side, and the split takes about as
// long as a walk over the pieces does. Searching every part's pieces from
// the loop's first took seconds for 100000 pieces.
TEST(GD_TrimLoopTest, ClippingALoopOfManyCrossingsIsOneWalk)
{
    const int n = 100000;
    std::vector<float> xy;
    for (int i = 0; i < n; i++) {
        xy.push_back(i % 2 ? 0.5f : -0.5f);
        xy.push_back(float(i) / float(n));
    }
    xy.insert(xy.end(), {-1.0f, 1.0f, -1.0f, 0.0f});
    const float box[4] = {0, 1, 0, 1};
    const auto t0 = std::chrono::steady_clock::now();
    GD_TrimLoop *kept = gdLoop(xy)->clipToSide(box, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The cuts land within 0.01 of the line: the loop's parameters reach
    // 1e5, where a float's step is near 0.01.
    int parts = 0;
    bool onTheSide = true;
    for (GD_TrimLoop *l = kept; l; l = l->next, parts++)
        onTheSide = onTheSide && l->bounds[0] > -0.01f && l->bounds[1] < 0.5f + 1e-4f;
    EXPECT_EQ(parts, n / 2);
    EXPECT_TRUE(onTheSide);
    EXPECT_LT(seconds, 1.0 * KV_SLOW_BUILD_FACTOR);
    GDdeleteLoopTree(kept);
}
