#include "GeoTestDetail.h"
#include "tests/support/KvTestSupport.h"

#include "util/UT_BitArray.h"
#include "util/UT_LinkList.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

std::string dataPath(const std::string &name)
{
    return kvtest::sourceDir() + "/tests/geo/data/" + name;
}

int loadText(GEO_Detail &d, const std::string &text)
{
    std::istringstream is(text);
    return d.load(is);
}

std::string textFile(int npts, const std::string &prim)
{
    std::ostringstream os;
    os << "PGEO V5\nNPoints " << npts << " NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
       << "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n";
    for (int i = 0; i < npts; i++)
        os << i << " 0 0 1\n";
    os << prim << "\nbeginExtra\nendExtra\n";
    return os.str();
}

// -- Records --------------------------------------------------------------------------

TEST(GEO_HullTest, MeshFixturesLoadInBothForms)
{
    for (const char *f : {"mesh.kvg", "mesh.bgeo"}) {
        SCOPED_TRACE(f);
        TestDetail d;
        ASSERT_EQ(d.load(dataPath(f).c_str()), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        auto *m = static_cast<GEO_Hull *>(d.primitive(0));
        EXPECT_EQ(m->getTypeId(), unsigned(GEOPRIMMESH));
        EXPECT_EQ(m->getNumRows(), 2u);
        EXPECT_EQ(m->getNumCols(), 3u);
        EXPECT_EQ(m->getConnectivity(), GEO_HULL_QUAD);
        EXPECT_FALSE(m->isWrappedU());
        EXPECT_EQ(gridPoints(*m), (std::vector<int>{0, 1, 2, 3, 4, 5}));
        int vq = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
        ASSERT_GE(vq, 0);
        EXPECT_FLOAT_EQ(*(*m)(1, 2).getData().floatAt(vq), 1.25f);
        auto *t = static_cast<GEO_Hull *>(d.primitive(1));
        EXPECT_TRUE(t->isWrappedU());
        EXPECT_FALSE(t->isWrappedV());
        EXPECT_EQ(t->getConnectivity(), GEO_HULL_TRI);
        EXPECT_EQ(gridPoints(*t), (std::vector<int>{0, 1, 3, 4}));
    }
}

TEST(GEO_HullTest, TextHeaderWordsAreExact)
{
    struct Case {
        const char *rec;
        int ok, rows, cols, flags, type;
    } cases[] = {
        {"Mesh 3 2 wrap open rowcol 0 1 2 3 4 5", 1, 2, 3, 1, 2},
        {"Mesh 3 2 open wrap atri 0 1 2 3 4 5", 1, 2, 3, 2, 5},
        {"Mesh 3 2 openx open quad 0 1 2 3 4 5", 0, 0, 0, 0, 0},
        {"Mesh 3 2 open open Quad 0 1 2 3 4 5", 0, 0, 0, 0, 0},
        {"Mesh 3 2 open open quad 0 1 2 3 4 9", 0, 0, 0, 0, 0},
        {"Mesh 3 2 open open quad 0 1 2 3 4", 0, 0, 0, 0, 0},
        // A negative count sizes no grid: bad input, refused.
        {"Mesh -3 2 open open quad", 0, 0, 0, 0, 0},
        {"Mesh 3 2 open open quad 0 1 2 3 4 5 extra tokens", 1, 2, 3, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rec);
        TestDetail d;
        int r = loadText(d, textFile(6, c.rec));
        EXPECT_EQ(r == 0, bool(c.ok));
        if (!c.ok || r)
            continue;
        auto *h = static_cast<GEO_Hull *>(d.primitive(0));
        EXPECT_EQ(int(h->getNumRows()), c.rows);
        EXPECT_EQ(int(h->getNumCols()), c.cols);
        EXPECT_EQ(int(h->getFlags()), c.flags);
        EXPECT_EQ(h->getConnectivity(), c.type);
    }
}

// The rest of a text record's line is skipped up to a limit: 8192
// characters (the line end included) after a hull, 8191 after the other
// primitives. A longer rest leaves characters that the next read takes as
// the file's next word, and the load fails.
TEST(GEO_HullTest, RestOfLineSkipLimits)
{
    struct Case {
        const char *rec;
        size_t rest; // characters after the record's last value, before its line end
        bool ok;
    } cases[] = {
        {"Mesh 3 2 open open quad 0 1 2 3 4 5", 8192, true},
        {"Mesh 3 2 open open quad 0 1 2 3 4 5", 8193, false},
        {"Poly 3 < 0 1 2", 8191, true},
        {"Poly 3 < 0 1 2", 8192, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rec << " + " << c.rest);
        TestDetail d;
        const std::string rec = std::string(c.rec) + " " + std::string(c.rest - 1, 'x');
        EXPECT_EQ(loadText(d, textFile(6, rec)) == 0, c.ok);
    }
}

std::string binaryMesh(uint32_t flags, int32_t type, int32_t cols = 1, int32_t rows = 1)
{
    std::string s = "Bgeo";
    s += 'V';
    auto i32 = [&](uint32_t v) {
        for (int k = 3; k >= 0; k--)
            s += char((v >> (8 * k)) & 0xFF);
    };
    i32(5);
    for (int v : {1, 1, 0, 0, 0, 0, 0, 0})
        i32(uint32_t(v));
    for (float f : {1.0f, 2.0f, 3.0f, 1.0f}) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        i32(b);
    }
    i32(0x10);
    i32(uint32_t(cols));
    i32(uint32_t(rows));
    i32(flags);
    i32(uint32_t(type));
    for (int k = 0; k < cols * rows; k++)
        s += std::string("\0\0", 2);
    s += std::string("\x00\xff", 2);
    return s;
}

// Only bits 31 and 30 of the flags word are wrap bits. The connectivity
// type is one of the six table rows (0 to 5): a number outside them names
// no edge rule, and the edge and normal operations would read a type they
// cannot join vertices by, so the record is refused as bad input.
TEST(GEO_HullTest, BinaryFlagsWordAndRangeChecks)
{
    struct Case {
        uint32_t flags;
        int32_t type;
        int ok;
        unsigned expect;
    } cases[] = {{0x80000000u, 4, 1, 1}, {0x40000000u, 4, 1, 2}, {0x3u, 4, 1, 0},
                 {0xC0000000u, 0, 1, 3}, {0, 6, 0, 0},           {0, -1, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        TestDetail d;
        std::istringstream is(binaryMesh(c.flags, c.type));
        int r = d.load(is);
        ASSERT_EQ(r == 0, bool(c.ok));
        if (r == 0) {
            EXPECT_EQ(static_cast<GEO_Hull *>(d.primitive(0))->getFlags(), c.expect);
        }
    }
    // Counts far beyond the bytes that follow fail before any allocation.
    TestDetail d;
    std::istringstream is(binaryMesh(0, 4, 1, 1).replace(61, 4, "\x7f\xff\xff\xff"));
    EXPECT_LT(d.load(is), 0);
}

// -- Grid editing ---------------------------------------------------------------------

TEST(GEO_HullTest, SetSizeKeepsTheCommonPartAndResetsValues)
{
    TestDetail d;
    float def = 7;
    d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
    int off = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
    GEO_PrimMesh *m = makeGrid(d, 2, 2);
    *(*m)(1, 1).getData().floatAt(off) = 3;
    std::vector<int> before = gridPoints(*m);
    EXPECT_EQ(m->setSize(3, 4), 0);
    ASSERT_EQ(m->getNumRows(), 3u);
    ASSERT_EQ(m->getNumCols(), 4u);
    std::vector<int> pts = gridPoints(*m);
    EXPECT_EQ(pts, (std::vector<int>{0, 1, -1, -1, 2, 3, -1, -1, -1, -1, -1, -1}));
    for (unsigned r = 0; r < 3; r++)
        for (unsigned c = 0; c < 4; c++)
            EXPECT_FLOAT_EQ(*(*m)(r, c).getData().floatAt(off), 7.0f);
    EXPECT_EQ(m->setSize(3, 0), 0);
    EXPECT_EQ(m->getNumRows(), 3u);
    EXPECT_EQ(m->getNumCols(), 0u);
    EXPECT_EQ(m->setSize(0, 5), 0);
    EXPECT_EQ(m->getNumRows(), 0u);
    EXPECT_EQ(m->insertCol(0, 0), -1);
}

TEST(GEO_HullTest, InsertRowPastTheEndFillsTheGap)
{
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 2, 2);
    EXPECT_EQ(m->insertRow(5, 1), 5);
    ASSERT_EQ(m->getNumRows(), 6u);
    for (unsigned r = 2; r < 5; r++)
        EXPECT_EQ((*m)(r, 0).getPt(), nullptr);
    EXPECT_NE((*m)(5, 0).getPt(), nullptr);
    EXPECT_EQ(d.numPoints(), 6u);
    EXPECT_EQ(m->deleteRow(6), -1);
    EXPECT_EQ(m->deleteCol(2), -1);
    EXPECT_EQ(m->deleteCol(1), 0);
    EXPECT_EQ(m->getNumCols(), 1u);
}

