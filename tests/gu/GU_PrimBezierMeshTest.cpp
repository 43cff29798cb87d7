#include "gu/GU_PrimBezierMesh.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "tests/gu/GU_TestSplineSurfaces.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace gu_bezmesh_test {

// Random clamped knots for n vertices of order k in [0, span]: interior
// values sorted, each repeated up to k - 1 times now and then.
std::vector<float>
randomClampedKnots(std::mt19937 &rng, int n, int k, float span)
{
    std::uniform_real_distribution<float> at(0.05f, span - 0.05f);
    std::uniform_int_distribution<int> rep(1, k - 1);
    std::vector<float> interior;
    while (int(interior.size()) < n - k) {
        float x = at(rng);
        int m = std::min(rep(rng) == 1 ? 1 : rep(rng), n - k - int(interior.size()));
        for (int i = 0; i < m; i++)
            interior.push_back(x);
    }
    std::sort(interior.begin(), interior.end());
    std::vector<float> K(size_t(k), 0.0f);
    K.insert(K.end(), interior.begin(), interior.end());
    K.insert(K.end(), size_t(k), span);
    return K;
}

// Random knots of a direction that is not end-interpolated: every value
// distinct.
std::vector<float>
randomFreeKnots(std::mt19937 &rng, int count)
{
    std::uniform_real_distribution<float> step(0.2f, 1.5f);
    std::vector<float> K;
    float x = 0;
    for (int i = 0; i < count; i++)
        K.push_back(x += step(rng));
    return K;
}

void
writeGrid(std::ostream &out, const GEO_Hull &h)
{
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++) {
            const UT_Vector4 &p = h(r, c).getPt()->getPos();
            out << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
        }
}

} // namespace gu_bezmesh_test

using namespace gu_bezmesh_test;

TEST(GU_PrimBezierMeshTest, BuildBreakpoints)
{
    struct Case {
        int cols, order, wrap;
        std::vector<float> breaks; // empty: refused
    } cases[] = {
        {7, 4, 0, {0, 1, 2}},
        {6, 4, 0, {}},
        {6, 4, 1, {0, 1, 2}},
        {4, 4, 0, {0, 1}},
        {3, 4, 1, {0, 1}},
        {1, 2, 0, {}},
        {1, 2, 1, {0, 1}},
        {3, 2, 0, {0, 1, 2}},
        {3, 2, 1, {0, 1, 2, 3}},
        {5, 3, 0, {0, 1, 2}},
        {2, 3, 1, {0, 1}},
        {1, 3, 0, {}},
        // Order 0 is linear, always with the two breakpoints of one span
        // (its count divides by -1), so only one span's columns fit.
        {2, 0, 0, {0, 1}},
        {1, 0, 1, {0, 1}},
        {3, 0, 0, {}},
        {2, 0, 1, {}},
        {1, 0, 0, {}},
        // A negative order counts as linear (two breakpoints) and its basis
        // turns it into a cubic one: one cubic span's columns fit, 4 open or
        // 3 closed; others fail the basis check.
        {4, -1, 0, {0, 1}},
        {3, -5, 1, {0, 1}},
        {5, -1, 0, {}},
        {2, -1, 0, {}},
        // Order 1 has no spans; orders above 11 are refused too.
        {4, 1, 0, {}},
        {4, 12, 0, {}},
        {12, 12, 0, {}},
        {0, 4, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "cols " << c.cols << " order " << c.order << " wrap " << c.wrap);
        GU_Detail d;
        GU_PrimBezierMesh *s = GU_PrimBezierMesh::build(&d, 4, c.cols, c.order, 4, c.wrap, 0);
        if (c.breaks.empty()) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 0u);
            EXPECT_EQ(d.metaballCount(), 0);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getUBasis()->knots(), c.breaks);
        EXPECT_EQ(s->getUOrder(), c.order == 0 ? 2 : c.order < 0 ? 4 : c.order);
        EXPECT_EQ(s->isWrappedU(), c.wrap);
        EXPECT_EQ(s->getVBasis()->getLength(), 2);
        EXPECT_EQ(int(s->getNumCols()), c.cols);
        EXPECT_EQ(d.numPoints(), 4u * unsigned(c.cols));
        EXPECT_EQ(d.metaballCount(), 1);
    }
}

