#include "GdTestDetail.h"

#include "geo/GB_Read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The vertex order of a face as point numbers.
std::string gdOrder(const GD_Face &f)
{
    std::string s;
    for (int i = 0; i < f.getVertexCount(); i++) {
        const GD_Point *p = f.getPoint(unsigned(i));
        s += p ? char('A' + p->getNum()) : '.'; // '.': an empty vertex
    }
    return s;
}

GD_PrimPoly *gdLetters(GD_Detail &d, const char *order, int closed)
{
    while (d.numPoints() < 4)
        d.appendPoint(UT_Vector3(float(d.numPoints()), 0, 1));
    GD_PrimPoly *p = GD_PrimPoly::build(&d, 0, closed, 0);
    for (const char *c = order; *c; c++)
        p->appendVertex(d.point(unsigned(*c - 'A')));
    return p;
}

} // namespace

TEST(GD_FaceTest, ReorderingAndCleaning)
{
    struct Case {
        const char *name;
        const char *before;
        int closed;
        int (*op)(GD_Face &);
        const char *after;
        int answer;
    } cases[] = {
        {"closed reverse", "ABC", 1, [](GD_Face &f) { f.reverse(); return 0; }, "ACB", 0},
        {"open reverse", "ABC", 0, [](GD_Face &f) { f.reverse(); return 0; }, "CBA", 0},
        {"cycle 1", "ABCD", 0, [](GD_Face &f) { return f.cycle(1); }, "DABC", 1},
        {"cycle -1", "ABCD", 0, [](GD_Face &f) { return f.cycle(-1); }, "BCDA", 1},
        {"cycle 5", "ABCD", 0, [](GD_Face &f) { return f.cycle(5); }, "DABC", 1},
        {"remove repeats", "AABCA", 1, [](GD_Face &f) { return f.removeRepeatedPoints(0); }, "ABC", 2},
        {"insert past the end", "ABC", 0,
         [](GD_Face &f) { return f.insertVertex(f.getDetail()->point(3), 7); }, "ABC....D", 7},
        {"insert in the middle", "ABC", 0,
         [](GD_Face &f) { return f.insertVertex(f.getDetail()->point(3), 1); }, "ADBC", 1},
        {"open empty vertices inside", "ABC", 0,
         [](GD_Face &f) { return f.insertVertices(1, 2, 0); }, "A..BC", 1},
        {"open empty vertices past the end", "ABC", 0,
         [](GD_Face &f) { return f.insertVertices(5, 2, 0); }, "ABC....", 5},
        {"insert at the end", "ABC", 0,
         [](GD_Face &f) { return f.insertVertex(f.getDetail()->point(3), 3); }, "ABCD", 3},
        {"delete past the end fails", "ABC", 0, [](GD_Face &f) { return f.deleteVertex(3u); }, "ABC", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_PrimPoly *p = gdLetters(d, c.before, c.closed);
        EXPECT_EQ(c.op(*p), c.answer);
        EXPECT_EQ(gdOrder(*p), c.after);
    }
}

TEST(GD_FaceTest, PointUsageAndVertexAccess)
{
    GdTestDetail d;
    EXPECT_EQ(gdLetters(d, "AB", 0)->getPointUsage(d.point(0)), 2);
    EXPECT_EQ(gdLetters(d, "A", 0)->getPointUsage(d.point(0)), 3);
    GD_PrimPoly *p = gdLetters(d, "ABC", 0);
    EXPECT_EQ(p->getPointUsage(d.point(0)), 1);
    EXPECT_EQ(p->getPointUsage(d.point(3)), 0);
    // Past the end the first vertex answers; an empty face has none.
    EXPECT_EQ(p->getVertex(3), p->getVertex(0));
    EXPECT_EQ(p->getVertex(3)->getPt(), d.point(0));
    GD_PrimPoly *empty = GD_PrimPoly::build(&d, 0, 0, 0);
    // Building again on a polygon that exists makes nothing.
    const unsigned points = d.numPoints(), prims = d.numPrimitives();
    EXPECT_EQ(p->build(5, 1, 1), 0);
    EXPECT_EQ(d.numPoints(), points);
    EXPECT_EQ(d.numPrimitives(), prims);
    EXPECT_EQ(p->getVertexCount(), 3);
    EXPECT_FALSE(p->isClosed());
    EXPECT_EQ(empty->getVertex(0), nullptr);
    UT_Vector3 c = empty->baryCenter();
    EXPECT_EQ(c.x(), 0.0f);
    EXPECT_EQ(c.y(), 0.0f);
    EXPECT_TRUE(empty->isClockwise());
}

TEST(GD_FaceTest, PolygonEvaluation)
{
    struct Case {
        int closed;
        float u;
        int deriv;
        float x, y, z;
    } cases[] = {
        {0, 1.5f, 0, 1, 0.5f, 1},
        {0, 7, 0, -4, 1, 1}, // extrapolated along the last edge
        {1, 4, 0, 0, 0, 1},  // the closing edge ends at vertex 0
        {0, 1.5f, 1, 0, 1, 0},
        {0, 1.5f, 2, 0, 0, 0},
        // Parameters past any vertex index keep to the end edges: the
        // last edge's vector far beyond the end, the first far before
        // the start and for a parameter that is not a number.
        {0, 1e10f, 1, -1, 0, 0},
        {1, 3e9f, 1, 0, -1, 0},
        {0, -1e10f, 1, 1, 0, 0},
        {0, std::nanf(""), 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.closed << " " << c.u << " " << c.deriv);
        GdTestDetail d;
        GD_PrimPoly *p = gdPoly(d, {0, 0, 1, 0, 1, 1, 0, 1}, c.closed);
        UT_Vector3 out;
        EXPECT_EQ(p->evaluate(c.u, out, c.deriv), 0);
        EXPECT_FLOAT_EQ(out.x(), c.x);
        EXPECT_FLOAT_EQ(out.y(), c.y);
        EXPECT_FLOAT_EQ(out.z(), c.z);
    }
    // One vertex, open or closed: its one "edge" runs from the vertex to
    // itself, so every parameter gives the vertex and the edge vector is 0.
    for (int closed : {0, 1})
        for (float u : {-2.0f, 0.0f, 0.5f, 3.0f}) {
            SCOPED_TRACE(::testing::Message() << "one vertex " << closed << " " << u);
            GdTestDetail d;
            GD_PrimPoly *p = gdPoly(d, {2, 3}, closed);
            UT_Vector3 out;
            EXPECT_EQ(p->evaluate(u, out, 0), 0);
            EXPECT_FLOAT_EQ(out.x(), 2);
            EXPECT_FLOAT_EQ(out.y(), 3);
            EXPECT_FLOAT_EQ(out.z(), 1);
            p->evaluate(u, out, 1);
            EXPECT_FLOAT_EQ(out.x(), 0);
            EXPECT_FLOAT_EQ(out.y(), 0);
        }
}

TEST(GD_FaceTest, PolygonTrimLoops)
{
    GdTestDetail d;
    GD_PrimPoly *sq = gdPoly(d, {0, 0, 1, 0, 1, 1, 0, 1}, 1);
    EXPECT_EQ(sq->makeTrimLoop(1, 1.000005f), nullptr);
    std::unique_ptr<GD_TrimLoop> whole(sq->makeTrimLoop(0, 4));
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->isClosed());
    EXPECT_EQ(whole->pieceCount(), 4);
    EXPECT_NEAR(gdLoopArea(*whole), 1.0, 1e-6);
    std::unique_ptr<GD_TrimLoop> part(sq->makeTrimLoop(0.5f, 2.5f));
    EXPECT_FALSE(part->isClosed());
    EXPECT_FLOAT_EQ(part->span, 2.0f);
    UT_Vector2 s, e;
    part->startPoint(s);
    part->endPoint(e);
    EXPECT_FLOAT_EQ(s.x(), 0.5f);
    EXPECT_FLOAT_EQ(e.x(), 0.5f);
    EXPECT_FLOAT_EQ(e.y(), 1.0f);
    // Backwards: the whole square runs clockwise.
    std::unique_ptr<GD_TrimLoop> back(sq->makeTrimLoop(4, 0));
    EXPECT_TRUE(back->isClockwise());
    EXPECT_NEAR(gdLoopArea(*back), -1.0, 1e-6);

    // One vertex: open, there is no edge and so no loop; closed, its
    // closing edge from the vertex back to itself is the loop's one piece.
    GD_PrimPoly *dotOpen = gdPoly(d, {2, 3}, 0);
    EXPECT_EQ(dotOpen->makeTrimLoop(0, 1), nullptr);
    GD_PrimPoly *dotClosed = gdPoly(d, {2, 3}, 1);
    std::unique_ptr<GD_TrimLoop> dot(dotClosed->makeTrimLoop(0, 1));
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->isClosed());
    EXPECT_EQ(dot->pieceCount(), 1);
    EXPECT_FLOAT_EQ(dot->span, 1.0f);
    UT_Vector2 ds;
    dot->startPoint(ds);
    EXPECT_FLOAT_EQ(ds.x(), 2.0f);
    EXPECT_FLOAT_EQ(ds.y(), 3.0f);
}