// Values worked by hand from the grid rules: a column opened past the end
// fills the gap with vertices without a point and gives only the opened
// column new points and default values; a column opened inside moves the
// later ones up with their values; a transposed grid carries each vertex's
// values with its point; a single index past the grid reads vertex (0, 0).
TEST(GEO_HullTest, OpeningPastTheEndTransposingAndIndexing)
{
    TestDetail d;
    float def = 7;
    d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
    const int off = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
    auto value = [&](GEO_Hull &h, unsigned r, unsigned c) {
        return *h(r, c).getData().floatAt(off);
    };
    {
        GEO_PrimMesh *m = makeGrid(d, 2, 2);
        for (unsigned k = 0; k < 4; k++)
            *(*m)(k / 2, k % 2).getData().floatAt(off) = float(k);
        const unsigned before = d.numPoints();
        EXPECT_EQ(m->insertCol(4, 1), 4);
        ASSERT_EQ(m->getNumCols(), 5u);
        for (unsigned r = 0; r < 2; r++) {
            SCOPED_TRACE(r);
            EXPECT_EQ((*m)(r, 2).getPt(), nullptr);
            EXPECT_EQ((*m)(r, 3).getPt(), nullptr);
            EXPECT_NE((*m)(r, 4).getPt(), nullptr);
            EXPECT_FLOAT_EQ(value(*m, r, 4), 7.0f);
            EXPECT_FLOAT_EQ(value(*m, r, 1), float(2 * r + 1));
        }
        EXPECT_EQ(d.numPoints(), before + 2);
        EXPECT_EQ(m->insertCol(1, 0), 1);
        EXPECT_EQ((*m)(0, 1).getPt(), nullptr);
        EXPECT_FLOAT_EQ(value(*m, 1, 2), 3.0f);
        EXPECT_EQ(d.numPoints(), before + 2);
    }
    {
        GEO_PrimMesh *m = makeGrid(d, 2, 3, 1);
        for (unsigned k = 0; k < 6; k++)
            *(*m)(k / 3, k % 3).getData().floatAt(off) = float(10 + k);
        const std::vector<int> pts = gridPoints(*m);
        m->transpose();
        ASSERT_EQ(m->getNumRows(), 3u);
        ASSERT_EQ(m->getNumCols(), 2u);
        for (unsigned r = 0; r < 2; r++)
            for (unsigned c = 0; c < 3; c++) {
                SCOPED_TRACE(testing::Message() << r << "," << c);
                EXPECT_EQ((*m)(c, r).getPt()->getNum(), unsigned(pts[r * 3 + c]));
                EXPECT_FLOAT_EQ(value(*m, c, r), float(10 + r * 3 + c));
            }
        // Index 5 is (2, 1); index 6 lies past the last row.
        const GEO_Hull &h = *m;
        EXPECT_EQ(&h.getVertex(5u), &h(2, 1));
        EXPECT_EQ(&h.getVertex(6u), &h(0, 0));
        EXPECT_EQ(&h.getVertex(9u, 0u), &h(0, 0));
        EXPECT_EQ(m->isDegenerate(), 0);
        EXPECT_EQ(m->getUMaxIndex(), 1);
        EXPECT_EQ(m->getVMaxIndex(), 2);
    }
}

TEST(GEO_HullTest, RefineInsertsAtParameters)
{
    struct Case {
        float u;
        int wrap;
        int answer;
        unsigned cols;
        float x; // x of the new column's point
    } cases[] = {{2.0f, 0, 2, 4, 0},     {2.5f, 0, 3, 5, 2.5f},      {3.5f, 1, 4, 5, 1.5f},
                 {1.000004f, 0, 1, 4, 0}, {1.999995f, 0, 2, 4, 0},   {1.99999f, 0, 2, 5, 1.99999f},
                 {0.25f, 0, 1, 5, 0.25f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u);
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, 2, 4, c.wrap);
        EXPECT_EQ(m->refineU(c.u), c.answer);
        EXPECT_EQ(m->getNumCols(), c.cols);
        if (c.cols == 5) {
            // x is column x except for the new one; across the seam the
            // new point halves columns 3 and 0.
            EXPECT_NEAR((*m)(1, unsigned(c.answer)).getPos().x(), c.x, 1e-5);
            EXPECT_FLOAT_EQ((*m)(1, unsigned(c.answer)).getPos().y(), 1.0f);
        }
    }
    // V twin, with the weight blended like the position.
    TestDetail d;
    GEO_PrimMesh *m = makeMesh(d, 2, 1, [](int r, int) { return UT_Vector4(0, 0, 0, r ? 3 : 1); });
    EXPECT_EQ(m->refineV(0.5f), 1);
    EXPECT_FLOAT_EQ((*m)(1, 0).getPos().w(), 2.0f);
}

TEST(GEO_HullTest, ReverseAndTranspose)
{
    TestDetail d;
    GEO_PrimMesh *open = makeGrid(d, 1, 4);
    open->reverseU();
    EXPECT_EQ(gridPoints(*open), (std::vector<int>{3, 2, 1, 0}));
    GEO_PrimMesh *wrapped = makeGrid(d, 1, 4, 1);
    wrapped->reverseU();
    EXPECT_EQ(gridPoints(*wrapped), (std::vector<int>{4, 7, 6, 5}));

    GEO_PrimMesh *t = makeGrid(d, 2, 3, 1);
    t->transpose();
    ASSERT_EQ(t->getNumRows(), 3u);
    ASSERT_EQ(t->getNumCols(), 2u);
    EXPECT_EQ(t->getFlags(), 2u);
    EXPECT_EQ(gridPoints(*t), (std::vector<int>{8, 11, 9, 12, 10, 13}));

    GEO_PrimMesh *c = makeGrid(d, 2, 3);
    c->cycleU(1);
    c->cycleV(-1);
    EXPECT_EQ(gridPoints(*c), (std::vector<int>{19, 17, 18, 16, 14, 15}));
}

// Reversal moves point references only: the vertex values stay at their
// grid positions, except that a wrapped row is first rotated by one as
// whole records, so its values end one place lower.
TEST(GEO_HullTest, ReverseMovesPointsAndLeavesOrRotatesValues)
{
    const struct {
        int wrap;
        std::vector<int> points;
        std::vector<float> values;
    } cases[] = {{0, {3, 2, 1, 0}, {0, 10, 20, 30}}, {1, {0, 3, 2, 1}, {10, 20, 30, 0}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wrap);
        TestDetail d;
        float def = 0;
        d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
        int off = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
        GEO_PrimMesh *m = makeGrid(d, 1, 4, c.wrap);
        for (unsigned k = 0; k < 4; k++)
            *(*m)(0, k).getData().floatAt(off) = float(10 * k);
        m->reverseU();
        EXPECT_EQ(gridPoints(*m), c.points);
        for (unsigned k = 0; k < 4; k++)
            EXPECT_FLOAT_EQ(*(*m)(0, k).getData().floatAt(off), c.values[k]) << k;
    }
}

TEST(GEO_HullTest, UnwrapAppendsTheSeamAndUnrollOnlyClearsTheBit)
{
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 2, 3, 1, 1);
    m->unwrapU();
    EXPECT_EQ(gridPoints(*m), (std::vector<int>{0, 1, 2, 0, 3, 4, 5, 3}));
    EXPECT_EQ(m->getFlags(), 2u);
    m->unwrapV();
    EXPECT_EQ(m->getNumRows(), 3u);
    EXPECT_EQ((*m)(2, 1).getPt(), (*m)(0, 1).getPt());
    EXPECT_EQ(m->getFlags(), 0u);
    GEO_PrimMesh *h = makeGrid(d, 2, 3, 0, 1);
    EXPECT_EQ(h->GEO_Hull::unrollU(0), -1);
    EXPECT_EQ(h->GEO_Hull::unrollV(0), 0);
    EXPECT_EQ(h->getNumRows(), 2u);
    EXPECT_EQ(h->getFlags(), 0u);
}