TEST(GU_PrimBezierMeshTest, BreakpointCountRefusesOrderOne)
{
    EXPECT_EQ(GU_PrimBezierMesh::breakpointCount(4, 1, 0), -1);
    EXPECT_EQ(GU_PrimBezierMesh::breakpointCount(4, 1, 1), -1);
    // The lowest order counts as every order below 1 does (two
    // breakpoints, one vertex only when wrapped), without k - 1
    // overflowing: the sanitizer build stops on that.
    for (int k : {0, -5, INT_MIN}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(GU_PrimBezierMesh::breakpointCount(4, k, 0), 2);
        EXPECT_EQ(GU_PrimBezierMesh::breakpointCount(1, k, 0), -1);
        EXPECT_EQ(GU_PrimBezierMesh::breakpointCount(1, k, 1), 2);
    }
    GU_Detail d;
    auto *s = dynamic_cast<GU_PrimBezierMesh *>(d.appendPrimitive(GEOPRIMBEZSURF));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->initSurface(4, 4, 1, 4, 0, 0, 4, 1), -1);
    // Refused before the grid changes.
    EXPECT_EQ(s->getNumRows(), 0u);
    EXPECT_EQ(d.numPoints(), 0u);
}

// A size refused by one direction's basis check leaves both bases as they
// were, even when the other direction would have fitted: 7 columns of
// order 4 count to breakpoints 0 1 2, but 2 rows of a negative order (a
// cubic basis of one span, which needs 4 rows) fail.
TEST(GU_PrimBezierMeshTest, ARefusedSizeKeepsTheBases)
{
    GU_Detail d;
    GU_PrimBezierMesh *s = GU_PrimBezierMesh::build(&d, 4, 4, 4, 4);
    ASSERT_NE(s, nullptr);
    struct Case {
        int rows, cols, uOrder, vOrder;
    } cases[] = {{2, 7, 4, -1}, {7, 2, -1, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.cols);
        EXPECT_EQ(s->initSurface(c.rows, c.cols, c.uOrder, c.vOrder, 0, 0, 4, 1), -1);
        const std::vector<float> one = {0, 1};
        EXPECT_EQ(s->getUBasis()->knots(), one);
        EXPECT_EQ(s->getVBasis()->knots(), one);
        EXPECT_EQ(s->getUOrder(), 4);
        EXPECT_EQ(s->getVOrder(), 4);
        EXPECT_EQ(s->getNumRows(), 4u);
        EXPECT_EQ(s->getNumCols(), 4u);
        EXPECT_TRUE(s->getUBasis()->checkValid(4, 2, 0));
    }
}

TEST(GU_PrimBezierMeshTest, ToNURBOfABicubicPatch)
{
    GU_Detail d;
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 4, 4, 4, 4);
    ASSERT_NE(b, nullptr);
    std::mt19937 rng(1);
    GUrandomGrid(b, rng, true);
    GU_PrimNURBMesh *n = b->toNURB();
    ASSERT_NE(n, nullptr);
    const std::vector<float> want = {0, 0, 0, 0, 1, 1, 1, 1};
    EXPECT_EQ(n->getUBasis()->knots(), want);
    EXPECT_EQ(n->getVBasis()->knots(), want);
    EXPECT_TRUE(n->isRational());
    EXPECT_LT(GUsurfaceShapeGap(b, n), 1e-5f);
    // On points of its own.
    EXPECT_NE((*n)(0, 0).getPt(), (*b)(0, 0).getPt());
    EXPECT_EQ(d.numPoints(), 32u);
}

