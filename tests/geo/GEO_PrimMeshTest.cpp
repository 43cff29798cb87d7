#include "GeoTestDetail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// One coordinate of the points along a row (x) or down a column (y).
std::vector<float> coords(const GEO_Hull &h, bool alongRow, unsigned line)
{
    std::vector<float> out;
    const unsigned n = alongRow ? h.getNumCols() : h.getNumRows();
    for (unsigned i = 0; i < n; i++)
        out.push_back(alongRow ? h(line, i).getPos().x() : h(i, line).getPos().y());
    return out;
}

std::vector<float> rowX(const GEO_Hull &h, unsigned r = 0) { return coords(h, true, r); }

GEO_PrimMesh *lineMesh(TestDetail &d, std::vector<float> xs, int rows = 1)
{
    return makeMesh(d, rows, int(xs.size()),
                    [&](int r, int c) { return UT_Vector4(xs[size_t(c)], float(r), 0, 1); });
}

TEST(GEO_PrimMeshTest, RefineColumnsSplitsTheLongestSpans)
{
    TestDetail d;
    float def = 0;
    d.addAttribute("q", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
    int q = d.pointAttribs().getOffset("q", 4, GB_ATTRIB_FLOAT);
    GEO_PrimMesh *m = lineMesh(d, {0, 1, 4});
    *d.point(1)->getData().floatAt(q) = 1;
    *d.point(2)->getData().floatAt(q) = 3;
    EXPECT_EQ(m->refineColumns(5, 0, -1), 0);
    EXPECT_EQ(rowX(*m), (std::vector<float>{0, 1, 1.75f, 2.5f, 4}));
    EXPECT_FLOAT_EQ(*m->getVertex(0u, 3u).getPt()->getData().floatAt(q), 2.0f);
    EXPECT_EQ(m->refineColumns(-2, 0, -1), 0);
    EXPECT_EQ(m->getNumCols(), 7u);
    EXPECT_EQ(m->refineColumns(2, 0, -1), -1);
    // Only spans of length 0 left: -1.
    GEO_PrimMesh *z = lineMesh(d, {1, 1});
    EXPECT_EQ(z->refineColumns(3, 0, -1), -1);
    // The seam span of a wrapped mesh.
    GEO_PrimMesh *w = lineMesh(d, {0, 1, 2}, 1);
    w->wrapU();
    (*w)(0, 2).getPt()->getPos().x() = 5;
    EXPECT_EQ(w->refineColumns(4, 0, -1), 0);
    EXPECT_EQ(rowX(*w), (std::vector<float>{0, 1, 5, 2.5f}));
}

TEST(GEO_PrimMeshTest, MoveIsoparmAndPoint)
{
    struct Case {
        float u, sharp;
        int answer;
        std::vector<float> xs;
    } cases[] = {{1.0f, 0, 1, {0, 11, 2, 3}},
                 {1.25f, 0, 1, {0, 11, 12, 3}},
                 {1.25f, 1, 2, {0, 1, 11.25f, 2, 3}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u);
        TestDetail d;
        GEO_PrimMesh *m = lineMesh(d, {0, 1, 2, 3}, 2);
        EXPECT_EQ(m->moveUIsoparm(c.u, UT_Vector3(10, 0, 0), nullptr, c.sharp, 0), c.answer);
        EXPECT_EQ(rowX(*m, 1), c.xs);
    }
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 3, 3);
    EXPECT_EQ(m->movePoint(1.0f, 1.5f, UT_Vector3(0, 0, 1), nullptr, 0, 0, 0, 0), 0);
    int moved = 0;
    for (unsigned i = 0; i < d.numPoints(); i++)
        moved += d.point(i)->getPos().z() == 1;
    EXPECT_EQ(moved, 2);
    EXPECT_EQ((*m)(1, 1).getPos().z(), 1);
    EXPECT_EQ((*m)(2, 1).getPos().z(), 1);
}