TEST(GEO_HullTest, DeletePointGroupRemovesWholeLinesOnly)
{
    struct Case {
        std::vector<int> pts;
        int answer;
        unsigned rows, cols;
    } cases[] = {{{3, 4, 5}, 0, 2, 3},
                 {{1, 4, 7}, 0, 3, 2},
                 {{4}, -1, 3, 3},
                 {{0, 1, 2, 3, 4, 5, 6, 7, 8}, -2, 3, 3}};
    for (const Case &c : cases) {
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, 3, 3);
        GB_PointGroup *g = d.pointGroups().newGroup("g");
        for (int i : c.pts)
            g->add(d.point(unsigned(i)));
        EXPECT_EQ(m->deletePointGroupRefs(*g), c.answer);
        EXPECT_EQ(m->getNumRows(), c.rows);
        EXPECT_EQ(m->getNumCols(), c.cols);
    }
}

TEST(GEO_HullTest, SelectedLinesGoWithTheirFlags)
{
    // A 3 x 4 grid: row 1 and column 2 selected, and vertex (0, 0) alone.
    // Each case removes what its range and wrap bits allow; the flags
    // follow the grid, and the group keeps only the points that went.
    struct Case {
        const char *name;
        int r0, r1, c0, c1;
        unsigned how;
        int changed;
        unsigned rows, cols;
    } cases[] = {
        {"the whole grid", 0, 2, 0, 3, 0, 1, 2, 3},
        {"rows 0 to 0 only", 0, 0, 0, 3, 0, 1, 3, 3},
        {"U marked closed on an open grid", 0, 2, 0, 3, GEO_HULL_LINES_WRAPU, 1, 2, 4},
        {"selection bits carried", 0, 2, 0, 3, 0x600u, 1, 2, 3},
        {"a range outside the grid", 5, 9, 7, 9, 0, 0, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, 3, 4);
        GB_PointGroup *g = d.pointGroups().newGroup("g");
        for (unsigned r = 0; r < 3; r++)
            for (unsigned k = 0; k < 4; k++)
                if (r == 1 || k == 2 || (r == 0 && k == 0))
                    g->add((*m)(r, k).getPt());
        GEO_Point *corner = (*m)(0, 0).getPt();
        std::vector<unsigned char> flags;
        ASSERT_EQ(m->selectVertices(*g, flags), 7);
        EXPECT_EQ(m->deleteSelectedLines(flags, c.r0, c.r1, c.c0, c.c1, c.how), c.changed);
        EXPECT_EQ(m->getNumRows(), c.rows);
        EXPECT_EQ(m->getNumCols(), c.cols);
        ASSERT_EQ(flags.size(), size_t(c.rows * c.cols));
        // The flags still name exactly the selected vertices left.
        for (unsigned r = 0; r < c.rows; r++)
            for (unsigned k = 0; k < c.cols; k++)
                EXPECT_EQ(flags[r * c.cols + k] != 0, g->contains((*m)(r, k).getPt()));
        ASSERT_EQ(m->updateGroupFromSelection(flags, *g), 1);
        EXPECT_FALSE(g->contains(corner));
        EXPECT_EQ(unsigned(g->entries()), 12 - c.rows * c.cols);
    }
    // Every row selected, or flags of another grid, remove nothing.
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 2, 2);
    std::vector<unsigned char> all(4, GEO_HULL_VERTEX_SELECTED), wrong(3, GEO_HULL_VERTEX_SELECTED);
    EXPECT_EQ(m->deleteSelectedLines(all, 0, 1, 0, 1, 0), 0);
    EXPECT_EQ(m->deleteSelectedLines(wrong, 0, 1, 0, 1, 0), 0);
    EXPECT_EQ(m->updateGroupFromSelection(wrong, *d.pointGroups().newGroup("g")), 0);
    EXPECT_EQ(m->getNumRows() * m->getNumCols(), 4u);
}

TEST(GEO_HullTest, CopyKeepsOrSplitsSharedPoints)
{
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 2, 2, 1, 0, 3);
    (*m)(1, 1).setPt(d.point(0));
    auto *a = static_cast<GEO_Hull *>(m->copy(1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(d.numPoints(), 7u);
    EXPECT_EQ((*a)(0, 0).getPt(), (*a)(1, 1).getPt());
    EXPECT_EQ(a->getFlags(), 1u);
    EXPECT_EQ(a->getConnectivity(), 3);
    auto *b = static_cast<GEO_Hull *>(m->copy(0));
    EXPECT_EQ(d.numPoints(), 11u);
    EXPECT_NE((*b)(0, 0).getPt(), (*b)(1, 1).getPt());
    EXPECT_EQ((*b)(1, 1).getPos(), (*b)(0, 0).getPos());
}

TEST(GEO_HullTest, SubdivideColumnsBlendsSignedWeights)
{
    TestDetail d;
    GEO_PrimMesh *m = makeMesh(d, 1, 3, [](int, int c) {
        return UT_Vector4(float(c), 0, 0, c == 1 ? 3.0f : 1.0f);
    });
    GB_PointGroup *g = d.pointGroups().newGroup("new");
    EXPECT_EQ(m->subdivideColumns(1, g, nullptr), 5);
    ASSERT_EQ(m->getNumCols(), 5u);
    EXPECT_FLOAT_EQ((*m)(0, 1).getPos().x(), 0.5f);
    EXPECT_FLOAT_EQ((*m)(0, 1).getPos().w(), 2.0f);
    // Falling weight: 3 to 1 gives 2 halfway. The weight is blended with
    // the signed difference, as the position is: the absolute difference
    // would give 3 + 0.5 x 2 = 4, a weight above both ends of the span,
    // which bends the surface away from its control points.
    EXPECT_FLOAT_EQ((*m)(0, 3).getPos().w(), 2.0f);
    EXPECT_EQ(g->entries(), 2);
}


// Values worked by hand from the grid rules: a wrapped row subdivided with
// a group gains a column across the seam; the closing interpolation steps
// from the last column towards column 0; the two-list refinement blends the
// listed vertex floats of the columns either side.
TEST(GEO_HullTest, WrappedSubdivisionClosingAndListedRefinement)
{
    {
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, 1, 3, 1);
        GB_PointGroup *g = d.pointGroups().newGroup("new");
        EXPECT_EQ(m->subdivideColumns(1, g, nullptr), 7);
        ASSERT_EQ(m->getNumCols(), 6u);
        const float xs[] = {0, 0.5f, 1, 1.5f, 2, 1};
        for (unsigned c = 0; c < 6; c++)
            EXPECT_FLOAT_EQ((*m)(0, c).getPos().x(), xs[c]) << c;
        EXPECT_EQ(g->entries(), 3);
    }
    {
        // The new vertex's value is the blend of its neighbours' alone,
        // not the blend added to the default: added to the default 7 it
        // would read 8, outside the values 0 and 2 it lies between.
        TestDetail d;
        float def = 7;
        d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
        int off = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
        GEO_PrimMesh *m = makeGrid(d, 1, 2);
        *(*m)(0, 0).getData().floatAt(off) = 0;
        *(*m)(0, 1).getData().floatAt(off) = 2;
        GB_PointGroup *g = d.pointGroups().newGroup("new");
        EXPECT_EQ(m->subdivideColumns(1, g, nullptr), 3);
        ASSERT_EQ(m->getNumCols(), 3u);
        EXPECT_FLOAT_EQ(*(*m)(0, 1).getData().floatAt(off), 1.0f);
    }
    {
        TestDetail d;
        GEO_PrimMesh *m = makeMesh(d, 1, 3, [](int, int c) {
            return UT_Vector4(c == 2 ? 6.0f : 0.0f, 0, 0, c == 2 ? 4.0f : 1.0f);
        });
        m->appendInterpolatedColumns(2);
        ASSERT_EQ(m->getNumCols(), 5u);
        EXPECT_FLOAT_EQ((*m)(0, 3).getPos().x(), 4.0f);
        EXPECT_FLOAT_EQ((*m)(0, 4).getPos().x(), 2.0f);
        EXPECT_FLOAT_EQ((*m)(0, 3).getPos().w(), 3.0f);
        EXPECT_FLOAT_EQ((*m)(0, 4).getPos().w(), 2.0f);
        m->appendInterpolatedColumns(0);
        EXPECT_EQ(m->getNumCols(), 5u);
        // The row twin, from the last row (y 2) back to row 0 (y 0).
        GEO_PrimMesh *rows = makeGrid(d, 3, 2);
        rows->appendInterpolatedRows(1);
        ASSERT_EQ(rows->getNumRows(), 4u);
        EXPECT_FLOAT_EQ((*rows)(3, 1).getPos().y(), 1.0f);
        EXPECT_FLOAT_EQ((*rows)(3, 1).getPos().x(), 1.0f);
        EXPECT_NE((*rows)(3, 0).getPt(), (*rows)(1, 0).getPt());
    }
    {
        TestDetail d;
        float def = 7;
        d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
        int off = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
        GEO_PrimMesh *m = makeGrid(d, 1, 3);
        *(*m)(0, 1).getData().floatAt(off) = 2;
        *(*m)(0, 2).getData().floatAt(off) = 10;
        GB_AttribOffsetList vl(GB_DICT_VERTEX, 0);
        d.vertexAttribs().getFloatOffsets(vl);
        EXPECT_EQ(m->refineU(1.25f, nullptr, &vl), 2);
        EXPECT_FLOAT_EQ(*(*m)(0, 2).getData().floatAt(off), 4.0f);
        EXPECT_FLOAT_EQ((*m)(0, 2).getPos().x(), 1.25f);
        EXPECT_FLOAT_EQ(*(*m)(0, 3).getData().floatAt(off), 10.0f);
    }
    {
        // Given vertex values alone, the new point's float values are
        // blended too, as every shape-keeping edit of the geometry layer
        // does: left at the default 7, a point between the values 2 and 10
        // would carry a value neither neighbour has. Given neither list,
        // the new point keeps the default.
        for (const bool withList : {true, false}) {
            SCOPED_TRACE(withList);
            TestDetail d;
            float def = 7;
            d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
            d.addAttribute("pq", 4, GB_ATTRIB_FLOAT, &def, GEO_POINT_DICT);
            int poff = d.pointAttribs().getOffset("pq", 4, GB_ATTRIB_FLOAT);
            GEO_PrimMesh *m = makeGrid(d, 1, 3);
            *(*m)(0, 1).getPt()->getData().floatAt(poff) = 2;
            *(*m)(0, 2).getPt()->getData().floatAt(poff) = 10;
            GB_AttribOffsetList vl(GB_DICT_VERTEX, 0);
            d.vertexAttribs().getFloatOffsets(vl);
            EXPECT_EQ(withList ? m->refineU(1.25f, nullptr, &vl) : m->refineU(1.25f), 2);
            EXPECT_FLOAT_EQ(*(*m)(0, 2).getPt()->getData().floatAt(poff),
                            withList ? 4.0f : 7.0f);
        }
    }
}
// -- Evaluation -----------------------------------------------------------------------