TEST(GU_PrimBezierMeshTest, ToNURBOfClosedAndLinearDirections)
{
    GU_Detail d;
    // Closed cubic U (6 columns, breakpoints 0 1 2), linear V (3 rows).
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 3, 6, 4, 2, 1, 0);
    ASSERT_NE(b, nullptr);
    std::mt19937 rng(2);
    GUrandomGrid(b, rng, false);
    GU_PrimNURBMesh *n = b->toNURB();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->isWrappedU());
    EXPECT_EQ(n->getUBasis()->knots(), (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(n->getVBasis()->knots(), (std::vector<float>{0, 0, 1, 2, 2}));
    EXPECT_LT(GUsurfaceShapeGap(b, n), 1e-5f);
}

TEST(GU_PrimBezierMeshTest, ToBezierThenToNURBKeepsTheShape)
{
    // Random surfaces: orders 2..5, clamped or free knots (free ones are
    // clamped by the conversion), rational or not, open or closed in U.
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 40; trial++) {
        std::uniform_int_distribution<int> order(2, 5), extra(0, 4), coin(0, 1);
        int ku = order(rng), kv = order(rng);
        int cols = ku + extra(rng), rows = kv + extra(rng);
        int wrapU = coin(rng), clamped = coin(rng), rational = coin(rng);
        SCOPED_TRACE(::testing::Message()
                     << "trial " << trial << " orders " << ku << " " << kv << " grid " << rows
                     << " x " << cols << " wrapU " << wrapU << " clamped " << clamped);
        GU_Detail d;
        GU_PrimNURBMesh *s =
            GU_PrimNURBMesh::build(&d, rows, cols, ku, kv, wrapU, 0, clamped, clamped);
        ASSERT_NE(s, nullptr);
        GUrandomGrid(s, rng, rational);
        if (!wrapU) {
            std::vector<float> &U = s->getUBasis()->knots();
            U = clamped ? randomClampedKnots(rng, cols, ku, 3.0f)
                        : randomFreeKnots(rng, int(U.size()));
        }
        std::vector<float> &V = s->getVBasis()->knots();
        V = clamped ? randomClampedKnots(rng, rows, kv, 2.0f) : randomFreeKnots(rng, int(V.size()));
        GU_PrimBezierMesh *b = s->toBezier(nullptr, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->isWrappedU(), wrapU);
        EXPECT_LT(GUsurfaceShapeGap(s, b), 1e-4f);
        GU_PrimNURBMesh *back = b->toNURB();
        ASSERT_NE(back, nullptr);
        EXPECT_LT(GUsurfaceShapeGap(s, back), 1e-4f);
        // Source, Bezier and NURB surface: the working copy is gone.
        EXPECT_EQ(d.numPrimitives(), 3u);
    }
}

TEST(GU_PrimBezierMeshTest, ToBezierMatchesTheTextbookDecomposition)
{
    std::mt19937 rng(463431);
    std::ostringstream out;
    out << std::setprecision(9);
    GU_Detail d;
    struct Shape {
        int ku, kv, rows, cols;
    } shapes[] = {{4, 4, 4, 4}, {4, 3, 6, 9}, {3, 4, 7, 5},
                  {5, 2, 3, 8}, {2, 4, 5, 4}, {4, 4, 8, 8}};
    for (const Shape &sh : shapes) {
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, sh.rows, sh.cols, sh.ku, sh.kv);
        ASSERT_NE(s, nullptr);
        GUrandomGrid(s, rng, true);
        s->getUBasis()->knots() = randomClampedKnots(rng, sh.cols, sh.ku, 3.0f);
        s->getVBasis()->knots() = randomClampedKnots(rng, sh.rows, sh.kv, 2.0f);
        GU_PrimBezierMesh *b = s->toBezier(nullptr, nullptr);
        ASSERT_NE(b, nullptr);
        out << "case " << sh.ku << " " << sh.kv << " " << sh.rows << " " << sh.cols << "\n";
        for (float k : s->getUBasis()->knots())
            out << k << " ";
        out << "\n";
        for (float k : s->getVBasis()->knots())
            out << k << " ";
        out << "\n";
        writeGrid(out, *s);
        out << "bezier " << b->getNumRows() << " " << b->getNumCols() << "\n";
        for (float k : b->getUBasis()->knots())
            out << k << " ";
        out << "\n";
        for (float k : b->getVBasis()->knots())
            out << k << " ";
        out << "\n";
        writeGrid(out, *b);
    }
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("surfaces.txt"), out.str()));
    std::string report;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/bezier_decomp_ref.py' '" +
                                     dir.file("surfaces.txt") + "' 1e-5",
                                 &report),
              0)
        << report;
}