// Trim loops of the open square (0,0) (1,0) (1,1) (0,1), whose highest
// parameter is 3. Ends past the range are brought into it; a loop over the
// whole range holds every edge and stays open; backwards the edges run from
// the last vertex down, so the part between 2.5 and 0.5 runs from the middle
// of the top edge to the middle of the bottom one (the mirrored parameters
// 0.5 to 2.5 of the reversed loop).
TEST(GD_FaceTest, OpenPolygonTrimLoopsBothWays)
{
    struct Case {
        float u0, u1;
        int pieces; // of a whole loop, 0 for a part
        float span, sx, sy, ex, ey;
    } cases[] = {
        {0, 3, 3, 3, 0, 0, 0, 1},
        {-1, 9, 3, 3, 0, 0, 0, 1},
        {3, 0, 3, 3, 0, 1, 0, 0},
        {9, -2, 3, 3, 0, 1, 0, 0},
        {0.5f, 2.5f, 0, 2, 0.5f, 0, 0.5f, 1},
        {2.5f, 0.5f, 0, 2, 0.5f, 1, 0.5f, 0},
        {2.5f, -4, 0, 2.5f, 0.5f, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.u0 << " to " << c.u1);
        GdTestDetail d;
        GD_PrimPoly *p = gdPoly(d, {0, 0, 1, 0, 1, 1, 0, 1}, 0);
        std::unique_ptr<GD_TrimLoop> l(p->makeTrimLoop(c.u0, c.u1));
        ASSERT_TRUE(l);
        EXPECT_FALSE(l->isClosed());
        EXPECT_NEAR(l->span, c.span, 1e-6);
        UT_Vector2 s, e;
        l->startPoint(s);
        l->endPoint(e);
        EXPECT_NEAR(s.x(), c.sx, 1e-6);
        EXPECT_NEAR(s.y(), c.sy, 1e-6);
        EXPECT_NEAR(e.x(), c.ex, 1e-6);
        EXPECT_NEAR(e.y(), c.ey, 1e-6);
        // The whole loop holds every edge; a part keeps the pieces it
        // reaches.
        if (c.pieces) {
            EXPECT_EQ(l->pieceCount(), c.pieces);
        }
    }
}