TEST(GEO_HullTest, BilinearPositionsAndSplitting)
{
    struct Case {
        float u;
        int wrap;
        float x;
    } cases[] = {{1.5f, 0, 1.5f}, {2.0f, 0, 2.0f}, {2.7f, 0, 2.0f}, {2.5f, 1, 1.0f},
                 {-0.5f, 1, 1.0f}, {-3.0f, 0, 0.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u);
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, 2, 3, c.wrap);
        UT_Vector4 p;
        EXPECT_EQ(m->evaluate(c.u, 0.5f, p, 0, 0), 0);
        EXPECT_FLOAT_EQ(p.x(), c.x);
        EXPECT_FLOAT_EQ(p.y(), 0.5f);
    }
    int i0, i1;
    float f = GEO_Hull::splitParameter(-0.5f, 0, 3, 1, i0, i1);
    EXPECT_EQ(i0, 3);
    EXPECT_EQ(i1, 0);
    EXPECT_FLOAT_EQ(f, 0.5f);
    TestDetail d;
    GEO_PrimMesh *m = makeMesh(d, 1, 2, [](int, int c) { return UT_Vector4(0, 0, 0, c ? 3 : 1); });
    UT_Vector4 p;
    m->evaluate(0.5f, 0, p, 0, 0);
    EXPECT_FLOAT_EQ(p.w(), 2.0f);
}

TEST(GEO_HullTest, TangentsSkipCoincidentColumns)
{
    TestDetail d;
    float xs[] = {0, 1, 1, 1, 2};
    float ys[] = {0, 0, 0, 2, 0};
    GEO_PrimMesh *m =
        makeMesh(d, 2, 4, [&](int r, int c) { return UT_Vector4(xs[c], ys[c], float(r), 1); });
    UT_Vector4 t;
    m->evaluate(1.5f, 0, t, 1, 0);
    EXPECT_NEAR(t.x(), 0, 1e-6);
    EXPECT_NEAR(t.y(), 1, 1e-6);
    EXPECT_EQ(t.w(), 0);
    m->evaluate(0.5f, 0.5f, t, 0, 1);
    EXPECT_NEAR(t.z(), 1, 1e-6);
    // All points equal: the zero vector.
    GEO_PrimMesh *z = makeMesh(d, 2, 2, [](int, int) { return UT_Vector4(1, 1, 1, 1); });
    z->evaluate(0.5f, 0.5f, t, 1, 0);
    EXPECT_EQ(t, UT_Vector4(0, 0, 0, 0));
}

// On a grid line only the differentiated direction steps off it: the U
// tangent taken on row 1 is row 1's direction. Stepping the rows back as
// well would blend row 0 with weight 1 and give row 0's direction instead.
TEST(GEO_HullTest, TangentOnAGridLineKeepsItsOwnLine)
{
    TestDetail d;
    // Row r runs along (1, r, 0); rows are stacked along z.
    GEO_PrimMesh *m = makeMesh(d, 3, 3, [](int r, int c) {
        return UT_Vector4(float(c), float(c * r), float(r), 1);
    });
    struct Case {
        float u, v;
        float x, y;
    } cases[] = {{0.5f, 1.0f, 0.70710677f, 0.70710677f},
                 {1.0f, 1.0f, 0.70710677f, 0.70710677f},
                 {0.5f, 2.0f, 0.4472136f, 0.8944272f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << " " << c.v);
        UT_Vector4 t;
        m->evaluate(c.u, c.v, t, 1, 0);
        EXPECT_NEAR(t.x(), c.x, 1e-6);
        EXPECT_NEAR(t.y(), c.y, 1e-6);
        EXPECT_NEAR(t.z(), 0, 1e-6);
    }
}