TEST(GU_PrimBezierMeshTest, SplitIntoPatches)
{
    GU_Detail d;
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 7, 7, 4, 4);
    ASSERT_NE(b, nullptr);
    std::mt19937 rng(9);
    GUrandomGrid(b, rng, false);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("patches", 0);
    EXPECT_EQ(b->splitIntoPatches(0, 1, g), 4);
    ASSERT_EQ(g->entries(), 4);
    // Patch (i, j) covers breakpoints i..i+1 in U and j..j+1 in V and has
    // the same shape there.
    int n = 0;
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 2; i++, n++) {
            SCOPED_TRACE(n);
            auto *p = dynamic_cast<GU_PrimBezierMesh *>(d.primitive(unsigned(1 + n)));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(g->contains(p));
            EXPECT_EQ(p->getNumRows(), 4u);
            EXPECT_EQ(p->getNumCols(), 4u);
            EXPECT_EQ(p->getUBasis()->knots(), (std::vector<float>{float(i), float(i + 1)}));
            EXPECT_EQ(p->getVBasis()->knots(), (std::vector<float>{float(j), float(j + 1)}));
            float worst = GUsplineGap(p, b, float(i), float(i + 1), float(j), float(j + 1), 6);
            EXPECT_LT(worst, 1e-5f);
        }
    // A single patch is split only when forced.
    GU_PrimBezierMesh *one = GU_PrimBezierMesh::build(&d, 4, 4, 4, 4);
    EXPECT_EQ(one->splitIntoPatches(0, 1, nullptr), 0);
    EXPECT_EQ(one->splitIntoPatches(1, 1, nullptr), 1);
    // A closed direction of one span stays closed, one line fewer.
    GU_PrimBezierMesh *ring = GU_PrimBezierMesh::build(&d, 7, 3, 4, 4, 1, 0);
    ASSERT_NE(ring, nullptr);
    unsigned before = d.numPrimitives();
    EXPECT_EQ(ring->splitIntoPatches(0, 1, nullptr), 2);
    auto *p = dynamic_cast<GU_PrimBezierMesh *>(d.primitive(before));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isWrappedU());
    EXPECT_EQ(p->getNumCols(), 3u);
    EXPECT_EQ(p->getNumRows(), 4u);
}

TEST(GU_PrimBezierMeshTest, ConvertBasisOpensWithASeamColumn)
{
    GU_Detail d;
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 4, 6, 4, 4, 1, 0);
    ASSERT_NE(b, nullptr);
    std::mt19937 rng(4);
    GUrandomGrid(b, rng, false);
    EXPECT_EQ(b->convertBasis(0x10, 4, 4, 1, 1, 0, 0), nullptr);
    EXPECT_EQ(b->convertBasis(GEOPRIMBEZSURF, 3, 4, 1, 1, 0, 0), nullptr);
    auto *open =
        dynamic_cast<GU_PrimBezierMesh *>(b->convertBasis(GEOPRIMBEZSURF, 4, 4, 1, 1, 0, 0));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isWrappedU());
    ASSERT_EQ(open->getNumCols(), 7u);
    for (unsigned r = 0; r < 4; r++) {
        EXPECT_NE(open->getVertex(r, 6).getPt(), open->getVertex(r, 0).getPt());
        EXPECT_EQ(open->getVertex(r, 6).getPt()->getPos(), open->getVertex(r, 0).getPt()->getPos());
    }
    EXPECT_LT(GUsurfaceShapeGap(open, b), 1e-5f);
    // To NURB form through the copy's conversion.
    auto *n = dynamic_cast<GU_PrimNURBMesh *>(b->convertBasis(GEOPRIMNURBSURF, 4, 4, 0, 1, 0, 0));
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->isWrappedU());
    EXPECT_LT(GUsurfaceShapeGap(n, b), 1e-5f);
}

TEST(GU_PrimBezierMeshTest, ConvertNewToNURBJoinsGroups)
{
    GU_Detail d;
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 4, 7, 4, 4);
    ASSERT_NE(b, nullptr);
    std::mt19937 rng(6);
    GUrandomGrid(b, rng, false);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("g", 0);
    g->add(b);
    GU_ConvertParms parms;
    parms.toType = GEOPRIMNURBSURF;
    parms.keepGroups = 1;
    parms.surfaceType = 1;
    auto *n = dynamic_cast<GU_PrimNURBMesh *>(b->convertNew(parms));
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(g->contains(n));
    EXPECT_EQ(n->getConnectivity(), 1);
    EXPECT_LT(GUsurfaceShapeGap(n, b), 1e-5f);
}