// A source vertex whose point number lies past the detail's points makes
// the copy fail with the face unchanged. Copying it as a vertex without a
// point would crash the per-vertex operations, which do not look for one.
TEST(GD_FaceTest, CopyFromRejectsUnknownPoints)
{
    GdTestDetail a, b;
    GD_PrimPoly *src = gdPoly(a, {0, 0, 1, 0, 1, 1}, 1);
    b.appendPoint();
    GD_PrimPoly *dst = GD_PrimPoly::build(&b, 0, 0, 0);
    EXPECT_EQ(dst->copyFrom(*src, 0), -1);
    EXPECT_EQ(dst->getVertexCount(), 0);
    b.appendPoint();
    b.appendPoint();
    EXPECT_EQ(dst->copyFrom(*src, 0), 0);
    EXPECT_TRUE(dst->isClosed());
    EXPECT_EQ(dst->getPoint(2), b.point(2));
}

// A face read from text skips the rest of its line, up to 8192 characters
// of it (the newline counted): a longer tail is left in the stream from
// there on.
TEST(GD_FaceTest, TextFormSkipsAtMost8192CharactersOfTheLine)
{
    for (size_t tail : {size_t(20), size_t(8191), size_t(8192), size_t(9000)}) {
        SCOPED_TRACE(tail);
        GdTestDetail d;
        for (int i = 0; i < 3; i++)
            d.appendPoint(UT_Vector3(float(i), float(i * i), 1));
        GD_PrimPoly *p = GD_PrimPoly::build(&d, 0, 0, 0);
        const std::string text = "3 < 0 1 2" + std::string(tail, 'x') + "\nnext\n";
        GB_MemBuf buf(text.data(), text.size());
        std::istream is(&buf);
        ASSERT_EQ(p->load(is, 0), 0);
        EXPECT_TRUE(p->isClosed());
        EXPECT_EQ(gdOrder(*p), "ABC");
        std::string rest;
        std::getline(is, rest);
        EXPECT_EQ(rest, tail < 8192 ? "next" : std::string(tail - 8192, 'x'));
    }
}