TEST(GEO_PrimMeshTest, AttachJoinsMeshes)
{
    TestDetail d;
    GEO_PrimMesh *a = makeGrid(d, 2, 4);
    GEO_PrimMesh *b = makeMesh(d, 2, 3, [](int r, int c) {
        return UT_Vector4(float(c + 10), float(r), 0, 1);
    });
    unsigned pts = d.numPoints();
    EXPECT_EQ(a->attachU(b, 0, 0.5f, 0, 0, nullptr), 0);
    EXPECT_EQ(a->getNumCols(), 7u);
    EXPECT_EQ(d.numPoints(), pts + 6);
    EXPECT_EQ(rowX(*a, 1), (std::vector<float>{0, 1, 2, 3, 10, 11, 12}));
    EXPECT_EQ(a->attachU(a, 0, 0.5f, 0, 0, nullptr), 0);
    EXPECT_TRUE(a->isWrappedU());
    EXPECT_EQ(a->getNumCols(), 7u);
    // Wrapped, mismatched or non-mesh partners are refused.
    EXPECT_EQ(makeGrid(d, 2, 2)->attachU(a, 0, 0.5f, 0, 0, nullptr), -1);
    EXPECT_EQ(makeGrid(d, 3, 2)->attachU(b, 0, 0.5f, 0, 0, nullptr), -1);
    GEO_PrimPoly *p = d.addPoly({0, 1});
    EXPECT_EQ(b->attachU(p, 0, 0.5f, 0, 0, nullptr), -1);
    // Blended join with bias 1: the last column meets the other's first.
    TestDetail e;
    GEO_PrimMesh *x = lineMesh(e, {0, 1});
    GEO_PrimMesh *y = lineMesh(e, {3, 4});
    EXPECT_EQ(x->attachU(y, 1, 0.5f, 1, 0, nullptr), 0);
    EXPECT_EQ(rowX(*x), (std::vector<float>{0, 2, 4}));
    // Blended join of a mesh with itself drops column 0 and wraps.
    GEO_PrimMesh *s = lineMesh(e, {0, 2, 4});
    GB_PointGroup *seam = e.pointGroups().newGroup("seam");
    EXPECT_EQ(s->attachU(s, 1, 0.5f, 1, 0, seam), 0);
    EXPECT_TRUE(s->isWrappedU());
    EXPECT_EQ(rowX(*s), (std::vector<float>{2, 2}));
    EXPECT_EQ(seam->entries(), 1);
}

// A blended join with a bias inside (0, 1) first inserts a column at
// (cols - 1) - bias in this mesh and at bias in a copy of the other, then
// blends the two meeting columns and appends the copy's columns after its
// first; the copy goes with the points nothing else uses. Worked by hand:
// {0, 1, 2} and {10, 11, 12} with bias 0.5 and weight 0.5 give
// {0, 1, 1.5} + lerp(2, 10) + {10.5, 11, 12}.
TEST(GEO_PrimMeshTest, BlendedJoinInsertsColumnsAtTheBias)
{
    TestDetail d;
    GEO_PrimMesh *a = lineMesh(d, {0, 1, 2});
    GEO_PrimMesh *b = lineMesh(d, {10, 11, 12});
    const unsigned prims = d.numPrimitives(), pts = d.numPoints();
    EXPECT_EQ(a->attachU(b, 1, 0.5f, 0.5f, 0, nullptr), 0);
    EXPECT_EQ(rowX(*a), (std::vector<float>{0, 1, 1.5f, 6, 10.5f, 11, 12}));
    EXPECT_EQ(rowX(*b), (std::vector<float>{10, 11, 12}));
    EXPECT_EQ(d.numPrimitives(), prims);
    // One inserted point in a, three appended: the copy's own are gone.
    EXPECT_EQ(d.numPoints(), pts + 4);
}

TEST(GEO_PrimMeshTest, SubdivideSpansAndUnroll)
{
    TestDetail d;
    GEO_PrimMesh *m = lineMesh(d, {0, 1, 2});
    m->subdivideUSpans(1);
    EXPECT_EQ(rowX(*m), (std::vector<float>{0, 0.5f, 1, 1.5f, 2}));
    GEO_PrimMesh *w = lineMesh(d, {0, 1, 2});
    w->wrapU();
    w->subdivideUSpans(1);
    ASSERT_EQ(w->getNumCols(), 5u);
    EXPECT_FLOAT_EQ(w->getVertex(0u, 1u).getPos().x(), 0.75f);

    GEO_PrimMesh *u = makeGrid(d, 2, 3, 1);
    EXPECT_EQ(u->unrollU(0), 0);
    EXPECT_FALSE(u->isWrappedU());
    ASSERT_EQ(u->getNumCols(), 4u);
    EXPECT_EQ((*u)(1, 3).getPt(), (*u)(1, 0).getPt());
    EXPECT_EQ(u->unrollU(0), -1);
    unsigned pts = d.numPoints();
    GEO_PrimMesh *n = makeGrid(d, 2, 3, 1);
    EXPECT_EQ(n->unrollU(1), 0);
    EXPECT_EQ(d.numPoints(), pts + 8);
    EXPECT_EQ((*n)(1, 3).getPos(), (*n)(1, 0).getPos());
}