TEST(GU_PrimBezierMeshTest, CutAndOpenAtKeepTheShape)
{
    GU_Detail d;
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 4, 9, 4, 4, 1, 0);
    ASSERT_NE(b, nullptr);
    std::mt19937 rng(8);
    GUrandomGrid(b, rng, true);
    auto *ref = dynamic_cast<GU_PrimBezierMesh *>(b->copy(0));
    // Breakpoints 0 1 2 3, closed: the cut from 0.5 to 2.25 inserts both.
    int k0 = -1, k1 = -1;
    GU_PrimBezierMesh *piece = b->cutU(0.5f, 2.25f, &k0, &k1, 1);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(k0, 3);
    EXPECT_EQ(k1, 12);
    EXPECT_EQ(piece->getNumCols(), 10u);
    EXPECT_EQ(piece->getUBasis()->knots(), (std::vector<float>{0.5f, 1, 2, 2.25f}));
    float worst = GUsplineGap(piece, ref, 0.5f, 2.25f, 0, 1, 20);
    EXPECT_LT(worst, 2e-5f);
    // Opening at 1.5, between breakpoints: the seam moves there and the
    // shape stays, a period long. Departure: the hull's column shift alone
    // would leave the breakpoints where they were, so that the spans of
    // lengths 0.5 0.25 0.75 0.5 0.5 0.5 (from the seam) would get the
    // intervals 0.5 0.5 0.5 0.5 0.25 0.75 and every parameter would land
    // on another point than before; the breakpoints turn with their
    // columns instead, so the surface at u is the old surface at u
    // (one period on past 3).
    b->openAtU(1.5f);
    EXPECT_FALSE(b->isWrappedU());
    EXPECT_FALSE(b->isDegenerate());
    float b0, b1;
    b->getUDomain(b0, b1);
    EXPECT_NEAR(b0, 1.5f, 1e-6f);
    EXPECT_NEAR(b1, 4.5f, 1e-5f);
    worst = GUsplineGap(b, ref, 1.5f, 4.5f, 0, 1, 30, [](float &u, float &) {
        if (u > 3.0f)
            u -= 3.0f;
    });
    EXPECT_LT(worst, 2e-5f);
}

TEST(GU_PrimBezierMeshTest, CutAlongVComesRoundTheSeam)
{
    GU_Detail d, other;
    // Closed in V: breakpoints 0 1 2 3 over 9 rows.
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 9, 4, 4, 4, 0, 1);
    ASSERT_NE(b, nullptr);
    std::mt19937 rng(9);
    GUrandomGrid(b, rng, true);
    auto *ref = dynamic_cast<GU_PrimBezierMesh *>(b->copy(0));
    // 1.5 becomes a breakpoint (row 6 of 12); the piece ends on the closing
    // breakpoint, row 12, which is row 0 again.
    int k0 = -1, k1 = -1;
    GU_PrimBezierMesh *piece = b->cutV(1.5f, 3.0f, &k0, &k1, 1);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(k0, 6);
    EXPECT_EQ(k1, 12);
    ASSERT_EQ(piece->getNumRows(), 7u);
    EXPECT_FALSE(piece->isWrappedV());
    EXPECT_EQ(piece->getVBasis()->knots(), (std::vector<float>{1.5f, 2, 3}));
    EXPECT_EQ(piece->getUBasis()->knots(), b->getUBasis()->knots());
    for (unsigned c = 0; c < 4; c++)
        EXPECT_EQ((*piece)(6, c).getPt()->getPos(), (*b)(0, c).getPt()->getPos());
    EXPECT_LT(GUsplineGap(piece, ref, 0, 1, 1.5f, 2.99f, 12), 2e-5f);
    // An isoparm curve made in another detail takes the basis but no point.
    GU_PrimBezierCurve *v = b->makeVCurve(0, &other);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getDetail(), &other);
    EXPECT_TRUE(v->isClosed());
    EXPECT_EQ(v->getVertexCount(), 12);
    EXPECT_EQ(v->getBasis()->knots(), b->getVBasis()->knots());
    EXPECT_EQ(other.numPoints(), 0u);
}

TEST(GU_PrimBezierMeshTest, UnwrapForConversionKeepsCountsWhole)
{
    GU_Detail d;
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 6, 6, 4, 4, 1, 1);
    ASSERT_NE(b, nullptr);
    b->unwrapForConversion(GU_PrimNURBMesh::GU_UNWRAP_SEAM_COL);
    EXPECT_FALSE(b->isWrappedU());
    EXPECT_FALSE(b->isWrappedV());
    ASSERT_EQ(b->getNumCols(), 7u);
    for (unsigned r = 0; r < b->getNumRows(); r++)
        EXPECT_EQ((*b)(r, 6).getPt(), (*b)(r, 0).getPt());
    // Without a seam row the closing span's interior rows go: only
    // clearing the wrap would leave 6 rows, not whole cubic spans plus one,
    // so no Bezier basis would fit the surface.
    EXPECT_EQ(b->getNumRows(), 4u);
    EXPECT_FALSE(b->isDegenerate());
}