// The points along a polygon's edges: divisions + 1 per edge, stepped from
// the edge's start by the forward-difference table, then the end vertex of
// an open polygon. Expected values: the table's float additions worked in
// numpy float32 (step 1/10, difference step x delta, summed in turn).
TEST(GD_FaceTest, PolygonPointsAlongEdges)
{
    const float up[10] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f,
                          0x1.666668p-1f, 0x1.99999cp-1f, 0x1.ccccd0p-1f};
    const float down[10] = {1.0f,         0.9f,         0.79999995f, 0.6999999f,
                            0.5999999f,   0.4999999f,   0.39999992f, 0.29999992f,
                            0.19999993f,  0.09999993f};
    struct Case {
        int closed, divisions, count;
    } cases[] = {{0, 9, 3 * 10 + 1}, {1, 9, 4 * 10}, {0, 0, 4}, {1, 2, 4 * 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.closed << " " << c.divisions);
        GdTestDetail d;
        GD_PrimPoly *p = gdPoly(d, {0, 0, 1, 0, 1, 1, 0, 1}, c.closed);
        std::vector<UT_Vector3> out(64, UT_Vector3(7, 7, 7));
        int end = c.closed ? 4 : 3;
        ASSERT_EQ(p->evaluatePoints(0, end, c.divisions, out.data(), 0), c.count);
        for (int i = 0; i < c.count; i++)
            EXPECT_EQ(out[size_t(i)].z(), 1.0f) << i;
        EXPECT_EQ(out[size_t(c.count)].x(), 7.0f); // nothing past the count
        if (c.divisions != 9)
            continue;
        for (int j = 0; j < 10; j++) {
            SCOPED_TRACE(j);
            EXPECT_EQ(out[size_t(j)].x(), up[j]);       // (0,0) to (1,0)
            EXPECT_EQ(out[size_t(10 + j)].y(), up[j]);  // (1,0) to (1,1)
            EXPECT_EQ(out[size_t(20 + j)].x(), down[j]); // (1,1) to (0,1)
            EXPECT_EQ(out[size_t(20 + j)].y(), 1.0f);
        }
        // An open polygon ends on its last vertex, a closed one does not
        // repeat its first.
        if (!c.closed) {
            EXPECT_EQ(out[30].x(), 0.0f);
            EXPECT_EQ(out[30].y(), 1.0f);
        }
    }
}