// The row operations are the column ones turned on their side: the same
// hand-worked answers, read down column 0 of a mesh of one column.
std::vector<float> colY(const GEO_Hull &h, unsigned c = 0) { return coords(h, false, c); }

GEO_PrimMesh *columnMesh(TestDetail &d, std::vector<float> ys, int cols = 1)
{
    return makeMesh(d, int(ys.size()), cols,
                    [&](int r, int c) { return UT_Vector4(float(c), ys[size_t(r)], 0, 1); });
}

TEST(GEO_PrimMeshTest, RowTwinsWorkDownTheColumns)
{
    TestDetail d;
    // Longest spans 3, then the first of the two 1.5 spans.
    GEO_PrimMesh *m = columnMesh(d, {0, 1, 4});
    EXPECT_EQ(m->refineRows(5, 0, -1), 0);
    EXPECT_EQ(colY(*m), (std::vector<float>{0, 1, 1.75f, 2.5f, 4}));
    EXPECT_EQ(m->refineRows(2, 0, -1), -1);

    // Rows inserted at 0.5 and 1.5 of [0, 2].
    GEO_PrimMesh *s = columnMesh(d, {0, 1, 2});
    s->subdivideVSpans(1);
    EXPECT_EQ(colY(*s), (std::vector<float>{0, 0.5f, 1, 1.5f, 2}));

    // v = 1.25 moves rows 1 and 2 (of both columns) by the whole delta.
    GEO_PrimMesh *mv = columnMesh(d, {0, 1, 2, 3}, 2);
    EXPECT_EQ(mv->moveVIsoparm(1.25f, UT_Vector3(0, 10, 0), nullptr, 0, 0), 1);
    EXPECT_EQ(colY(*mv, 1), (std::vector<float>{0, 11, 12, 3}));

    // A plain join appends the other's rows with new points.
    GEO_PrimMesh *a = columnMesh(d, {0, 1}, 2);
    GEO_PrimMesh *b = columnMesh(d, {10, 11, 12}, 2);
    const unsigned pts = d.numPoints();
    EXPECT_EQ(a->attachV(b, 0, 0.5f, 0, 0, nullptr), 0);
    EXPECT_EQ(colY(*a, 1), (std::vector<float>{0, 1, 10, 11, 12}));
    EXPECT_EQ(d.numPoints(), pts + 6);
    EXPECT_EQ(a->attachV(columnMesh(d, {0, 1}, 3), 0, 0.5f, 0, 0, nullptr), -1);

    // Unrolling a mesh wrapped in V: the new last row shares row 0's points.
    GEO_PrimMesh *u = makeGrid(d, 3, 2, 0, 1);
    EXPECT_EQ(u->unrollV(0), 0);
    EXPECT_FALSE(u->isWrappedV());
    ASSERT_EQ(u->getNumRows(), 4u);
    EXPECT_EQ((*u)(3, 1).getPt(), (*u)(0, 1).getPt());
    EXPECT_EQ(u->unrollV(0), -1);
}

// The longest span is searched from the last row (or column) back to the
// first, and only a strictly longer span replaces the one found: on these
// grids the first span met is in the last line, and the equally long span
// of line 0 does not displace it. A scan in the other order answers 0.
TEST(GEO_PrimMeshTest, LongestSpanScansFromTheLastLineAndKeepsTies)
{
    TestDetail d;
    // Row 0 at x 0 2 3 (spans 2, 1), row 1 at x 0 1 3 (spans 1, 2).
    const float xs[2][3] = {{0, 2, 3}, {0, 1, 3}};
    GEO_PrimMesh *m = makeMesh(d, 2, 3, [&](int r, int c) {
        return UT_Vector4(xs[r][c], float(r), 0, 1);
    });
    float len = -1;
    EXPECT_EQ(m->findLongestColumnSpan(len, 0, 2), 1);
    EXPECT_FLOAT_EQ(len, 4.0f);
    // Only span 0 in range: row 0's length 2 span, found in row 0.
    EXPECT_EQ(m->findLongestColumnSpan(len, 0, 1), 0);
    EXPECT_FLOAT_EQ(len, 4.0f);
    // Empty range: nothing, length 0.
    EXPECT_EQ(m->findLongestColumnSpan(len, 1, 1), -1);
    EXPECT_FLOAT_EQ(len, 0.0f);

    // The column twin: column 0 at y 0 2 3, column 1 at y 0 1 3.
    GEO_PrimMesh *t = makeMesh(d, 3, 2, [&](int r, int c) {
        return UT_Vector4(float(c), xs[c][r], 0, 1);
    });
    EXPECT_EQ(t->findLongestRowSpan(len, 0, 2), 1);
    EXPECT_FLOAT_EQ(len, 4.0f);

    // Spans of length 0 are never chosen.
    GEO_PrimMesh *flat = makeMesh(d, 1, 3, [](int, int) { return UT_Vector4(1, 1, 1, 1); });
    EXPECT_EQ(flat->findLongestColumnSpan(len, 0, 2), -1);
}