TEST(GU_PrimBezierMeshTest, MakeCurvesMatchTheDirections)
{
    GU_Detail d;
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 3, 6, 4, 3, 1, 0);
    ASSERT_NE(b, nullptr);
    GU_PrimBezierCurve *u = b->makeUCurve(1, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->getVertexCount(), 6);
    EXPECT_TRUE(u->isClosed());
    EXPECT_EQ(u->getBasis()->knots(), b->getUBasis()->knots());
    GU_PrimBezierCurve *v = b->makeVCurve(0, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getVertexCount(), 3);
    EXPECT_EQ(v->getBasis()->knots(), b->getVBasis()->knots());
}

TEST(GU_PrimBezierMeshTest, DeleteSelectedHullLinesInWholeSpans)
{
    // A 7 x 7 bicubic (two spans each way; U closed where asked: 6 columns).
    // Lines go only as whole spans; the kept spans of the end-span cases are
    // checked against the original's matching half.
    struct Case {
        const char *name;
        int wrapU;
        std::vector<int> rows, cols;
        int result, rowsLeft, colsLeft;
        float v0, vScale, u0, uScale; // original (u, v) of the kept part, 0 scales: no check
    } cases[] = {
        {"the first span of rows", 0, {0, 1, 2}, {}, 0, 4, 7, 0.5f, 0.5f, 0, 1},
        {"the last span of columns", 0, {}, {4, 5, 6}, 0, 7, 4, 0, 1, 0, 0.5f},
        {"spans both ways", 0, {0, 1, 2}, {4, 5, 6}, 0, 4, 4, 0.5f, 0.5f, 0, 0.5f},
        {"the lines after a breakpoint", 0, {1, 2, 3}, {}, 0, 4, 7, 0, 0, 0, 0},
        {"a breakpoint row", 0, {3}, {}, -1, 7, 7, 0, 0, 0, 0},
        {"part of a span", 0, {}, {1, 2}, -1, 7, 7, 0, 0, 0, 0},
        {"every vertex", 0, {0, 1, 2, 3, 4, 5, 6}, {}, -2, 7, 7, 0, 0, 0, 0},
        {"nothing", 0, {}, {}, 0, 7, 7, 0, 0, 0, 0},
        {"a span of a closed direction", 1, {}, {0, 1, 2}, 0, 7, 3, 0, 0, 0, 0},
        {"columns across the seam", 1, {}, {0, 1, 5}, -1, 7, 6, 0, 0, 0, 0},
    };
    std::mt19937 rng(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        const int cols = c.wrapU ? 6 : 7;
        GU_PrimBezierMesh *s = GU_PrimBezierMesh::build(&d, 7, cols, 4, 4, c.wrapU, 0, 4, 1);
        ASSERT_NE(s, nullptr);
        GUrandomGrid(s, rng, true);
        GU_Detail ref;
        ref.copy(d);
        auto *whole = dynamic_cast<GEO_SplineSurface *>(ref.primitive(0));
        ASSERT_NE(whole, nullptr);
        GB_PointGroup *g = GUhullLineGroup(*s, c.rows, c.cols);
        const unsigned selected = unsigned(g->entries());
        ASSERT_EQ(s->deleteSelectedHullLines(0, g), c.result);
        ASSERT_EQ(int(s->getNumRows()), c.rowsLeft);
        ASSERT_EQ(int(s->getNumCols()), c.colsLeft);
        EXPECT_EQ(s->isWrappedU(), c.wrapU);
        EXPECT_TRUE(s->getUBasis()->isValid(c.colsLeft, c.wrapU));
        EXPECT_TRUE(s->getVBasis()->isValid(c.rowsLeft, 0));
        if (c.result != 0 || c.rowsLeft * c.colsLeft == 7 * cols) {
            EXPECT_EQ(unsigned(g->entries()), selected);
            EXPECT_LT(GUsurfaceShapeGap(s, whole), 1e-6f);
        }
        if (c.vScale != 0 && c.uScale != 0) {
            EXPECT_LT(GUsurfacePartGap(s, whole, c.u0, c.uScale, c.v0, c.vScale), 1e-5f);
        }
    }
}