// Homogenising runs: the run (start, end) on n vertices takes a negative
// end as n - 1; an end past the last vertex is taken modulo n, and the run
// becomes the whole face when that remainder is at least start - 1; the
// run wraps past the last vertex. Each point changes once however many
// vertices of the run refer to it, marked in the detail's working group
// "_gb_homogpoints_", which is kept for later runs.
TEST(GD_FaceTest, HomogenizingRuns)
{
    struct Case {
        const char *name;
        const char *order; // vertex order by point letter
        int start, end;
        const char *changed; // the points whose x and y are multiplied by w
    };
    const Case cases[] = {
        {"negative end: to the last", "ABCD", 0, -1, "ABCD"},
        {"inner run", "ABCD", 1, 2, "BC"},
        {"end past the last, remainder 1 >= start - 1: whole face", "ABCD", 2, 5, "ABCD"},
        {"end past the last, remainder 0 < start - 1: wraps", "ABCD", 3, 4, "DA"},
        {"a point under three vertices changes once", "AABA", 0, -1, "AB"},
    };
    const float weight[4] = {2, 3, 4, 5};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        for (int i = 0; i < 4; i++)
            d.appendPoint(UT_Vector3(1, -1, weight[i]));
        GD_PrimPoly *p = gdLetters(d, c.order, 0);
        p->homogenize(c.start, c.end);
        for (int i = 0; i < 4; i++) {
            const bool changed = std::strchr(c.changed, 'A' + i) != nullptr;
            const float want = changed ? weight[i] : 1;
            EXPECT_EQ(d.point(unsigned(i))->x, want) << char('A' + i);
            EXPECT_EQ(d.point(unsigned(i))->y, -want) << char('A' + i);
            EXPECT_EQ(d.point(unsigned(i))->w, weight[i]);
        }
        p->dehomogenize(c.start, c.end);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(d.point(unsigned(i))->x, 1) << char('A' + i);
            EXPECT_FLOAT_EQ(d.point(unsigned(i))->y, -1) << char('A' + i);
        }
    }

    // The working group lives in the detail under its name and serves the
    // later runs, also over points made after it.
    GdTestDetail d;
    GD_PrimPoly *p = gdPoly(d, {1, 1, 1, 1}, 1);
    p->getPoint(0)->w = 2;
    p->homogenize(0, -1);
    GB_PointGroup *g = d.cachedGroup();
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->getName(), "_gb_homogpoints_");
    p->dehomogenize(0, -1);
    GD_Point *late = d.appendPoint(UT_Vector3(1, 1, 3));
    p->appendVertex(late);
    p->appendVertex(late);
    p->homogenize(0, -1);
    EXPECT_EQ(d.cachedGroup(), g);
    EXPECT_FLOAT_EQ(late->x, 3);
    EXPECT_FLOAT_EQ(p->getPoint(0)->x, 2);
}