TEST(GEO_PrimMeshTest, BreakpointsAndUnitEvaluation)
{
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 2, 3);
    UT_Vector4 p;
    EXPECT_EQ(m->evaluateBreakpoint(2, 1, p), 0);
    EXPECT_EQ(p, UT_Vector4(2, 1, 0, 1));
    EXPECT_EQ(m->evaluateBreakpoint(-1, 0, p), -1);
    EXPECT_EQ(m->evaluate(p, 0.75f, 0.5f, 0, 0), 0);
    EXPECT_EQ(p, UT_Vector4(1.5f, 0.5f, 0, 1));
}


// A blended join weighs this mesh's last column by weight and the other's
// first by 1 - weight, on the position and on the point floats; vertex
// values stay this mesh's. A bias past 1 is held at 1 (the other itself
// is the target), a negative one at 0 (the plain join). Worked by hand:
// x 1 against 3 with weight 0.25 gives 0.25 + 2.25 = 2.5, q 1 against 5
// gives 4.
TEST(GEO_PrimMeshTest, BlendedJoinWeighsThisMeshByTheWeight)
{
    struct Case {
        const char *name;
        float weight, bias;
        std::vector<float> xs;
        float seamQ;
    } cases[] = {
        {"quarter", 0.25f, 1, {0, 2.5f, 4}, 4},
        {"weight above 1 is 1", 3, 1, {0, 1, 4}, 1},
        {"bias above 1 is 1", 0.25f, 7, {0, 2.5f, 4}, 4},
        {"negative bias is the plain join", 0.25f, -1, {0, 1, 3, 4}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail d;
        float def = 0;
        d.addAttribute("q", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
        d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
        const int q = d.pointAttribs().getOffset("q", 4, GB_ATTRIB_FLOAT);
        const int vq = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
        GEO_PrimMesh *a = lineMesh(d, {0, 1});
        GEO_PrimMesh *b = lineMesh(d, {3, 4});
        *(*a)(0, 1).getPt()->getData().floatAt(q) = 1;
        *(*b)(0, 0).getPt()->getData().floatAt(q) = 5;
        *(*a)(0, 1).getData().floatAt(vq) = 2;
        *(*b)(0, 0).getData().floatAt(vq) = 6;
        ASSERT_EQ(a->attachU(b, 1, c.weight, c.bias, 0, nullptr), 0);
        EXPECT_EQ(rowX(*a), c.xs);
        EXPECT_FLOAT_EQ(*(*a)(0, 1).getPt()->getData().floatAt(q), c.seamQ);
        EXPECT_FLOAT_EQ(*(*a)(0, 1).getData().floatAt(vq), 2);
    }
    // This mesh wrapped in U cannot take another.
    TestDetail d;
    GEO_PrimMesh *w = makeGrid(d, 1, 3, 1);
    EXPECT_EQ(w->attachU(makeGrid(d, 1, 2), 0, 0.5f, 0, 0, nullptr), -1);
    EXPECT_EQ(w->getNumCols(), 3u);
}

// A sharp point move at a fraction inserts a column there and moves only
// the new column's vertices in the rows the point touches: on the flat
// 2 x 2 grid, u = 0.5 and v = 0 move the one new point at (0.5, 0).
// Without sharpness the two corners (0, 0) and (1, 0) move.
TEST(GEO_PrimMeshTest, SharpPointMoveInsertsAColumn)
{
    struct Case {
        float uSharp;
        unsigned cols;
        std::vector<std::pair<float, float>> moved;
    } cases[] = {{1, 3, {{0.5f, 0}}}, {0, 2, {{0, 0}, {1, 0}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uSharp);
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, 2, 2);
        EXPECT_EQ(m->movePoint(0.5f, 0, UT_Vector3(0, 0, 1), nullptr, c.uSharp, 1, 0, 0), 0);
        EXPECT_EQ(m->getNumCols(), c.cols);
        EXPECT_EQ(m->getNumRows(), 2u);
        std::vector<std::pair<float, float>> moved;
        for (unsigned i = 0; i < d.numPoints(); i++)
            if (d.point(i)->getPos().z() != 0) {
                EXPECT_EQ(d.point(i)->getPos().z(), 1);
                moved.push_back({d.point(i)->getPos().x(), d.point(i)->getPos().y()});
            }
        std::sort(moved.begin(), moved.end());
        EXPECT_EQ(moved, c.moved);
    }
    // A wrapped mesh past its last column moves the last and the first.
    TestDetail d;
    GEO_PrimMesh *w = lineMesh(d, {0, 1, 2, 3});
    w->wrapU();
    EXPECT_EQ(w->moveUIsoparm(3.5f, UT_Vector3(10, 0, 0), nullptr, 0, 0), 3);
    EXPECT_EQ(rowX(*w), (std::vector<float>{10, 1, 2, 13}));
}

// The values the new grid lines carry: a refined column copies the vertex
// values of the column before it; an unrolled column with new points
// copies column 0's position and point values; a breakpoint index past the
// grid reads vertex (0, 0).
TEST(GEO_PrimMeshTest, NewLinesCarryTheirNeighboursValues)
{
    TestDetail d;
    float def = 0;
    d.addAttribute("q", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
    d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
    const int q = d.pointAttribs().getOffset("q", 4, GB_ATTRIB_FLOAT);
    const int vq = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
    GEO_PrimMesh *m = lineMesh(d, {0, 4});
    *(*m)(0, 0).getData().floatAt(vq) = 7;
    *(*m)(0, 1).getData().floatAt(vq) = 9;
    ASSERT_EQ(m->refineColumns(3, 0, -1), 0);
    EXPECT_EQ(rowX(*m), (std::vector<float>{0, 2, 4}));
    EXPECT_FLOAT_EQ(*(*m)(0, 1).getData().floatAt(vq), 7);

    GEO_PrimMesh *u = makeMesh(d, 2, 3, [](int r, int c) {
        return UT_Vector4(float(c), float(r), 0, 0.5f);
    }, 1);
    for (unsigned r = 0; r < 2; r++) {
        *(*u)(r, 0).getPt()->getData().floatAt(q) = float(r + 3);
        *(*u)(r, 0).getData().floatAt(vq) = float(r + 5);
    }
    ASSERT_EQ(u->unrollU(1), 0);
    ASSERT_EQ(u->getNumCols(), 4u);
    for (unsigned r = 0; r < 2; r++) {
        SCOPED_TRACE(r);
        EXPECT_NE((*u)(r, 3).getPt(), (*u)(r, 0).getPt());
        EXPECT_EQ((*u)(r, 3).getPos(), UT_Vector4(0, float(r), 0, 0.5f));
        EXPECT_FLOAT_EQ(*(*u)(r, 3).getPt()->getData().floatAt(q), float(r + 3));
        EXPECT_FLOAT_EQ(*(*u)(r, 3).getData().floatAt(vq), float(r + 5));
    }

    GEO_PrimMesh *g = makeGrid(d, 2, 3);
    UT_Vector4 p(9, 9, 9, 9);
    EXPECT_EQ(g->evaluateBreakpoint(5, 0, p), 0);
    EXPECT_EQ(p, UT_Vector4(0, 0, 0, 1));
}

// The text record: columns, rows, the wrap words and the connectivity,
// then the vertices row by row; anything after them on the line is
// skipped.
TEST(GEO_PrimMeshTest, TextRecordLoadsAndSkipsTheRestOfItsLine)
{
    std::ostringstream os;
    os << "PGEO V5\nNPoints 6 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
       << "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int i = 0; i < 6; i++)
        os << i << " 0 0 1\n";
    os << "Mesh 3 2 open wrap quad 0 1 2 3 4 5 more words here\nbeginExtra\nendExtra\n";
    TestDetail d;
    std::istringstream is(os.str());
    ASSERT_EQ(d.load(is), 0);
    ASSERT_EQ(d.numPrimitives(), 1u);
    ASSERT_EQ(d.primitive(0)->getTypeId(), 0x10u);
    const auto *m = static_cast<const GEO_PrimMesh *>(d.primitive(0));
    EXPECT_EQ(m->getNumCols(), 3u);
    EXPECT_EQ(m->getNumRows(), 2u);
    EXPECT_FALSE(m->isWrappedU());
    EXPECT_TRUE(m->isWrappedV());
    EXPECT_EQ((*m)(1, 0).getPt(), d.point(3));
    EXPECT_EQ((*m)(0, 2).getPt(), d.point(2));
}

} // namespace