// Grids of random points (some with coincident columns or rows, some with
// every point equal), open and wrapped, evaluated at grid lines, inside
// spans and past the ends, against a transcription of the splitting, the
// position, the tangents with their searches, the whole-hull normal and
// the normal of the unit cell normals (tests/geo/hull_eval_ref.py; it
// keeps the tangent's one departure, for the reason given there and in
// TangentOnAGridLineKeepsItsOwnLine).
TEST(GEO_HullTest, EvaluationMatchesTheReference)
{
    unsigned seed = 777;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::ostringstream in;
    std::vector<std::vector<float>> got;
    for (int k = 0; k < 120; k++) {
        const int rows = 2 + int(next(3)), cols = 2 + int(next(3));
        const int wu = int(next(2)), wv = int(next(2));
        std::vector<UT_Vector4> pts(size_t(rows * cols));
        for (UT_Vector4 &p : pts)
            p = UT_Vector4(float(int(next(17)) - 8) / 4, float(int(next(17)) - 8) / 4,
                           float(int(next(17)) - 8) / 4, next(3) ? 1.0f : float(1 + next(4)) / 2);
        const int same = int(next(5));
        if (same == 1 && cols > 2) { // two coincident columns
            const int c = int(next(unsigned(cols - 1)));
            for (int r = 0; r < rows; r++)
                pts[size_t(r * cols + c + 1)] = pts[size_t(r * cols + c)];
        } else if (same == 2 && rows > 2) { // two coincident rows
            const int r = int(next(unsigned(rows - 1)));
            for (int c = 0; c < cols; c++)
                pts[size_t((r + 1) * cols + c)] = pts[size_t(r * cols + c)];
        } else if (same == 3 && !next(3)) { // every point equal
            for (UT_Vector4 &p : pts)
                p = pts[0];
        }
        const int lu = cols - 1 + wu, lv = rows - 1 + wv;
        std::vector<std::pair<float, float>> q;
        for (int n = 0; n < 6; n++) {
            auto param = [&](int l) {
                switch (next(4)) {
                case 0: return float(next(unsigned(l + 1)));          // a grid line
                case 1: return float(next(unsigned(8 * l + 1))) / 8;  // inside
                case 2: return -0.5f - float(next(2));                // before the start
                default: return float(l) + 0.25f + float(next(2));    // past the end
                }
            };
            q.emplace_back(param(lu), param(lv));
        }

        in << rows << " " << cols << " " << wu << " " << wv;
        for (const UT_Vector4 &p : pts)
            in << " " << p.x() << " " << p.y() << " " << p.z() << " " << p.w();
        in << " " << q.size();
        for (const auto &uv : q)
            in << " " << uv.first << " " << uv.second;
        in << "\n";

        TestDetail d;
        GEO_PrimMesh *m = makeMesh(d, rows, cols, [&](int r, int c) { return pts[size_t(r * cols + c)]; },
                                   wu, wv);
        std::vector<float> v;
        const UT_Vector3 whole = m->computeNormal();
        v.insert(v.end(), {whole.x(), whole.y(), whole.z()});
        for (const auto &uv : q) {
            UT_Vector4 p, tu, tv;
            EXPECT_EQ(m->evaluate(uv.first, uv.second, p, 0, 0), 0);
            EXPECT_EQ(m->evaluate(uv.first, uv.second, tu, 1, 0), 0);
            EXPECT_EQ(m->evaluate(uv.first, uv.second, tv, 0, 1), 0);
            UT_Vector3 n;
            EXPECT_EQ(m->evaluateNormal(n, uv.first / float(lu), uv.second / float(lv)), 0);
            v.insert(v.end(), {p.x(), p.y(), p.z(), p.w(), tu.x(), tu.y(), tu.z(), tv.x(),
                               tv.y(), tv.z(), n.x(), n.y(), n.z()});
            EXPECT_EQ(tu.w(), 0);
            EXPECT_EQ(tv.w(), 0);
        }
        got.push_back(v);
    }

    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
    std::string text;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                     "/tests/geo/hull_eval_ref.py' '" + scratch.file("in.txt") +
                                     "'",
                                 &text),
              0);
    std::istringstream ref(text);
    std::istringstream cases(in.str());
    for (const std::vector<float> &mine : got) {
        std::string want, given;
        std::getline(ref, want);
        std::getline(cases, given);
        SCOPED_TRACE(given);
        std::istringstream words(want);
        std::vector<double> expected;
        for (std::string w; words >> w;)
            if (std::isdigit((unsigned char)w.back()))
                expected.push_back(std::stod(w));
        ASSERT_EQ(expected.size(), mine.size());
        for (size_t i = 0; i < mine.size(); i++)
            EXPECT_NEAR(mine[i], expected[i], 2e-5 * std::max(1.0, std::fabs(expected[i])))
                << "value " << i;
    }
}

TEST(GEO_HullTest, AttributesBlendLikePositions)
{
    TestDetail d;
    float def = 0;
    d.addAttribute("vq", 4, GB_ATTRIB_FLOAT, &def, GEO_VERTEX_DICT);
    int off = d.vertexAttribs().getOffset("vq", 4, GB_ATTRIB_FLOAT);
    GEO_PrimMesh *m = makeGrid(d, 2, 2);
    float vals[] = {0, 1, 2, 5};
    for (unsigned k = 0; k < 4; k++)
        *(*m)(k / 2, k % 2).getData().floatAt(off) = vals[k];
    GB_AttribOffsetList list(GB_DICT_VERTEX, 0);
    d.vertexAttribs().getFloatOffsets(list);
    GB_AttributeData out;
    out.reallocate(4);
    UT_Vector4 p;
    m->evaluateWithAttributes(0.5f, 0.5f, p, out, list, 0, 0);
    EXPECT_FLOAT_EQ(*out.floatAt(off), 2.0f);
    // Unit-domain form of the mesh.
    m->evaluateWithAttributes(p, out, list, 1.0f, 0.5f, 0, 0);
    EXPECT_FLOAT_EQ(*out.floatAt(off), 3.0f);
}

// A point-kind list blends the values of the vertices' points; a float not
// in the list keeps the value of the corner (r0, c0). Corners a = 0, b = 1
// (column 1), c = 2 (row 1), e = 5 at u = 0.25, v = 0.5:
// 0.75 (0.5 0 + 0.5 2) + 0.25 (0.5 1 + 0.5 5) = 1.5.
TEST(GEO_HullTest, PointListBlendsPointValues)
{
    TestDetail d;
    const float zero[2] = {0, 0};
    d.addAttribute("pq", 8, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    const int off = d.pointAttribs().getOffset("pq", 8, GB_ATTRIB_FLOAT);
    ASSERT_GE(off, 0);
    GEO_PrimMesh *m = makeGrid(d, 2, 2);
    const float vals[] = {0, 1, 2, 5};
    for (unsigned k = 0; k < 4; k++) {
        float *f = (*m)(k / 2, k % 2).getPt()->getData().floatAt(off);
        f[0] = vals[k];
        f[1] = 10 + vals[k];
    }
    GB_AttribOffsetList list(GB_DICT_POINT, 0);
    list.append(off);
    GB_AttributeData out;
    out.reallocate(d.pointAttribs().getDataSize());
    UT_Vector4 p;
    EXPECT_EQ(m->evaluateWithAttributes(0.25f, 0.5f, p, out, list, 0, 0), 0);
    EXPECT_FLOAT_EQ(out.floatAt(off)[0], 1.5f);
    EXPECT_FLOAT_EQ(out.floatAt(off)[1], 10.0f);
    EXPECT_FLOAT_EQ(p.x(), 0.25f);
    EXPECT_FLOAT_EQ(p.y(), 0.5f);
    // A rate of change leaves the values as they were.
    out.floatAt(off)[0] = -7;
    EXPECT_EQ(m->evaluateWithAttributes(0.25f, 0.5f, p, out, list, 1, 0), 0);
    EXPECT_FLOAT_EQ(out.floatAt(off)[0], -7.0f);
    EXPECT_FLOAT_EQ(p.x(), 1.0f);
}

TEST(GEO_HullTest, WholeHullNormal)
{
    TestDetail d;
    EXPECT_EQ(makeGrid(d, 3, 3)->computeNormal(), UT_Vector3(0, 0, -1));
    GEO_PrimMesh *z = makeMesh(d, 2, 2, [](int, int) { return UT_Vector4(1, 1, 1, 1); });
    EXPECT_EQ(z->computeNormal(), UT_Vector3(0, 0, 0));
}

TEST(GEO_HullTest, NormalsWithoutPointNormalsLeaveVertexNormalsAlone)
{
    TestDetail d;
    int vn = d.addNormalAttribute(GEO_VERTEX_DICT);
    GEO_PrimMesh *m = makeGrid(d, 3, 3);
    for (unsigned k = 0; k < 9; k++) {
        float *n = (*m)(k / 3, k % 3).getData().floatAt(vn);
        n[0] = 0.25f;
        n[1] = float(k);
        n[2] = 1;
    }
    int pointSize = d.pointAttribs().getDataSize();
    UT_Vector3 n;
    EXPECT_EQ(m->evaluateNormal(n, 0.5f, 0.5f), 0);
    EXPECT_NEAR(n.z(), -4.0f, 1e-5); // four unit cell normals meet at the centre
    EXPECT_EQ(d.findNormalAttribute(GEO_POINT_DICT), -1);
    EXPECT_EQ(d.pointAttribs().getDataSize(), pointSize);
    EXPECT_GE(d.findNormalAttribute(GEO_VERTEX_DICT), 0);
    for (unsigned k = 0; k < 9; k++)
        EXPECT_FLOAT_EQ((*m)(k / 3, k % 3).getData().floatAt(vn)[1], float(k));
    // With point normals they are interpolated as they are.
    int pn = d.addNormalAttribute(GEO_POINT_DICT);
    for (unsigned i = 0; i < d.numPoints(); i++) {
        float *f = d.point(i)->getData().floatAt(pn);
        f[0] = float(i);
        f[1] = f[2] = 0;
    }
    EXPECT_EQ(m->evaluateNormal(n, 0.25f, 0), 0);
    EXPECT_FLOAT_EQ(n.x(), 0.5f);
}

// The barycentre counts every vertex, a point shared by two vertices twice
// (the mean of the four vertices, not of the three points); the box starts
// at vertex (0, 0) and takes every vertex; a hull with no rows answers the
// point (0, 0, 0). Below 2 x 2 there is no normal to displace along: the
// answer is 0 and nothing moves.
TEST(GEO_HullTest, CentreBoxAndSmallHulls)
{
    TestDetail d;
    GEO_PrimMesh *m = makeMesh(d, 2, 2, [](int r, int c) {
        return UT_Vector4(c ? 4.0f : 0.0f, r ? 2.0f : 0.0f, 0, 1);
    });
    (*m)(1, 1).setPt((*m)(0, 0).getPt());
    EXPECT_EQ(m->baryCenter(), UT_Vector3(1.0f, 0.5f, 0));
    UT_BoundingBox box(9, 9, 9, 9, 9, 9);
    m->getBBox(&box);
    EXPECT_EQ(box.xmin, 0);
    EXPECT_EQ(box.ymin, 0);
    EXPECT_EQ(box.xmax, 4);
    EXPECT_EQ(box.ymax, 2);
    EXPECT_EQ(box.zmax, 0);

    auto *empty = static_cast<GEO_PrimMesh *>(d.appendPrimitive(GEOPRIMMESH));
    UT_BoundingBox none(1, 2, 3, 4, 5, 6);
    empty->getBBox(&none);
    EXPECT_EQ(none.xmin, 0);
    EXPECT_EQ(none.xmax, 0);
    EXPECT_EQ(none.zmax, 0);

    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        GEO_PrimMesh *row = makeGrid(d, 1, 3);
        const std::vector<int> before = gridPoints(*row);
        EXPECT_EQ(row->displaceAlongNormal(1.0f, 0, 2.0f, nullptr, 0.5f, 0.5f, 0.5f, 0.5f, mode),
                  0);
        for (unsigned c = 0; c < 3; c++) {
            EXPECT_EQ((*row)(0, c).getPos(), UT_Vector4(float(c), 0, 0, 1));
        }
        EXPECT_EQ(gridPoints(*row), before);
    }
}