// The domain tests against the detail's rectangle [0, 1] x [0, 1], worked
// by hand: the face's 2D box inside (inclusive) is 2, overlapping 1,
// apart 0; the point in the domain is the mean of all vertices when that
// lies inside, else the mean of the vertices inside, and without a vertex
// inside the answer is 0 with x and y untouched (also when a surrounding
// face's mean lies inside).
TEST(GD_FaceTest, DomainTests)
{
    struct Case {
        const char *name;
        std::vector<float> xy;
        int classify;
        int found;
        float x, y;
    } cases[] = {
        {"inside", {0.5f, 0.5f, 0.7f, 0.5f, 0.6f, 0.9f}, 2, 1, 0.6f, 1.9f / 3},
        {"on the edges", {0, 0, 1, 0, 1, 1, 0, 1}, 2, 1, 0.5f, 0.5f},
        {"overlapping, mean outside", {0.5f, 0.5f, 3, 0.5f, 3, 3}, 1, 1, 0.5f, 0.5f},
        {"apart", {2, 2, 3, 2, 3, 3}, 0, 0, -7, -7},
        {"surrounding", {-1, -1, 2, -1, 2, 2, -1, 2}, 1, 0, -7, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_PrimPoly *p = gdPoly(d, c.xy, 1);
        EXPECT_EQ(p->classifyInDomain(), c.classify);
        float x = -7, y = -7;
        EXPECT_EQ(p->findPointInDomain(x, y), c.found);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
}

// Orientation, closing points and the removal of point references, worked
// by hand. Clockwise: the sum of (x' - x)(y' + y) over the edges, the
// closing one included, is not negative.
TEST(GD_FaceTest, OrientationClosingPointsAndPointRemoval)
{
    {
        GdTestDetail d;
        EXPECT_EQ(gdPoly(d, {0, 0, 0, 1, 1, 1, 1, 0}, 1)->isClockwise(), 1); // sum 2
        EXPECT_EQ(gdPoly(d, {0, 0, 1, 0, 1, 1, 0, 1}, 1)->isClockwise(), 0); // sum -2
    }
    {
        // Two points on the segment from the last vertex (3, 0, w 4) to the
        // first (0, 0, w 1): last + k (first - last) / 3 in x, y and w.
        GdTestDetail d;
        GD_PrimPoly *p = gdPoly(d, {0, 0, 3, 0}, 0);
        p->getPoint(1)->w = 4;
        p->appendClosingPoints(2);
        ASSERT_EQ(p->getVertexCount(), 4);
        const float want[2][3] = {{2, 0, 3}, {1, 0, 2}};
        for (int k = 0; k < 2; k++) {
            const GD_Point *q = p->getPoint(unsigned(2 + k));
            EXPECT_FLOAT_EQ(q->x, want[k][0]);
            EXPECT_FLOAT_EQ(q->y, want[k][1]);
            EXPECT_FLOAT_EQ(q->w, want[k][2]);
        }
    }
    struct Case {
        const char *name;
        int (*op)(GD_Face &, GD_Detail &);
        const char *after;
        int answer;
    } cases[] = {
        {"every reference", [](GD_Face &f, GD_Detail &d) { return f.deletePointRefs(d.point(0), 1); },
         "BC", 0},
        {"the last reference only", [](GD_Face &f, GD_Detail &d) { return f.deletePointRefs(d.point(0), 0); },
         "ABC", 0},
        {"no reference", [](GD_Face &f, GD_Detail &d) { return f.deletePointRefs(d.point(3), 1); },
         "ABAC", -1},
        {"a group leaves vertices",
         [](GD_Face &f, GD_Detail &d) {
             GB_PointGroup *g = d.pointGroups().newGroup("g");
             g->add(d.point(0));
             g->add(d.point(1));
             return f.deletePointGroupRefs(*g);
         },
         "C", 0},
        {"a group empties the face",
         [](GD_Face &f, GD_Detail &d) {
             GB_PointGroup *g = d.pointGroups().newGroup("g");
             for (unsigned i = 0; i < 3; i++)
                 g->add(d.point(i));
             return f.deletePointGroupRefs(*g);
         },
         "", -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdTestDetail d;
        GD_PrimPoly *p = gdLetters(d, "ABAC", 0);
        EXPECT_EQ(c.op(*p, d), c.answer);
        EXPECT_EQ(gdOrder(*p), c.after);
        EXPECT_EQ(d.numPoints(), 4u); // the points stay in the detail
    }
}

// Duplicating makes new points with the same x, y and w; with sharePoints
// the vertices that share a point in the source share one new point.
TEST(GD_FaceTest, CopyMakesNewPointsSharedWhenAsked)
{
    for (int share : {1, 0}) {
        SCOPED_TRACE(share);
        GdTestDetail d;
        GD_PrimPoly *p = gdLetters(d, "ABAC", 1);
        d.point(0)->w = 2;
        auto *c = static_cast<GD_Face *>(p->copy(share));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getTypeId(), p->getTypeId());
        EXPECT_TRUE(c->isClosed());
        ASSERT_EQ(c->getVertexCount(), 4);
        EXPECT_EQ(d.numPoints(), share ? 7u : 8u);
        EXPECT_EQ(c->getPoint(0) == c->getPoint(2), share == 1);
        for (unsigned i = 0; i < 4; i++) {
            EXPECT_GE(c->getPoint(i)->getNum(), 4);
            EXPECT_EQ(c->getPoint(i)->x, p->getPoint(i)->x);
            EXPECT_EQ(c->getPoint(i)->w, p->getPoint(i)->w);
        }
    }
}