TEST(GEO_HullTest, DomainsAndDistances)
{
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 3, 4, 1);
    float mn, mx;
    EXPECT_EQ(m->getUDomain(mn, mx), 4);
    EXPECT_EQ(m->getVDomain(mn, mx), 2);
    EXPECT_FLOAT_EQ(m->parametricDistance(0.5f, 0, 3.5f, 0), 1.0f);
    float u, v;
    m->unitToRealDomain(0.5f, 2.0f, u, v);
    EXPECT_FLOAT_EQ(u, 2.0f);
    EXPECT_FLOAT_EQ(v, 2.0f);
    m->realToUnitDomain(1.0f, 1.0f, u, v);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

// -- Edges ----------------------------------------------------------------------------

TEST(GEO_HullTest, FindEdgeFollowsTheConnectivity)
{
    struct Case {
        int type, wrapU;
        int a, b; // point numbers on a 3 x 3 grid (r * 3 + c)
        int found;
    } cases[] = {
        {GEO_HULL_ROWS, 0, 0, 1, 1},   {GEO_HULL_ROWS, 0, 0, 3, 0},  {GEO_HULL_COLS, 0, 0, 1, 0},
        {GEO_HULL_COLS, 0, 0, 3, 1},   {GEO_HULL_QUAD, 0, 4, 7, 1},  {GEO_HULL_QUAD, 0, 0, 4, 0},
        {GEO_HULL_TRI, 0, 0, 4, 1},    {GEO_HULL_TRI, 0, 3, 1, 0},   {GEO_HULL_ALTTRI, 0, 4, 2, 1},
        {GEO_HULL_ALTTRI, 0, 1, 5, 0}, {GEO_HULL_QUAD, 1, 2, 0, 1},  {GEO_HULL_QUAD, 0, 2, 0, 0},
        {7, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.a << "-" << c.b);
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, 3, 3, c.wrapU, 0, c.type);
        int r0, c0, r1, c1;
        EXPECT_EQ(m->findEdge(d.point(unsigned(c.a)), d.point(unsigned(c.b)), r0, c0, r1, c1),
                  c.found);
        EXPECT_EQ(m->hasEdgeBetween(d.point(unsigned(c.a)), d.point(unsigned(c.b))), c.found);
    }
}

int countEdge(GEO_Point *, GEO_Point *, void *data)
{
    ++*static_cast<int *>(data);
    return 1;
}

TEST(GEO_HullTest, ForEachEdgeVisitsRowsAndColumns)
{
    TestDetail d;
    int n = 0;
    makeGrid(d, 2, 3)->forEachEdge(countEdge, &n);
    EXPECT_EQ(n, 7);
    n = 0;
    makeGrid(d, 2, 3, 1, 0, GEO_HULL_TRI)->forEachEdge(countEdge, &n);
    EXPECT_EQ(n, 9);
}

TEST(GEO_HullTest, EdgeTableNumbersListedEdges)
{
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 3, 3);
    GEO_Point *stray = d.addPoint(9, 9, 9);
    UT_LinkList edges;
    edges.append(new GEO_Edge(d.point(0), d.point(1)));
    edges.append(new GEO_Edge(d.point(0), stray));
    edges.append(new GEO_Edge(d.point(4), d.point(1)));
    GEO_HullEdgeTable t;
    EXPECT_EQ(m->buildEdgeTable(edges, t), 2);
    EXPECT_EQ(t(0, 0).rowEdge, 1);
    EXPECT_EQ(t(0, 1).colEdge, 3);
    EXPECT_EQ(t(0, 0).diagEdge, -1);
    EXPECT_EQ(t.colCount, 3);
    UT_BitArray bits(3);
    bits.setAll(1);
    EXPECT_EQ(m->allEdgesUsed(bits, t), 0);
    EXPECT_EQ(bits.getBit(0), 0);
    EXPECT_EQ(bits.getBit(1), 1);
    EXPECT_EQ(bits.getBit(2), 0);
}

struct Piece {
    int r0, c0, r1, c1;
    unsigned sides;
    bool operator==(const Piece &o) const
    {
        return r0 == o.r0 && c0 == o.c0 && r1 == o.r1 && c1 == o.c1 && sides == o.sides;
    }
};

std::ostream &operator<<(std::ostream &os, const Piece &p)
{
    return os << "(" << p.r0 << "," << p.c0 << ")-(" << p.r1 << "," << p.c1 << ") " << p.sides;
}

// A mesh whose piece extraction records its calls.
class CutMesh : public GEO_PrimMesh {
public:
    using GEO_PrimMesh::GEO_PrimMesh;
    void extractPiece(int r0, int c0, int r1, int c1, unsigned sides) override
    {
        pieces.push_back({r0, c0, r1, c1, sides & 0x13F});
    }
    std::vector<Piece> pieces;
};

// A quad grid of rows x cols new points, point r * cols + c at (c, r, 0).
void fillGrid(TestDetail &d, GEO_Hull &m, int rows, int cols)
{
    m.setSize(rows, cols);
    for (int i = 0; i < rows * cols; i++) {
        GEO_Point *p = d.addPoint(float(i % cols), float(i / cols), 0);
        m(unsigned(i / cols), unsigned(i % cols)).setPt(p);
    }
    m.setConnectivity(GEO_HULL_QUAD);
}

TEST(GEO_HullTest, CutAlongEdgesHandsOverThePieces)
{
    TestDetail d;
    CutMesh m(&d);
    fillGrid(d, m, 3, 3);
    // Cut along the whole middle row, then along the middle column.
    UT_LinkList edges;
    edges.append(new GEO_Edge(d.point(3), d.point(4)));
    edges.append(new GEO_Edge(d.point(4), d.point(5)));
    GEO_HullEdgeTable t;
    ASSERT_EQ(m.buildEdgeTable(edges, t), 2);
    EXPECT_EQ(m.cutAlongEdges(t, 0, 0, 2, 2, GEO_CUT_SPLIT), 1);
    EXPECT_EQ(m.pieces, (std::vector<Piece>{{0, 0, 1, 2, GEO_CUT_SPLIT | GEO_CUT_LASTROW},
                                            {1, 0, 2, 2, GEO_CUT_SPLIT | GEO_CUT_FIRSTROW}}));
    UT_BitArray bits(2);
    bits.setAll(1);
    EXPECT_EQ(m.allEdgesUsed(bits, t), 1);

    m.pieces.clear();
    UT_LinkList cols;
    cols.append(new GEO_Edge(d.point(1), d.point(4)));
    cols.append(new GEO_Edge(d.point(4), d.point(7)));
    ASSERT_EQ(m.buildEdgeTable(cols, t), 2);
    EXPECT_EQ(m.cutAlongEdges(t, 0, 0, 2, 2, GEO_CUT_SPLIT), 1);
    EXPECT_EQ(m.pieces, (std::vector<Piece>{{0, 0, 2, 1, GEO_CUT_SPLIT | GEO_CUT_LASTCOL},
                                            {0, 1, 2, 2, GEO_CUT_SPLIT | GEO_CUT_FIRSTCOL}}));
    // Nothing listed: no split.
    UT_LinkList none;
    m.buildEdgeTable(none, t);
    m.pieces.clear();
    EXPECT_EQ(m.cutAlongEdges(t, 0, 0, 2, 2, GEO_CUT_SPLIT), 0);
    EXPECT_TRUE(m.pieces.empty());
    EXPECT_EQ(m.cutAlongEdges(t, 0, 0, 5, 2, GEO_CUT_SPLIT), 0);
}

// Values worked by hand from the cut's steps. A U-wrapped 3 x 4 grid cut
// along column 2's two column edges: no row is cut; column 2 is a whole
// line, so every row (hull and table) turns by -2, bringing the cut to the
// seam; the turned range (open in U now, its last column on the cut line)
// splits no further and goes whole to the piece, and the turn is undone.
TEST(GEO_HullTest, WrappedCutTurnsTheSeamToTheCut)
{
    TestDetail d;
    struct SeamMesh : CutMesh {
        using CutMesh::CutMesh;
        void extractPiece(int r0, int c0, int r1, int c1, unsigned sides) override
        {
            CutMesh::extractPiece(r0, c0, r1, c1, sides);
            firstPoint = int((*this)(0, 0).getPt()->getNum());
        }
        int firstPoint = -1;
    } m(&d);
    fillGrid(d, m, 3, 4);
    m.wrapU();
    UT_LinkList edges;
    edges.append(new GEO_Edge(d.point(2), d.point(6)));
    edges.append(new GEO_Edge(d.point(6), d.point(10)));
    GEO_HullEdgeTable t;
    ASSERT_EQ(m.buildEdgeTable(edges, t), 2);
    EXPECT_EQ(m.cutAlongEdges(t, 0, 0, 2, 3, GEO_CUT_WRAPU | GEO_CUT_SPLIT), 1);
    EXPECT_EQ(m.pieces, (std::vector<Piece>{{0, 0, 2, 3, GEO_CUT_SPLIT | GEO_CUT_LASTCOL}}));
    EXPECT_EQ(m.firstPoint, 2); // column 2 was at the seam for the piece
    EXPECT_EQ(int(m(0, 0).getPt()->getNum()), 0); // and is back in place
    EXPECT_EQ(t(0, 2).used, 2u);
    EXPECT_EQ(t(1, 2).used, 2u);
    UT_BitArray bits(2);
    bits.setAll(1);
    EXPECT_EQ(m.allEdgesUsed(bits, t), 1);
}

// Grids of every connectivity type and wrap, cut along edges picked by a
// fixed generator (whole lines, whole bands and stray edges), against a
// transcription of the edge search, the edge table, the cut and the
// used-edge check (tests/geo/hull_cut_ref.py): the edges found, the answer,
// every piece in order (range, sides and the point at vertex (0, 0) then,
// which shows the turns of a wrapped grid), the used masks, the grid after
// the cut and the edge bits.
TEST(GEO_HullTest, CutMatchesTheReference)
{
    struct RecordingMesh : CutMesh {
        using CutMesh::CutMesh;
        void extractPiece(int r0, int c0, int r1, int c1, unsigned sides) override
        {
            CutMesh::extractPiece(r0, c0, r1, c1, sides);
            firsts.push_back(int((*this)(0, 0).getPt()->getNum()));
        }
        std::vector<int> firsts;
    };
    unsigned seed = 12345;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::ostringstream in;
    std::vector<std::string> got;
    for (int k = 0; k < 400; k++) {
        const int rows = 2 + int(next(4)), cols = 2 + int(next(4));
        const int wu = int(next(2)), wv = int(next(2));
        const int type = next(3) ? int(next(6)) : GEO_HULL_QUAD;
        auto pt = [&](int r, int c) { return (r % rows) * cols + (c % cols); };
        std::vector<std::pair<int, int>> edges;
        auto add = [&](int a, int b) {
            // Either direction: the search matches both.
            if (edges.size() < 40) {
                if (next(2))
                    std::swap(a, b);
                edges.emplace_back(a, b);
            }
        };
        // Whole lines of row or column edges, whole bands between two rows
        // or columns, then a few stray edges (some of them not on the grid).
        for (int n = int(next(3)); n > 0; n--) {
            const int what = int(next(4));
            if (what == 0) {
                const int r = int(next(unsigned(rows)));
                for (int c = 0; c < cols - 1 + wu; c++)
                    add(pt(r, c), pt(r, c + 1));
            } else if (what == 1) {
                const int c = int(next(unsigned(cols)));
                for (int r = 0; r < rows - 1 + wv; r++)
                    add(pt(r, c), pt(r + 1, c));
            } else if (what == 2) {
                const int r = int(next(unsigned(rows)));
                for (int c = 0; c < cols + wu; c++) {
                    add(pt(r, c), pt(r + 1, c));
                    if (c < cols - 1 + wu) {
                        add(pt(r, c), pt(r + 1, c + 1));
                        add(pt(r + 1, c), pt(r, c + 1));
                    }
                }
            } else {
                const int c = int(next(unsigned(cols)));
                for (int r = 0; r < rows + wv; r++) {
                    add(pt(r, c), pt(r, c + 1));
                    if (r < rows - 1 + wv) {
                        add(pt(r, c), pt(r + 1, c + 1));
                        add(pt(r, c + 1), pt(r + 1, c));
                    }
                }
            }
        }
        for (int n = int(next(4)); n > 0; n--)
            add(int(next(unsigned(rows * cols))), int(next(unsigned(rows * cols))));

        in << rows << " " << cols << " " << wu << " " << wv << " " << type << " "
           << edges.size();
        for (const auto &e : edges)
            in << " " << e.first << " " << e.second;
        in << "\n";

        TestDetail d;
        RecordingMesh m(&d);
        fillGrid(d, m, rows, cols);
        m.setConnectivity(type);
        if (wu)
            m.wrapU();
        if (wv)
            m.wrapV();
        UT_LinkList list;
        for (const auto &e : edges)
            list.append(new GEO_Edge(d.point(unsigned(e.first)), d.point(unsigned(e.second))));
        GEO_HullEdgeTable t;
        const int found = m.buildEdgeTable(list, t);
        const int answer =
            found ? m.cutAlongEdges(t, 0, 0, rows - 1, cols - 1,
                                    unsigned(wu) | (unsigned(wv) << 1) | GEO_CUT_SPLIT)
                  : 0;
        UT_BitArray bits(int(edges.size()));
        bits.setAll(1);
        m.allEdgesUsed(bits, t);
        std::ostringstream out;
        out << "found " << found << " answer " << answer << " pieces " << m.pieces.size();
        for (size_t i = 0; i < m.pieces.size(); i++) {
            const Piece &p = m.pieces[i];
            out << " " << p.r0 << " " << p.c0 << " " << p.r1 << " " << p.c1 << " " << p.sides
                << " " << m.firsts[i];
        }
        out << " used";
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++)
                out << " " << t(r, c).used;
        out << " grid";
        for (int p : gridPoints(m))
            out << " " << p;
        out << " bits";
        for (size_t i = 0; i < edges.size(); i++)
            out << " " << bits.getBit(int(i));
        got.push_back(out.str());
    }

    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
    std::string text;
    ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 -B '" + kvtest::sourceDir() +
                                     "/tests/geo/hull_cut_ref.py' '" + scratch.file("in.txt") +
                                     "'",
                                 &text),
              0);
    std::istringstream ref(text);
    std::istringstream cases(in.str());
    int splits = 0;
    for (const std::string &mine : got) {
        std::string want, given;
        std::getline(ref, want);
        std::getline(cases, given);
        SCOPED_TRACE(given);
        EXPECT_EQ(mine, want);
        splits += mine.find("answer 1") != std::string::npos;
    }
    // The generator reaches the cut's paths: many grids split.
    EXPECT_GT(splits, 100);
}

// Without the split bit a wrapped grid's first whole cut line ends the
// cut: the grid turns to bring row 1 to the seam, the turned range goes
// whole to one piece (open in V now, its last row on the cut), the turn is
// kept and the answer is 0. The whole column cut as well is not looked at.
TEST(GEO_HullTest, WrappedCutWithoutSplittingEndsAtTheFirstLine)
{
    TestDetail d;
    struct SeamMesh : CutMesh {
        using CutMesh::CutMesh;
        void extractPiece(int r0, int c0, int r1, int c1, unsigned sides) override
        {
            CutMesh::extractPiece(r0, c0, r1, c1, sides);
            firstPoint = int((*this)(0, 0).getPt()->getNum());
        }
        int firstPoint = -1;
    } m(&d);
    fillGrid(d, m, 3, 3);
    m.wrapU();
    m.wrapV();
    UT_LinkList edges;
    for (int c = 0; c < 3; c++) // row 1, seam edge included
        edges.append(new GEO_Edge(d.point(unsigned(3 + c)), d.point(unsigned(3 + (c + 1) % 3))));
    for (int r = 0; r < 3; r++) // column 1, seam edge included
        edges.append(new GEO_Edge(d.point(unsigned(3 * r + 1)), d.point(unsigned(3 * ((r + 1) % 3) + 1))));
    GEO_HullEdgeTable t;
    ASSERT_EQ(m.buildEdgeTable(edges, t), 6);
    EXPECT_EQ(m.cutAlongEdges(t, 0, 0, 2, 2, GEO_CUT_WRAPU | GEO_CUT_WRAPV), 0);
    EXPECT_EQ(m.pieces,
              (std::vector<Piece>{{0, 0, 2, 2, GEO_CUT_WRAPU | GEO_CUT_LASTROW}}));
    EXPECT_EQ(m.firstPoint, 3);
    EXPECT_EQ(int(m(0, 0).getPt()->getNum()), 3); // the turn is kept
}

// Seam edges of a wrapped grid sit at its last column (row edges) or last
// row (column edges) once the grid has three or more of them; with two, the
// seam edge is the inner one and sits at index 0.
TEST(GEO_HullTest, EdgeTableSeamEdges)
{
    struct Case {
        const char *what;
        int rows, cols, wrapU, wrapV;
        int a, b;  // point numbers, r * cols + c
        int r, c;  // the record
        int row;   // 1: row-edge field, 0: column-edge field
    } cases[] = {
        {"U seam", 2, 4, 1, 0, 7, 4, 1, 3, 1},
        {"V seam", 3, 2, 0, 1, 5, 1, 2, 1, 0},
        {"two columns", 2, 2, 1, 0, 1, 0, 0, 0, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TestDetail d;
        GEO_PrimMesh *m = makeGrid(d, k.rows, k.cols, k.wrapU, k.wrapV);
        UT_LinkList edges;
        edges.append(new GEO_Edge(d.point(unsigned(k.a)), d.point(unsigned(k.b))));
        GEO_HullEdgeTable t;
        ASSERT_EQ(m->buildEdgeTable(edges, t), 1);
        EXPECT_EQ(k.row ? t(k.r, k.c).rowEdge : t(k.r, k.c).colEdge, 1);
        // Header: V marker, columns, rows, U marker.
        EXPECT_EQ(t.vMarker, 0);
        EXPECT_EQ(t.colCount, k.cols);
        EXPECT_EQ(t.rowCount, k.rows);
        EXPECT_EQ(t.uMarker, 0);
    }
}

// -- Homogenising ---------------------------------------------------------------------

TEST(GEO_HullTest, HomogenizeScalesSharedPointsOnce)
{
    TestDetail d;
    GEO_PrimMesh *m = makeMesh(d, 4, 2, [](int r, int c) {
        return UT_Vector4(float(c + 1), float(r + 1), 1, float(r + 1));
    });
    (*m)(3, 1).setPt((*m)(3, 0).getPt());
    m->homogenize();
    EXPECT_FLOAT_EQ((*m)(3, 0).getPos().x(), 4.0f);
    EXPECT_FLOAT_EQ((*m)(2, 1).getPos().y(), 9.0f);
    EXPECT_FLOAT_EQ((*m)(2, 1).getPos().w(), 3.0f);
    m->dehomogenize();
    EXPECT_FLOAT_EQ((*m)(3, 0).getPos().x(), 1.0f);
    EXPECT_FLOAT_EQ((*m)(2, 1).getPos().y(), 3.0f);
    // Rows 2, 3 and 0 only, column 0 only.
    m->homogenize(2, 0, 0, 0);
    EXPECT_FLOAT_EQ((*m)(0, 0).getPos().y(), 1.0f);
    EXPECT_FLOAT_EQ((*m)(1, 0).getPos().y(), 2.0f);
    EXPECT_FLOAT_EQ((*m)(2, 0).getPos().y(), 9.0f);
    EXPECT_FLOAT_EQ((*m)(3, 0).getPos().y(), 16.0f);
    EXPECT_FLOAT_EQ((*m)(2, 1).getPos().y(), 3.0f);
}

// The homogenising table for a point of weight 2 whose x, listed point
// float and listed vertex float are 6: x is always scaled, each listed
// float only when its list is given (values worked by hand from the
// table). The one-list forms take a vertex-kind list as the vertex list.
TEST(GEO_HullTest, HomogenizeListsScaleTheirOwnValues)
{
    struct Case {
        const char *what;
        int multiply, points, vertices, oneList;
        float x, pa, va;
    } cases[] = {
        {"divide", 0, 0, 0, 0, 3, 6, 6},
        {"divide, point list", 0, 1, 0, 1, 3, 3, 6},
        {"divide, vertex list", 0, 0, 1, 1, 3, 6, 3},
        {"divide, both lists", 0, 1, 1, 0, 3, 3, 3},
        {"multiply", 1, 0, 0, 0, 12, 6, 6},
        {"multiply, point list", 1, 1, 0, 1, 12, 12, 6},
        {"multiply, vertex list", 1, 0, 1, 1, 12, 6, 12},
        {"multiply, both lists", 1, 1, 1, 0, 12, 12, 12},
        {"multiply, point list in the two-list form", 1, 1, 0, 0, 12, 12, 6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        TestDetail d;
        float six = 6;
        d.addAttribute("pa", 4, GB_ATTRIB_FLOAT, &six, GEO_POINT_DICT);
        d.addAttribute("va", 4, GB_ATTRIB_FLOAT, &six, GEO_VERTEX_DICT);
        GEO_PrimMesh *m = makeMesh(d, 1, 2, [](int, int c) {
            return UT_Vector4(6, 0, 0, c ? 1.0f : 2.0f);
        });
        const int pa = d.pointAttribs().getOffset("pa", 4, GB_ATTRIB_FLOAT);
        const int va = d.vertexAttribs().getOffset("va", 4, GB_ATTRIB_FLOAT);
        ASSERT_GE(pa, 0);
        ASSERT_GE(va, 0);
        GB_AttribOffsetList pl(GB_DICT_POINT, 0), vl(GB_DICT_VERTEX, 0);
        pl.append(pa);
        vl.append(va);
        const GB_AttribOffsetList *p = k.points ? &pl : nullptr;
        const GB_AttribOffsetList *v = k.vertices ? &vl : nullptr;
        if (k.oneList) {
            const GB_AttribOffsetList &list = k.points ? pl : vl;
            k.multiply ? m->homogenize(list, 0, -1, 0, -1) : m->dehomogenize(list, 0, -1, 0, -1);
        } else if (k.points || k.vertices) {
            k.multiply ? m->homogenize(p, v, 0, -1, 0, -1) : m->dehomogenize(p, v, 0, -1, 0, -1);
        } else {
            k.multiply ? m->homogenize(0, -1, 0, -1) : m->dehomogenize(0, -1, 0, -1);
        }
        const GEO_Vertex &a = (*m)(0, 0);
        EXPECT_FLOAT_EQ(a.getPos().x(), k.x);
        EXPECT_FLOAT_EQ(a.getPos().w(), 2.0f); // w itself never changes
        EXPECT_FLOAT_EQ(*a.getPt()->getData().floatAt(pa), k.pa);
        EXPECT_FLOAT_EQ(*a.getData().floatAt(va), k.va);
        // Weight 1: nothing moves.
        EXPECT_FLOAT_EQ((*m)(0, 1).getPos().x(), 6.0f);
        EXPECT_FLOAT_EQ(*(*m)(0, 1).getData().floatAt(va), 6.0f);
    }
}

TEST(GEO_HullTest, UniformTextureCoordinates)
{
    TestDetail d;
    GEO_PrimMesh *m = makeGrid(d, 3, 2);
    EXPECT_EQ(m->setUniformTextureCoordinates(-1, 0), 0);
    int uv = d.findTextureAttribute(GEO_VERTEX_DICT);
    ASSERT_GE(uv, 0);
    const float *f = (*m)(1, 1).getData().floatAt(uv);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[1], 0.5f);
    EXPECT_EQ(makeGrid(d, 1, 3)->setUniformTextureCoordinates(-1, 0), -1);
}

} // namespace
