// Refinement, unrefinement, cutting and extraction of faces and hulls at
// unit-domain values: shapes against scipy, knots against the sorted
// union of old and new values, pieces as (u, v) rectangles of the source.
#include "GU_CurveFitSupport.h"
#include "GuPollWatch.h"

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSphere.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using gufit::dist3;
using gufit::eval;
using gufit::makeCurve;

const std::vector<float> theKnots = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};

std::vector<UT_Vector4> wave(int n)
{
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < n; i++)
        pts.emplace_back(float(i), std::sin(1.3f * float(i)), 0.25f * float(i % 3), 1.0f);
    return pts;
}

std::vector<float> knotsOf(const GEO_Curve &c)
{
    return c.getBasis()->knots();
}

// The scipy request evaluating the clamped curve at params.
std::string curveRequest(const std::vector<float> &knots, const std::vector<UT_Vector4> &cps,
                         int order, const std::vector<float> &params)
{
    std::ostringstream os;
    os.precision(9);
    os << "curve " << order << " " << knots.size();
    for (float k : knots)
        os << " " << k;
    os << " " << cps.size();
    for (const UT_Vector4 &p : cps)
        os << " " << p.x() << " " << p.y() << " " << p.z();
    os << " " << params.size();
    for (float t : params)
        os << " " << t;
    os << "\n";
    return os.str();
}

std::vector<float> samples(float a, float b, int n)
{
    std::vector<float> t;
    for (int i = 0; i < n; i++)
        t.push_back(a + (b - a) * float(i) / float(n - 1));
    return t;
}

class GU_SurfaceEditTest : public ::testing::Test {
protected:
    void SetUp() override { gutest::stopWatchingPolls(); }
    void TearDown() override { gutest::stopWatchingPolls(); }
};

// Refinement keeps the shape (scipy on the original control points) and
// leaves the old knots with the new values merged in.
TEST_F(GU_SurfaceEditTest, RefinedCurvesKeepTheirShapeAndGainTheValues)
{
    struct Case {
        const char *what;
        std::vector<float> values;
        int count;
        std::vector<float> added; // knot values added (real domain 0 .. 3)
    } cases[] = {
        {"one value, count 1", {0.25f}, 1, {0.75f}},
        {"three values", {0.25f, 0.5f, 0.75f}, 1, {0.75f, 1.5f, 2.25f}},
        {"count 2", {0.5f}, 2, {1.5f, 1.5f}},
        {"an existing knot", {1.0f / 3.0f}, 1, {1.0f}},
        {"no values", {}, 1, {}},
    };
    const std::vector<UT_Vector4> cps = wave(6);
    const std::vector<float> ts = samples(0, 3, 25);
    std::vector<std::vector<double>> ref =
        gufit::runReference(curveRequest(theKnots, cps, 4, ts), "surface_edit_ref.py");
    ASSERT_EQ(ref.size(), 1u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBCurve *curve = makeCurve(d, cps, theKnots, 4);
        EXPECT_EQ(d.refine(c.values.data(), int(c.values.size()), nullptr, 0, c.count, 1, 0,
                           nullptr, UTgetInterrupt()),
                  0);
        std::vector<float> want = theKnots;
        want.insert(want.end(), c.added.begin(), c.added.end());
        std::sort(want.begin(), want.end());
        std::vector<float> got = knotsOf(*curve);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
        EXPECT_EQ(curve->getVertexCount(), int(cps.size() + c.added.size()));
        for (size_t i = 0; i < ts.size(); i++) {
            UT_Vector4 p = eval(*curve, ts[i]);
            EXPECT_NEAR(p.x(), ref[0][3 * i], 1e-5);
            EXPECT_NEAR(p.y(), ref[0][3 * i + 1], 1e-5);
            EXPECT_NEAR(p.z(), ref[0][3 * i + 2], 1e-5);
        }
    }
}

// A knot of multiplicity k goes one copy per pass; what the shape needs
// stays; an unclamped curve is clamped first.
TEST_F(GU_SurfaceEditTest, UnrefinementRemovesOneCopyPerPass)
{
    const std::vector<UT_Vector4> cps = wave(6);
    struct Case {
        const char *what;
        int passes;
        int knotsLeft;
    } cases[] = {
        {"one pass", 1, 12},
        {"two passes", 2, 11},
        {"three passes", 3, 10},
        {"more passes than copies", 8, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBCurve *curve = makeCurve(d, cps, theKnots, 4);
        const float half = 0.5f;
        ASSERT_EQ(d.refine(&half, 1, nullptr, 0, 3, 1, 0, nullptr, UTgetInterrupt()), 0);
        ASSERT_EQ(knotsOf(*curve).size(), 13u);
        EXPECT_EQ(d.unrefine(0, 1, -1, -1, c.passes, 1, 1e-4f, 1e-4f, nullptr, UTgetInterrupt()), 0);
        EXPECT_EQ(int(knotsOf(*curve).size()), c.knotsLeft);
        // Knots 1 and 2 carry the shape of the wave: they stay.
        EXPECT_GE(curve->getBasis()->findKnot(1.0f, 0, 1e-5f), 0);
        EXPECT_GE(curve->getBasis()->findKnot(2.0f, 0, 1e-5f), 0);
        EXPECT_EQ(d.numPoints(), unsigned(curve->getVertexCount()));
        for (float t : samples(0, 3, 13)) {
            GU_Detail d0;
            GU_PrimNURBCurve *orig = makeCurve(d0, cps, theKnots, 4);
            EXPECT_LT(dist3(eval(*curve, t), eval(*orig, t)), 1e-3f) << t;
        }
    }

    // Uniform knots without end interpolation: clamped first, even though
    // no knot is removed afterwards.
    GU_Detail d;
    GU_PrimNURBCurve *c = makeCurve(d, cps, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4);
    static_cast<GB_NURBBasis *>(c->getBasis())->setEndInterpolation(0);
    UT_Vector4 start = eval(*c, 3.0f), end = eval(*c, 6.0f);
    EXPECT_EQ(d.unrefine(0, 1, -1, -1, 1, 1, 0.0f, 0.0f, nullptr, UTgetInterrupt()), 0);
    EXPECT_TRUE(static_cast<GB_NURBBasis *>(c->getBasis())->getEndInterpolation());
    EXPECT_LT(dist3(c->getVertex(0).getPos(), start), 1e-4f);
    EXPECT_LT(dist3(c->getVertex(unsigned(c->getVertexCount() - 1)).getPos(), end), 1e-4f);
}

// Polygons lose their collinear vertices inside the range only; fewer than
// three vertices change nothing.
TEST_F(GU_SurfaceEditTest, UnrefinedPolygonsLoseCollinearVertices)
{
    struct Case {
        const char *what;
        std::vector<float> xs, ys;
        float from, to;
        int left;
        int open = 1;
    } cases[] = {
        {"a straight run", {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, 0, 1, 2},
        {"a bend kept", {0, 1, 2, 2, 2}, {0, 0, 0, 1, 2}, 0, 1, 3},
        {"outside the range", {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, 0.6f, 1, 4},
        {"two vertices", {0, 1}, {0, 0}, 0, 1, 2},
        // A closed square with a vertex in the middle of each side, the
        // first one among them: vertex 0 is measured against the last
        // vertex and vertex 1, the last against its kept neighbour and
        // vertex 0. The four corners stay (worked by hand).
        {"a closed square", {1, 2, 2, 2, 1, 0, 0, 0}, {0, 0, 1, 2, 2, 2, 1, 0}, 0, 1, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *poly = GU_PrimPoly::build(&d, int(c.xs.size()), c.open, 1);
        for (size_t i = 0; i < c.xs.size(); i++)
            poly->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(c.xs[i], c.ys[i], 0, 1));
        EXPECT_EQ(d.unrefine(c.from, c.to, -1, -1, 1, 1, 0.01f, 0.01f, nullptr, UTgetInterrupt()), 0);
        EXPECT_EQ(poly->getVertexCount(), c.left);
        EXPECT_EQ(d.numPoints(), unsigned(c.left));
    }
}

// A mesh loses the columns (rows) whose every point is collinear with its
// kept neighbours along its row (column), all or nothing: a gathered point
// whose row and column are not both gone keeps the whole mesh. 3 rows by 5
// columns at x = column, y = row; z by column (and one row of its own),
// each case worked by hand.
TEST_F(GU_SurfaceEditTest, UnrefinedMeshesLoseWholeCollinearLines)
{
    const std::vector<float> flat = {0, 0, 0, 0, 0};
    struct Case {
        const char *what;
        std::vector<float> z, zRow1;
        float uFrom, uTo, vFrom, vTo;
        int cols, rows;
    } cases[] = {
        // Columns 1 to 3 lie on every row's line.
        {"straight rows", flat, flat, 0, 1, -1, -1, 2, 3},
        // z 0, 0, 0, 1, 2: column 2 is 2 / sqrt(10) off the line from
        // column 0 to 3 and stays; columns 1 and 3 go.
        {"a bend kept", {0, 0, 0, 1, 2}, {0, 0, 0, 1, 2}, 0, 1, -1, -1, 3, 3},
        // Row 1 bent at column 1 keeps columns 1 and 2 there: their points
        // on rows 0 and 2 are gathered but neither line goes whole, so the
        // mesh keeps even column 3, which every row gathered.
        {"one row bent", flat, {0, 1, 0, 0, 0}, 0, 1, -1, -1, 5, 3},
        // Real range 2.4 .. 4: only column 3 is tried.
        {"inside the range only", flat, flat, 0.6f, 1, -1, -1, 4, 3},
        // V only: row 1 lies between rows 0 and 2 on every column.
        {"along V", flat, flat, -1, -1, 0, 1, 5, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimMesh *m = GU_PrimMesh::build(&d, 3, 5, GEO_HULL_QUAD, 0, 0, 1);
        ASSERT_NE(m, nullptr);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned k = 0; k < 5; k++)
                (*m)(r, k).getPt()->setPos(
                    UT_Vector4(float(k), float(r), (r == 1 ? c.zRow1 : c.z)[k], 1));
        EXPECT_EQ(d.unrefine(c.uFrom, c.uTo, c.vFrom, c.vTo, 1, 1, 0.01f, 0.01f, nullptr,
                             UTgetInterrupt()),
                  0);
        EXPECT_EQ(int(m->getNumCols()), c.cols);
        EXPECT_EQ(int(m->getNumRows()), c.rows);
        EXPECT_EQ(d.numPoints(), unsigned(c.cols * c.rows));
    }
}

// A rational curve loses a knot that an insertion added: the removal works
// on the weighted control points, where the insertion is exactly undone
// (the quarter circle of weights 1, sqrt(2) / 2, 1 keeps radius 1).
TEST_F(GU_SurfaceEditTest, UnrefinedRationalCurvesKeepTheirShape)
{
    GU_Detail d;
    const float w = std::sqrt(0.5f);
    GU_PrimNURBCurve *c = makeCurve(
        d, {UT_Vector4(1, 0, 0, 1), UT_Vector4(1, 1, 0, w), UT_Vector4(0, 1, 0, 1)},
        {0, 0, 0, 1, 1, 1}, 3);
    c->updateRational(1);
    ASSERT_TRUE(c->isRational());
    const float half = 0.5f;
    d.refine(&half, 1, nullptr, 0, 1, 1, 0, nullptr, UTgetInterrupt());
    ASSERT_EQ(knotsOf(*c).size(), 7u);
    EXPECT_EQ(d.unrefine(0, 1, -1, -1, 1, 1, 1e-4f, 1e-4f, nullptr, UTgetInterrupt()), 0);
    EXPECT_EQ(knotsOf(*c).size(), 6u);
    EXPECT_EQ(c->getVertexCount(), 3);
    EXPECT_TRUE(c->isRational());
    for (float u : {0.1f, 0.3f, 0.5f, 0.8f}) {
        SCOPED_TRACE(u);
        UT_Vector4 at;
        ASSERT_GE(c->evaluate(at, u, 0, 0, 0), 0);
        EXPECT_NEAR(std::hypot(at.x(), at.y()), 1.0, 1e-5);
    }
}

// A knot of value -1 is tried like any other. Marking "no knot tried yet"
// with the value -1 itself would skip such a knot in every pass, so that it
// could never go however many passes were asked: the walk keeps a separate
// mark. The cubic on -2 .. 2 gains the knot -1 (unit 0.25) by insertion
// and loses it again.
TEST_F(GU_SurfaceEditTest, AKnotOfValueMinusOneCanBeRemoved)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = makeCurve(
        d, {UT_Vector4(0, 0, 0, 1), UT_Vector4(1, 2, 0, 1), UT_Vector4(3, 2, 0, 1),
            UT_Vector4(4, 0, 0, 1)},
        {-2, -2, -2, -2, 2, 2, 2, 2}, 4);
    const float quarter = 0.25f;
    d.refine(&quarter, 1, nullptr, 0, 1, 1, 0, nullptr, UTgetInterrupt());
    ASSERT_EQ(knotsOf(*c).size(), 9u);
    ASSERT_FLOAT_EQ(knotsOf(*c)[4], -1.0f);
    EXPECT_EQ(d.unrefine(0, 1, -1, -1, 1, 1, 1e-4f, 1e-4f, nullptr, UTgetInterrupt()), 0);
    EXPECT_EQ(knotsOf(*c), (std::vector<float>{-2, -2, -2, -2, 2, 2, 2, 2}));
}

// A surface gets its U values across its columns and its V values across
// its rows, and keeps its shape.
TEST_F(GU_SurfaceEditTest, SurfacesRefineAndSubdivideAlongEachDirection)
{
    struct Case {
        const char *what;
        int subdivide;
        std::vector<float> us, vs;
        int cols, rows;
    } cases[] = {
        {"refine U", 0, {0.5f}, {}, 6, 5},
        {"refine both", 0, {0.3f}, {0.25f, 0.75f}, 6, 7},
        {"subdivide U", 1, {0.3f}, {}, 8, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d, d0;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 5, 4, 4);
        GU_PrimNURBMesh *orig = GU_PrimNURBMesh::build(&d0, 5, 5, 4, 4);
        for (int r = 0; r < 5; r++)
            for (int k = 0; k < 5; k++) {
                UT_Vector4 p(float(k), float(r), std::sin(float(r * 5 + k)), 1);
                (*s)(unsigned(r), unsigned(k)).getPt()->setPos(p);
                (*orig)(unsigned(r), unsigned(k)).getPt()->setPos(p);
            }
        int ok = c.subdivide ? d.subdivide(c.us.data(), int(c.us.size()), c.vs.data(),
                                           int(c.vs.size()), 0, nullptr, UTgetInterrupt())
                             : d.refine(c.us.data(), int(c.us.size()), c.vs.data(),
                                        int(c.vs.size()), 1, 1, 0, nullptr, UTgetInterrupt());
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(int(s->getNumCols()), c.cols);
        EXPECT_EQ(int(s->getNumRows()), c.rows);
        for (float u : samples(0, 1, 7))
            for (float v : samples(0, 1, 7)) {
                UT_Vector4 a, b;
                s->evaluate(a, u, v, 0, 0);
                orig->evaluate(b, u, v, 0, 0);
                EXPECT_LT(dist3(a, b), 1e-5f) << u << " " << v;
            }
    }
}

// A hull with a point and a vertex attribute carries both onto its new
// rows and columns. Both attributes start as linear functions of the
// positions; a split makes every new control point an affine blend of old
// ones, so each new point and vertex holds the same function of its new
// position.
TEST_F(GU_SurfaceEditTest, SubdividedHullsCarryPointAndVertexValues)
{
    auto pointValue = [](const UT_Vector4 &p) { return 2 * p.x() + 3 * p.y() - p.z() + 1; };
    auto vertexValue = [](const UT_Vector4 &p) { return p.x() - p.y() + 0.5f * p.z(); };
    struct Case {
        const char *what;
        std::function<GEO_Hull *(GU_Detail &)> build;
    } cases[] = {
        {"mesh", [](GU_Detail &d) { return GU_PrimMesh::build(&d, 4, 4, 4, 0, 0, 1); }},
        {"NURB", [](GU_Detail &d) { return GU_PrimNURBMesh::build(&d, 4, 4, 3, 3); }},
        {"Bezier", [](GU_Detail &d) { return GU_PrimBezierMesh::build(&d, 4, 4, 4, 4); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        const float zero = 0.0f;
        const int po = d.addAttribute("pv", 4, GB_ATTRIB_FLOAT, &zero, GEO_POINT_DICT);
        const int vo = d.addAttribute("vv", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
        ASSERT_GE(po, 0);
        ASSERT_GE(vo, 0);
        GEO_Hull *h = c.build(d);
        ASSERT_NE(h, nullptr);
        for (unsigned r = 0; r < 4; r++)
            for (unsigned k = 0; k < 4; k++) {
                GEO_Vertex &v = (*h)(r, k);
                const UT_Vector4 p(float(k), float(r) + 0.2f * float(k * k),
                                   std::sin(float(r * 4 + k)), 1);
                v.getPt()->setPos(p);
                *v.getPt()->getData().floatAt(po) = pointValue(p);
                *v.getData().floatAt(vo) = vertexValue(p);
            }
        const float us[] = {0.3f}, vs[] = {0.6f};
        ASSERT_EQ(d.subdivide(us, 1, vs, 1, 0, nullptr, UTgetInterrupt()), 0);
        ASSERT_GT(h->getNumCols(), 4u);
        ASSERT_GT(h->getNumRows(), 4u);
        for (unsigned r = 0; r < h->getNumRows(); r++)
            for (unsigned k = 0; k < h->getNumCols(); k++) {
                SCOPED_TRACE(testing::Message() << "row " << r << " column " << k);
                GEO_Vertex &v = (*h)(r, k);
                const UT_Vector4 p = v.getPt()->getPos();
                EXPECT_NEAR(*v.getPt()->getData().floatAt(po), pointValue(p), 1e-4f);
                EXPECT_NEAR(*v.getData().floatAt(vo), vertexValue(p), 1e-4f);
            }
    }
}

// Arc-length refinement adds its count of vertices (knots) between the
// first and the last value only; one value alone is inserted plainly.
TEST_F(GU_SurfaceEditTest, ArcLengthRefinementFillsTheRange)
{
    struct Case {
        const char *what;
        std::vector<float> values;
        int count, vertices;
    } cases[] = {
        {"two values, three more", {0.25f, 0.75f}, 3, 7},
        {"three values: the ends count", {0.25f, 0.5f, 0.75f}, 3, 7},
        {"one value", {0.5f}, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 2, 1, 1);
        p->getVertex(1).getPt()->setPos(UT_Vector4(1, 0, 0, 1));
        EXPECT_EQ(d.refine(c.values.data(), int(c.values.size()), nullptr, 0, c.count, 1, 1,
                           nullptr, UTgetInterrupt()),
                  0);
        ASSERT_EQ(p->getVertexCount(), c.vertices);
        float prev = -1;
        for (int i = 0; i < p->getVertexCount(); i++) {
            const float x = p->getVertex(unsigned(i)).getPos().x();
            EXPECT_GT(x, prev) << i;
            EXPECT_NEAR(p->getVertex(unsigned(i)).getPos().y(), 0, 1e-6f);
            prev = x;
        }
        EXPECT_NEAR(p->getVertex(1).getPos().x(), c.values.front(), 1e-5f);
    }
}

// Arc-length refinement of a NURB curve between values that are not knots
// (0.25 and 0.75 of the domain 0 .. 3: 0.75 and 2.25). Inserting them with
// no copy would leave no breakpoint at either value, the knot search would
// find none and the range refinement would then run over the whole curve,
// putting knots outside the asked range (its widest span first: 0.5). So
// each value that is not a knot yet goes in once, and the three new knots
// all land between the two values; the shape is kept.
TEST_F(GU_SurfaceEditTest, ArcLengthRefinementOfACurveStaysBetweenItsValues)
{
    const std::vector<UT_Vector4> cps = wave(6);
    GU_Detail d, d0;
    GU_PrimNURBCurve *curve = makeCurve(d, cps, theKnots, 4);
    GU_PrimNURBCurve *orig = makeCurve(d0, cps, theKnots, 4);
    const float values[] = {0.25f, 0.75f};
    ASSERT_EQ(d.refine(values, 2, nullptr, 0, 3, 1, 1, nullptr, UTgetInterrupt()), 0);
    const std::vector<float> got = knotsOf(*curve);
    ASSERT_EQ(got.size(), theKnots.size() + 2 + 3);
    EXPECT_GE(curve->getBasis()->findKnot(0.75f, 1, 1e-5f), 0);
    EXPECT_GE(curve->getBasis()->findKnot(2.25f, 1, 1e-5f), 0);
    int outside = 0, inside = 0;
    for (float k : got) {
        if (k > 1e-5f && k < 0.75f - 1e-5f)
            outside++;
        if (k > 2.25f + 1e-5f && k < 3 - 1e-5f)
            outside++;
        if (k > 0.75f + 1e-5f && k < 2.25f - 1e-5f)
            inside++;
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(inside, 2 + 3); // knots 1 and 2, and the three new ones
    for (float t : samples(0, 3, 13))
        EXPECT_LT(dist3(eval(*curve, t), eval(*orig, t)), 1e-5f) << t;
}

// Value lists that cannot be held, and counts out of range, are reported
// as errors and change nothing.
TEST_F(GU_SurfaceEditTest, ListsThatCannotBeHeldRaiseAnError)
{
    GU_Detail d;
    GU_PrimNURBCurve *c = makeCurve(d, wave(6), theKnots, 4);
    const std::vector<float> many(size_t(1) << 17, 0.5f);
    struct Case {
        const char *what;
        int nU, count;
    } cases[] = {{"too many values", int(many.size()), 1},
                 {"a huge count", 1, 1 << 30},
                 // Each division walks the range again: past 4096 one
                 // primitive's refinement would run for seconds unpolled.
                 {"more divisions than a cook can afford", 1, 8192}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        UTgetErrorManager()->clearErrors();
        EXPECT_EQ(d.refine(many.data(), k.nU, nullptr, 0, k.count, 1, 1, nullptr, UTgetInterrupt()), -1);
        EXPECT_GE(UTgetErrorSeverity(), int(UT_SEVERITY_ERROR));
        EXPECT_EQ(knotsOf(*c).size(), theKnots.size());
    }
    UTgetErrorManager()->clearErrors();
    EXPECT_EQ(d.cut(many.data(), int(many.size()), nullptr, 0, nullptr, 1, 1, 0, 0, 0, UTgetInterrupt()), -1);
    EXPECT_EQ(d.numPrimitives(), 1u);
    UTgetErrorManager()->clearErrors();
}

// Nothing to do opens no interrupt scope; an interrupt at the second value
// leaves the first value inserted and later primitives unchanged.
TEST_F(GU_SurfaceEditTest, RefinementStopsAtTheInterrupt)
{
    GU_Detail d;
    GU_PrimNURBCurve *a = makeCurve(d, wave(6), theKnots, 4);
    GU_PrimNURBCurve *b = makeCurve(d, wave(6), theKnots, 4);
    gutest::watchPolls(0);
    EXPECT_EQ(d.refine(nullptr, 0, nullptr, 0, 1, 1, 0, nullptr, UTgetInterrupt()), 0);
    EXPECT_EQ(gutest::polls(), 0);
    const float values[] = {0.25f, 0.5f};
    gutest::watchPolls(2);
    EXPECT_EQ(d.refine(values, 2, nullptr, 0, 1, 1, 0, nullptr, UTgetInterrupt()), 1);
    gutest::stopWatchingPolls();
    EXPECT_EQ(knotsOf(*a).size(), theKnots.size() + 1);
    EXPECT_EQ(knotsOf(*b).size(), theKnots.size());
}

// The primitives of an ordered group are edited in the group's order: with
// the second curve listed first, an interrupt at the second poll leaves the
// second curve refined and the first one as it was.
TEST_F(GU_SurfaceEditTest, AnOrderedGroupIsEditedInItsOrder)
{
    GU_Detail d;
    GU_PrimNURBCurve *a = makeCurve(d, wave(6), theKnots, 4);
    GU_PrimNURBCurve *b = makeCurve(d, wave(6), theKnots, 4);
    GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("picked");
    ASSERT_NE(g, nullptr);
    g->add(b, 1);
    g->add(a, 1);
    const float value = 0.5f;
    gutest::watchPolls(2);
    EXPECT_EQ(d.refine(&value, 1, nullptr, 0, 1, 1, 0, g, UTgetInterrupt()), 1);
    gutest::stopWatchingPolls();
    EXPECT_EQ(knotsOf(*b).size(), theKnots.size() + 1);
    EXPECT_EQ(knotsOf(*a).size(), theKnots.size());
}

// Many values into a tall surface go in a few passes with a poll before
// each: the knots gain every value (2u on the domain 0 .. 2), the shape
// stays, and an interrupt at the second poll leaves the first pass only.
TEST_F(GU_SurfaceEditTest, ManyValuesIntoATallSurfacePollBetweenPasses)
{
    const int rows = 20000;
    const std::vector<float> us = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f};
    auto tall = [&](GU_Detail &d) {
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, rows, 5, 4, 4);
        for (int r = 0; r < rows; r++)
            for (int k = 0; k < 5; k++)
                (*s)(unsigned(r), unsigned(k))
                    .getPt()
                    ->setPos(UT_Vector4(float(k), 0.001f * float(r), std::sin(float(r + 3 * k)), 1));
        return s;
    };
    GU_Detail d, d0;
    GU_PrimNURBMesh *s = tall(d), *orig = tall(d0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(d.refine(us.data(), int(us.size()), nullptr, 0, 1, 1, 0, nullptr, UTgetInterrupt()), 0);
    std::vector<float> want = {0, 0, 0, 0, 1, 2, 2, 2, 2};
    for (float u : us)
        want.push_back(2 * u);
    std::sort(want.begin(), want.end());
    const std::vector<float> got = s->getUBasis()->knots();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
    EXPECT_EQ(int(s->getNumCols()), 13);
    for (float u : samples(0, 1, 9))
        for (float v : {0.0f, 0.37f, 1.0f}) {
            UT_Vector4 a, b;
            s->evaluate(a, u, v, 0, 0);
            orig->evaluate(b, u, v, 0, 0);
            EXPECT_LT(dist3(a, b), 1e-3f) << u << " " << v;
        }

    GU_Detail di;
    GU_PrimNURBMesh *si = tall(di);
    gutest::watchPolls(2);
    EXPECT_EQ(di.refine(us.data(), int(us.size()), nullptr, 0, 1, 1, 0, nullptr, UTgetInterrupt()), 1);
    gutest::stopWatchingPolls();
    EXPECT_GT(int(si->getNumCols()), 5);
    EXPECT_LT(int(si->getNumCols()), 13);
}

// Arc-length refinement of a mesh splits the widest column span of the
// range, the first of equal ones, once per division (worked by hand on
// columns at x = 0 and 1); on a tall mesh every division walks every row,
// so the divisions poll the interrupt and a cook's budget can stop them.
TEST_F(GU_SurfaceEditTest, ArcLengthMeshRefinementSplitsWidestSpansAndPolls)
{
    auto mesh = [](GU_Detail &d, int rows) {
        GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, 2, 4, 0, 0, 1);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < 2; c++)
                (*m)(unsigned(r), unsigned(c)).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        return m;
    };
    const float ends[] = {0.0f, 1.0f};
    struct Case {
        const char *what;
        int count;
        std::vector<float> xs;
    } cases[] = {
        {"three divisions", 3, {0, 0.25f, 0.5f, 0.75f, 1}},
        {"five divisions", 5, {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.75f, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimMesh *m = mesh(d, 3);
        ASSERT_EQ(d.refine(ends, 2, nullptr, 0, c.count, 1, 1, nullptr, UTgetInterrupt()), 0);
        ASSERT_EQ(int(m->getNumCols()), int(c.xs.size()));
        for (unsigned r = 0; r < m->getNumRows(); r++)
            for (unsigned k = 0; k < m->getNumCols(); k++) {
                EXPECT_NEAR((*m)(r, k).getPos().x(), c.xs[k], 1e-6f) << r << " " << k;
                EXPECT_NEAR((*m)(r, k).getPos().y(), float(r), 1e-6f) << r << " " << k;
            }
    }
    GU_Detail d;
    GU_PrimMesh *m = mesh(d, 400);
    gutest::watchPolls(10);
    EXPECT_EQ(d.refine(ends, 2, nullptr, 0, 4000, 1, 1, nullptr, UTgetInterrupt()), 1);
    gutest::stopWatchingPolls();
    EXPECT_LT(m->getNumCols(), 20u);
}

// -- Cutting ------------------------------------------------------------------------

GEO_PrimPoly *square(GU_Detail &d)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 0, 1);
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++)
        p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(xy[i][0], xy[i][1], 0, 1));
    return p;
}

std::string polyString(const GEO_Primitive *p)
{
    std::ostringstream os;
    for (int i = 0; i < p->getVertexCount(); i++) {
        const UT_Vector4 &q = p->getVertex(unsigned(i)).getPos();
        os << (i ? " " : "") << "(" << q.x() << "," << q.y() << ")";
    }
    return os.str();
}

TEST_F(GU_SurfaceEditTest, ClosedPolygonsCutIntoPiecesAcrossTheSeam)
{
    struct Case {
        const char *what;
        std::vector<float> values;
        int keepIn, keepOut;
        std::vector<std::string> pieces;
    } cases[] = {
        // Both end pieces hold the seam corner (0,0); joined as they are,
        // the polygon would hold it twice, an edge of no length: the join
        // keeps it once.
        {"keep outside runs across the seam", {0.25f, 0.75f}, 0, 1,
         {"(0,1) (0,0) (1,0)"}},
        {"keep inside", {0.25f, 0.75f}, 1, 0, {"(1,0) (1,1) (0,1)"}},
        {"both", {0.25f, 0.75f}, 1, 1, {"(1,0) (1,1) (0,1)", "(0,1) (0,0) (1,0)"}},
        {"mid-edge values", {0.125f, 0.625f}, 1, 0, {"(0.5,0) (1,0) (1,1) (0.5,1)"}},
        {"one value opens it", {0.5f, -1}, 1, 0, {"(1,1) (0,1) (0,0) (1,0) (1,1)"}},
        {"nothing kept", {0.25f, 0.75f}, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        square(d);
        EXPECT_EQ(d.cut(c.values.data(), int(c.values.size()), nullptr, 0, nullptr, c.keepIn,
                        c.keepOut, 0, 0, 0, UTgetInterrupt()),
                  0);
        std::vector<std::string> got;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            got.push_back(polyString(d.primitive(i)));
        EXPECT_EQ(got, c.pieces);
        EXPECT_EQ(d.primitiveGroups().find("__CUT_DEL__"), nullptr);
    }
}

// An open polygon of 7 vertices on the x axis (real domain 0 .. 6) cut at
// the breakpoints of the unit range 0.1 .. 0.9, that is real 0.6 .. 5.4:
// the vertex indices ceil(0.6) = 1 to floor(5.4) = 5. Without the
// all-breakpoints flag only 1 and 5 cut; with it every index between.
TEST_F(GU_SurfaceEditTest, PolygonBreakpointRangesCutAtVertices)
{
    struct Case {
        const char *what;
        int all;
        std::vector<std::string> pieces;
    } cases[] = {
        {"first and last", 0, {"(1,0) (2,0) (3,0) (4,0) (5,0)"}},
        {"all", 1, {"(1,0) (2,0)", "(2,0) (3,0)", "(3,0) (4,0)", "(4,0) (5,0)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 7, 1, 1);
        for (int i = 0; i < 7; i++)
            p->getVertex(unsigned(i)).getPt()->setPos(UT_Vector4(float(i), 0, 0, 1));
        const float range[] = {0.1f, 0.9f};
        EXPECT_EQ(d.cut(range, 2, nullptr, 0, nullptr, 1, 0, 1, c.all, 0, UTgetInterrupt()), 0);
        std::vector<std::string> got;
        for (unsigned i = 0; i < d.numPrimitives(); i++)
            got.push_back(polyString(d.primitive(i)));
        EXPECT_EQ(got, c.pieces);
    }
}

TEST_F(GU_SurfaceEditTest, CurvesCutAtValuesAndBreakpointRanges)
{
    // Breakpoints 0 .. 6: the unit range 0.1 .. 0.9 holds the five
    // breakpoints 1 .. 5.
    const std::vector<float> knots = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 6, 6, 6};
    // The same curve over 2 .. 8, as a piece of an earlier cut keeps its
    // source's parameters: the outside pieces start at the domain's start
    // (unit 0), not at the real value 0.
    std::vector<float> shifted = knots;
    for (float &k : shifted)
        k += 2;
    const std::vector<UT_Vector4> cps = wave(9);
    struct Case {
        const char *what;
        std::vector<float> values;
        int keepIn, keepOut, atBreakpoints, all;
        std::vector<std::pair<float, float>> pieces; // real ranges of the source
        const std::vector<float> *knots = nullptr;   // the source's, else 0 .. 6
    } cases[] = {
        {"outside, domain 2 .. 8", {0.25f, 0.5f}, 0, 1, 0, 0, {{2.0f, 3.5f}, {5.0f, 8.0f}},
         &shifted},
        {"one bound outside, domain 2 .. 8", {0.5f, -1}, 0, 1, 0, 0, {{2.0f, 5.0f}}, &shifted},
        {"inside, domain 2 .. 8", {0.25f, 0.5f}, 1, 0, 0, 0, {{3.5f, 5.0f}}, &shifted},
        {"two values inside", {0.25f, 0.5f}, 1, 0, 0, 0, {{1.5f, 3.0f}}},
        {"outside", {0.25f, 0.5f}, 0, 1, 0, 0, {{0.0f, 1.5f}, {3.0f, 6.0f}}},
        {"one bound, open curve", {0.5f, -1}, 1, 0, 0, 0, {{3.0f, 6.0f}}},
        {"one bound outside", {0.5f, -1}, 0, 1, 0, 0, {{0.0f, 3.0f}}},
        {"five breakpoints, first and last", {0.1f, 0.9f}, 1, 0, 1, 0, {{1.0f, 5.0f}}},
        {"five breakpoints, all",
         {0.1f, 0.9f}, 1, 0, 1, 1, {{1.0f, 2.0f}, {2.0f, 3.0f}, {3.0f, 4.0f}, {4.0f, 5.0f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d, d0;
        const std::vector<float> &kv = c.knots ? *c.knots : knots;
        makeCurve(d, cps, kv, 4);
        GU_PrimNURBCurve *orig = makeCurve(d0, cps, kv, 4);
        EXPECT_EQ(d.cut(c.values.data(), int(c.values.size()), nullptr, 0, nullptr, c.keepIn,
                        c.keepOut, c.atBreakpoints, c.all, 0, UTgetInterrupt()),
                  0);
        ASSERT_EQ(d.numPrimitives(), unsigned(c.pieces.size()));
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            auto *piece = dynamic_cast<GEO_PrimNURBCurve *>(d.primitive(i));
            ASSERT_NE(piece, nullptr);
            int s, e;
            piece->getBasis()->getValidInterval(s, e);
            const float k0 = piece->getBasis()->getKnot(s), k1 = piece->getBasis()->getKnot(e);
            // The piece traces the source between its two values.
            for (float t : samples(0, 1, 9)) {
                UT_Vector4 a = eval(*piece, k0 + t * (k1 - k0));
                UT_Vector4 b = eval(*orig, c.pieces[i].first +
                                               t * (c.pieces[i].second - c.pieces[i].first));
                EXPECT_LT(dist3(a, b), 1e-4f) << i << " at " << t;
            }
        }
    }
}

// A bicubic surface cut in U and V: the pieces kept are the expected
// rectangles of the 3 x 3 partition of the (u, v) domain.
TEST_F(GU_SurfaceEditTest, SurfacePiecesAreRectanglesOfTheDomain)
{
    struct Case {
        const char *what;
        int keepIn, keepOut;
        std::vector<int> cells; // 3 * row + column of the kept cells
    } cases[] = {
        {"inside both ranges", 1, 0, {4}},
        {"everything else", 0, 1, {0, 1, 2, 3, 5, 6, 7, 8}},
        {"all nine", 1, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    const float us[] = {0.25f, 0.75f}, vs[] = {0.4f, 0.6f};
    const float uEdges[] = {0, 0.25f, 0.75f, 1}, vEdges[] = {0, 0.4f, 0.6f, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d, d0;
        GU_PrimNURBMesh *src[2] = {GU_PrimNURBMesh::build(&d, 6, 6, 4, 4),
                                   GU_PrimNURBMesh::build(&d0, 6, 6, 4, 4)};
        for (GU_PrimNURBMesh *s : src)
            for (int r = 0; r < 6; r++)
                for (int k = 0; k < 6; k++)
                    (*s)(unsigned(r), unsigned(k))
                        .getPt()
                        ->setPos(UT_Vector4(float(k), float(r), std::cos(float(r + 2 * k)), 1));
        EXPECT_EQ(d.cut(us, 2, vs, 2, nullptr, c.keepIn, c.keepOut, 0, 0, 0, UTgetInterrupt()), 0);
        ASSERT_EQ(d.numPrimitives(), unsigned(c.cells.size()));
        std::vector<int> found;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            auto *piece = dynamic_cast<GEO_PrimNURBMesh *>(d.primitive(i));
            ASSERT_NE(piece, nullptr);
            // Which cell the piece's corners sit on.
            UT_Vector4 lo, hi;
            piece->evaluate(lo, 0, 0, 0, 0);
            piece->evaluate(hi, 1, 1, 0, 0);
            int cell = -1;
            for (int k = 0; k < 9 && cell < 0; k++) {
                UT_Vector4 p, q;
                src[1]->evaluate(p, uEdges[k % 3], vEdges[k / 3], 0, 0);
                src[1]->evaluate(q, uEdges[k % 3 + 1], vEdges[k / 3 + 1], 0, 0);
                if (dist3(p, lo) < 1e-4f && dist3(q, hi) < 1e-4f)
                    cell = k;
            }
            found.push_back(cell);
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.cells);
    }
}

// The inside piece of a NURB surface is a new surface on new points: the
// surface itself is deleted with the points nothing else uses, the piece's
// vertices carry the surface's values, and its shape is the source's
// between the values.
TEST_F(GU_SurfaceEditTest, InsidePiecesAreNewSurfacesOnNewPoints)
{
    GU_Detail d, d0;
    const float zero = 0.0f;
    const int off = d.addAttribute("val", 4, GB_ATTRIB_FLOAT, &zero, GEO_VERTEX_DICT);
    ASSERT_GE(off, 0);
    GU_PrimNURBMesh *src[2] = {GU_PrimNURBMesh::build(&d, 6, 6, 4, 4),
                               GU_PrimNURBMesh::build(&d0, 6, 6, 4, 4)};
    for (GU_PrimNURBMesh *s : src)
        for (int r = 0; r < 6; r++)
            for (int k = 0; k < 6; k++)
                (*s)(unsigned(r), unsigned(k))
                    .getPt()
                    ->setPos(UT_Vector4(float(k), float(r), std::cos(float(r + 2 * k)), 1));
    for (unsigned r = 0; r < 6; r++)
        for (unsigned k = 0; k < 6; k++)
            *(*src[0])(r, k).getData().floatAt(off) = 7.0f;
    // A polygon after the surface shares the surface's first corner point,
    // which outlives the surface.
    GEO_Point *corner = (*src[0])(0, 0).getPt();
    GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 2, 1, 0);
    poly->getVertex(0).setPt(corner);
    poly->getVertex(1).setPt(d.appendPoint());
    GB_PrimitiveGroup *only = d.primitiveGroups().newGroup("surface", 0);
    only->add(src[0]);
    const float us[] = {0.25f, 0.75f}, vs[] = {0.4f, 0.6f};
    ASSERT_EQ(d.cut(us, 2, vs, 2, only, 1, 0, 0, 0, 0, UTgetInterrupt()), 0);
    ASSERT_EQ(d.numPrimitives(), 2u);
    EXPECT_EQ(d.primitive(0), poly);
    auto *piece = dynamic_cast<GEO_PrimNURBMesh *>(d.primitive(1));
    ASSERT_NE(piece, nullptr);
    EXPECT_NE(piece, static_cast<GEO_PrimNURBMesh *>(src[0]));
    EXPECT_EQ(only->entries(), 0u);
    // The polygon's two points, then the piece's own.
    const unsigned cvs = piece->getNumRows() * piece->getNumCols();
    ASSERT_EQ(d.numPoints(), cvs + 2u);
    EXPECT_EQ(d.point(0), corner);
    EXPECT_EQ(poly->getVertex(0).getPt(), corner);
    for (unsigned r = 0; r < piece->getNumRows(); r++)
        for (unsigned k = 0; k < piece->getNumCols(); k++) {
            EXPECT_EQ(*(*piece)(r, k).getData().floatAt(off), 7.0f);
            EXPECT_EQ((*piece)(r, k).getPt()->getNum(), int(2 + r * piece->getNumCols() + k));
        }
    for (float u : {0.0f, 0.3f, 1.0f})
        for (float v : {0.0f, 0.5f, 1.0f}) {
            UT_Vector4 p, q;
            piece->evaluate(p, u, v, 0, 0);
            src[1]->evaluate(q, 0.25f + 0.5f * u, 0.4f + 0.2f * v, 0, 0);
            EXPECT_LT(dist3(p, q), 1e-4f) << u << " " << v;
        }
}

// Every cut primitive is deleted and its pieces are appended in the order
// they are made, on points appended in that order: the primitives left
// alone keep their place ahead of the pieces, and the user's groups lose
// the cut primitives without gaining their pieces.
TEST_F(GU_SurfaceEditTest, PiecesFollowTheUncutPrimitivesInTheOrderMade)
{
    struct Case {
        const char *what;
        std::vector<float> us, vs;
        int keepIn, keepOut;
        int nurbFirst;                // the NURB surface ahead of the mesh
        std::vector<std::string> out; // "poly", or "mesh"/"nurb" pieces
    } cases[] = {
        {"inside in U", {0.25f, 0.75f}, {}, 1, 0, 0, {"poly", "mesh", "nurb"}},
        {"inside in U, surface first", {0.25f, 0.75f}, {}, 1, 0, 1, {"poly", "nurb", "mesh"}},
        {"inside in U and V", {0.25f, 0.75f}, {0.4f, 0.6f}, 1, 0, 0, {"poly", "mesh", "nurb"}},
        {"inside in V only", {}, {0.4f, 0.6f}, 1, 0, 0, {"poly", "mesh", "nurb"}},
        {"single U bound", {0.25f, -1}, {}, 1, 0, 0, {"poly", "mesh", "nurb"}},
        {"outside in U", {0.25f, 0.75f}, {}, 0, 1, 0, {"poly", "mesh", "mesh", "nurb", "nurb"}},
        {"both in U", {0.25f, 0.75f}, {}, 1, 1, 1,
         {"poly", "nurb", "nurb", "nurb", "mesh", "mesh", "mesh"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_Primitive *mesh = nullptr, *nurb = nullptr;
        auto addMesh = [&] { mesh = GU_PrimMesh::build(&d, 3, 5, 1, 0, 0, 1); };
        auto addNurb = [&] { nurb = GU_PrimNURBMesh::build(&d, 6, 6, 4, 4); };
        if (c.nurbFirst) {
            addNurb();
            addMesh();
        } else {
            addMesh();
            addNurb();
        }
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(nurb, nullptr);
        // A polygon outside the group, after both, on the surface's first
        // corner and a point of its own.
        GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 2, 1, 0);
        GEO_Point *corner = static_cast<GEO_Hull *>(nurb)->getVertex(0u, 0u).getPt();
        GEO_Point *own = d.appendPoint();
        poly->getVertex(0).setPt(corner);
        poly->getVertex(1).setPt(own);
        GB_PrimitiveGroup *sel = d.primitiveGroups().newGroup("sel", 0);
        sel->add(mesh);
        sel->add(nurb);
        GB_PrimitiveGroup *other = d.primitiveGroups().newGroup("other", 0);
        other->add(poly);
        ASSERT_EQ(d.cut(c.us.data(), int(c.us.size()), c.vs.data(), int(c.vs.size()), sel,
                        c.keepIn, c.keepOut, 0, 0, 0, UTgetInterrupt()),
                  0);
        std::vector<std::string> got;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            got.push_back(p == poly                           ? "poly"
                          : p->getTypeId() == GEOPRIMMESH     ? "mesh"
                          : p->getTypeId() == GEOPRIMNURBSURF ? "nurb"
                                                              : "other type");
            EXPECT_TRUE(p != mesh && p != nurb) << "primitive " << i << " was cut";
        }
        EXPECT_EQ(got, c.out);
        EXPECT_EQ(sel->entries(), 0u);
        EXPECT_EQ(other->entries(), 1u);
        EXPECT_TRUE(other->contains(poly));
        // The polygon's two points first, then each piece's own points in
        // vertex order, one piece after the other.
        ASSERT_GE(d.numPoints(), 2u);
        EXPECT_EQ(d.point(0), corner);
        EXPECT_EQ(d.point(1), own);
        int next = 2;
        for (unsigned i = 1; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            for (unsigned v = 0; v < unsigned(p->getVertexCount()); v++)
                ASSERT_EQ(p->getVertex(v).getPt()->getNum(), next++)
                    << "primitive " << i << " vertex " << v;
        }
        EXPECT_EQ(d.numPoints(), unsigned(next));
    }
}

// A mesh wrapped both ways, cut at one U and one V value, is opened in
// both directions and survives.
TEST_F(GU_SurfaceEditTest, HullWrappedBothWaysSurvivesSingleCuts)
{
    for (int keep = 0; keep < 3; keep++) {
        SCOPED_TRACE(keep);
        GU_Detail d;
        GU_PrimMesh *m = GU_PrimMesh::build(&d, 4, 5, 4, 1, 1, 1);
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 5; k++)
                (*m)(unsigned(r), unsigned(k)).getPt()->setPos(UT_Vector4(float(k), float(r), 0, 1));
        const float u[] = {0.5f, -1}, v[] = {0.25f, -1};
        EXPECT_EQ(d.cut(u, 2, v, 2, nullptr, keep != 1, keep != 0, 0, 0, 0, UTgetInterrupt()), 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        auto *h = static_cast<GEO_Hull *>(d.primitive(0));
        EXPECT_FALSE(h->isWrappedU());
        EXPECT_FALSE(h->isWrappedV());
        // A column inserted at 2.5, and the first column and row repeated
        // as the closing ones.
        EXPECT_EQ(h->getNumCols(), 7u);
        EXPECT_EQ(h->getNumRows(), 5u);
        // Opened at the values: the first column starts at the old column
        // 2.5, the first row at the old row 1.
        EXPECT_NEAR(h->getVertex(0, 0).getPos().x(), 2.5f, 1e-5f);
        EXPECT_NEAR(h->getVertex(0, 0).getPos().y(), 1.0f, 1e-5f);
    }
}

// -- Extraction -----------------------------------------------------------------------

TEST_F(GU_SurfaceEditTest, ExtractionMakesPointsIsoparmsAndProfiles)
{
    // Points at the breakpoints of a closed polygon over the full range:
    // one per vertex and a copy of the first.
    {
        GU_Detail d;
        square(d);
        const float full[] = {0, 1};
        GB_PointGroup *made = d.pointGroups().newGroup("made", 0);
        EXPECT_EQ(d.extract(full, 2, nullptr, 0, nullptr, made, 1, 1, 1, UTgetInterrupt()), 0);
        EXPECT_EQ(made->entries(), 5);
        EXPECT_EQ(d.numPoints(), 9u);
    }
    // Isoparm extraction from a curve makes points at the values; without
    // keepOriginal only they remain.
    {
        GU_Detail d;
        makeCurve(d, wave(6), theKnots, 4);
        const float us[] = {0, 0.5f, 1};
        EXPECT_EQ(d.extract(us, 3, nullptr, 0, nullptr, nullptr, 0, 0, 0, UTgetInterrupt()), 0);
        EXPECT_EQ(d.numPrimitives(), 0u);
        ASSERT_EQ(d.numPoints(), 3u);
        GU_Detail d0;
        GU_PrimNURBCurve *orig = makeCurve(d0, wave(6), theKnots, 4);
        EXPECT_LT(dist3(d.point(1)->getPos(), eval(*orig, 1.5f)), 1e-5f);
    }
    // Isoparms of a surface at two U and one V values; profiles keep the
    // surface whatever keepOriginal says.
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 5, 4, 4);
        const float us[] = {0.25f, 0.75f}, vs[] = {0.5f};
        EXPECT_EQ(d.extract(us, 2, vs, 1, nullptr, nullptr, type, 0, 0, UTgetInterrupt()), 0);
        if (type == 0) {
            EXPECT_EQ(d.numPrimitives(), 3u);
            for (unsigned i = 0; i < d.numPrimitives(); i++)
                EXPECT_EQ(d.primitive(i)->getTypeId(), unsigned(GEOPRIMNURBCURVE));
        } else {
            ASSERT_EQ(d.numPrimitives(), 1u);
            ASSERT_NE(s->getProfiles(), nullptr);
            EXPECT_EQ(s->getProfiles()->numProfileCurves(), 3u);
        }
    }
    // Points of primitives that are neither faces nor hulls: one per (u, v)
    // pair, on the primitive (a unit sphere about (1, 2, 3)).
    {
        GU_Detail d;
        GU_SphereParms sp;
        sp.detail = &d;
        sp.transform.identity();
        sp.transform.translate(1, 2, 3);
        ASSERT_NE(GU_PrimSphere::build(sp, GEOPRIMSPHERE), nullptr);
        const unsigned before = d.numPoints();
        const float us[] = {0.1f, 0.6f}, vs[] = {0.3f, 0.7f, 0.9f};
        EXPECT_EQ(d.extract(us, 2, vs, 3, nullptr, nullptr, 1, 1, 0, UTgetInterrupt()), 0);
        ASSERT_EQ(d.numPoints(), before + 6);
        for (unsigned i = before; i < d.numPoints(); i++) {
            const UT_Vector4 &p = d.point(i)->getPos();
            EXPECT_NEAR(std::hypot(p.x() - 1, p.y() - 2, p.z() - 3), 1.0, 1e-4) << i;
        }
    }
    // A flat spline surface in the XY plane with point normals along x: an
    // extracted point takes the surface's normal, along z.
    {
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 5, 5, 4, 4);
        const float x[3] = {1, 0, 0};
        const int n = d.addAttribute("N", 12, GB_ATTRIB_VECTOR, x, GEO_POINT_DICT);
        ASSERT_GE(n, 0);
        for (unsigned r = 0; r < 5; r++)
            for (unsigned c = 0; c < 5; c++) {
                GEO_Point *pt = (*s)(r, c).getPt();
                pt->setPos(UT_Vector4(float(c), float(r), 0, 1));
                float *nv = pt->getData().floatAt(n);
                nv[0] = 1;
                nv[1] = nv[2] = 0;
            }
        const float half[] = {0.5f};
        EXPECT_EQ(d.extract(half, 1, half, 1, nullptr, nullptr, 1, 1, 0, UTgetInterrupt()), 0);
        ASSERT_EQ(d.numPoints(), 26u);
        const float *got = d.point(25)->getData().floatAt(n);
        EXPECT_NEAR(std::fabs(got[2]), 1.0f, 1e-4f);
        EXPECT_NEAR(got[0], 0.0f, 1e-4f);
        EXPECT_NEAR(got[1], 0.0f, 1e-4f);
    }
    // Profiles asked for at breakpoints with a single value make none, and
    // the surface still stays.
    {
        GU_Detail d;
        GU_PrimNURBMesh::build(&d, 5, 5, 4, 4);
        const float one[] = {0.5f};
        EXPECT_EQ(d.extract(one, 1, one, 1, nullptr, nullptr, 2, 0, 1, UTgetInterrupt()), 0);
        ASSERT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.primitive(0)->getTypeId(), unsigned(GEOPRIMNURBSURF));
        EXPECT_EQ(d.numPoints(), 25u);
    }
}

// A surface wrapped in U, extracted at breakpoints over its full range.
// Isoparms leave out the seam (the last breakpoint repeats the first);
// profiles leave it out only when the real range runs exactly from 0 to
// the number of breakpoints less one: breakpoints 0, 2, 5 and 7 give
// isoparms at 0, 2 and 5 but profiles at 0, 2, 5 and 7, while 0, 1, 2 and
// 3 give both at 0, 1 and 2.
TEST_F(GU_SurfaceEditTest, WrappedBreakpointsGiveIsoparmsAndProfiles)
{
    auto wrapped = [](GU_Detail &d, const std::vector<float> &knots) {
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 3, 2, 2, 1, 0);
        auto *b = static_cast<GB_NURBBasis *>(s->getUBasis());
        // Order 2, three columns, wrapped and end-interpolated.
        b->knots() = knots;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 3; c++)
                (*s)(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(std::cos(2.1f * float(c)), std::sin(2.1f * float(c)),
                                        float(r), 1));
        return s;
    };
    struct Case {
        const char *name;
        std::vector<float> knots, isoparms, profiles;
    } cases[] = {
        {"range past the breakpoint count", {0, 0, 2, 5, 7, 7}, {0, 2, 5}, {0, 2, 5, 7}},
        {"range of the breakpoint count", {0, 0, 1, 2, 3, 3}, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            GU_Detail d;
            GU_PrimNURBMesh *s = wrapped(d, c.knots);
            std::vector<float> bp;
            s->getUBasis()->getBreakpoints(bp);
            ASSERT_EQ(bp, std::vector<float>(c.knots.begin() + 1, c.knots.end() - 1));
            const float full[] = {0, 1};
            EXPECT_EQ(d.extract(full, 2, nullptr, 0, nullptr, nullptr, 0, 1, 1, UTgetInterrupt()),
                      0);
            std::vector<float> at;
            for (unsigned i = 1; i < d.numPrimitives(); i++) {
                // The isoparm at u passes through the surface at (u, v start).
                UT_Vector4 p = d.primitive(i)->getVertex(0).getPos();
                for (float u : bp) {
                    UT_Vector4 q;
                    float uu, uv;
                    s->realToUnitDomain(u, 0, uu, uv);
                    s->evaluate(q, uu, 0, 0, 0);
                    if (dist3(p, q) < 1e-4f) {
                        at.push_back(u);
                        break;
                    }
                }
            }
            EXPECT_EQ(at, c.isoparms);
        }
        {
            GU_Detail d;
            GU_PrimNURBMesh *s = wrapped(d, c.knots);
            const float full[] = {0, 1};
            EXPECT_EQ(d.extract(full, 2, nullptr, 0, nullptr, nullptr, 2, 1, 1, UTgetInterrupt()),
                      0);
            ASSERT_NE(s->getProfiles(), nullptr);
            std::vector<float> at;
            const GEO_Profiles *pr = s->getProfiles();
            for (unsigned i = 0; i < pr->numProfilePoints(); i += 2)
                at.push_back(pr->getProfilePoint(i).x());
            EXPECT_EQ(at, c.profiles);
        }
    }
}

// -- Against OpenCASCADE -------------------------------------------------------------

// The fixture written by tests/references/ref_surface_edit.cpp: rows keyed
// by their first two words.
std::map<std::string, std::vector<double>> occtFixture()
{
    std::map<std::string, std::vector<double>> rows;
    std::ifstream is(kvtest::sourceDir() + "/tests/references/fixtures/surface_edit.txt");
    std::string line;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::string a, b;
        ls >> a;
        if (a != "raise")
            ls >> b;
        if (a == "segment") {
            std::string c;
            ls >> c;
            b += " " + c;
        }
        std::vector<double> v;
        double x;
        while (ls >> x)
            v.push_back(x);
        rows[a + (b.empty() ? "" : " " + b)] = v;
    }
    return rows;
}

TEST_F(GU_SurfaceEditTest, KnotsPiecesAndRaisedOrdersMatchOpenCascade)
{
    std::map<std::string, std::vector<double>> ref = occtFixture();
    ASSERT_FALSE(ref.empty());
    const std::vector<UT_Vector4> cps = wave(6);
    // Geom_BSplineCurve::InsertKnot.
    struct Insert {
        const char *name;
        std::vector<float> values;
        int count;
    } inserts[] = {{"one", {0.25f}, 1},
                   {"three", {0.25f, 0.5f, 0.75f}, 1},
                   {"twice", {0.5f}, 2},
                   {"existing", {1.0f / 3.0f}, 1}};
    for (const Insert &c : inserts) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_PrimNURBCurve *curve = makeCurve(d, cps, theKnots, 4);
        d.refine(c.values.data(), int(c.values.size()), nullptr, 0, c.count, 1, 0, nullptr,
                 UTgetInterrupt());
        const std::vector<double> &want = ref[std::string("knots ") + c.name];
        std::vector<float> got = knotsOf(*curve);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-5) << i;
    }
    // Geom_BSplineCurve::RemoveKnot, one copy per pass.
    for (int passes = 1; passes <= 3; passes++) {
        SCOPED_TRACE(passes);
        GU_Detail d;
        GU_PrimNURBCurve *curve = makeCurve(d, cps, theKnots, 4);
        const float half = 0.5f;
        d.refine(&half, 1, nullptr, 0, 3, 1, 0, nullptr, UTgetInterrupt());
        d.unrefine(0, 1, -1, -1, passes, 1, 1e-4f, 1e-4f, nullptr, UTgetInterrupt());
        ASSERT_EQ(ref["removed " + std::to_string(passes)].size(), 1u);
        EXPECT_EQ(double(knotsOf(*curve).size()), ref["removed " + std::to_string(passes)][0]);
    }
    // Geom_BSplineCurve::Segment against the pieces of cuts.
    const std::vector<float> nine = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 6, 6, 6};
    struct Piece {
        const char *key;
        std::vector<float> values;
        int keepIn, keepOut, atBreakpoints, all;
        unsigned index;
    } pieces[] = {{"segment 1.5 3", {0.25f, 0.5f}, 1, 0, 0, 0, 0},
                  {"segment 0 1.5", {0.25f, 0.5f}, 0, 1, 0, 0, 0},
                  {"segment 3 6", {0.25f, 0.5f}, 0, 1, 0, 0, 1},
                  {"segment 1 5", {0.1f, 0.9f}, 1, 0, 1, 0, 0},
                  {"segment 1 2", {0.1f, 0.9f}, 1, 0, 1, 1, 0}};
    for (const Piece &c : pieces) {
        SCOPED_TRACE(c.key);
        GU_Detail d;
        makeCurve(d, wave(9), nine, 4);
        d.cut(c.values.data(), int(c.values.size()), nullptr, 0, nullptr, c.keepIn, c.keepOut,
              c.atBreakpoints, c.all, 0, UTgetInterrupt());
        ASSERT_GT(d.numPrimitives(), c.index);
        auto *piece = static_cast<GEO_PrimNURBCurve *>(d.primitive(c.index));
        const std::vector<double> &want = ref[c.key];
        ASSERT_EQ(want.size(), 27u);
        int s, e;
        piece->getBasis()->getValidInterval(s, e);
        const float k0 = piece->getBasis()->getKnot(s), k1 = piece->getBasis()->getKnot(e);
        for (int i = 0; i < 9; i++) {
            UT_Vector4 p = eval(*piece, k0 + (k1 - k0) * float(i) / 8.0f);
            EXPECT_NEAR(p.x(), want[size_t(3 * i)], 1e-4) << i;
            EXPECT_NEAR(p.y(), want[size_t(3 * i + 1)], 1e-4) << i;
            EXPECT_NEAR(p.z(), want[size_t(3 * i + 2)], 1e-4) << i;
        }
    }
    // Geom_BSplineCurve::IncreaseDegree to order 5.
    {
        GU_Detail d;
        GU_PrimNURBCurve *curve = makeCurve(d, cps, theKnots, 4);
        ASSERT_GE(curve->raiseOrder(5), 0);
        EXPECT_EQ(curve->getOrder(), 5);
        const std::vector<double> &want = ref["raise"];
        ASSERT_EQ(want.size(), 39u);
        for (int i = 0; i < 13; i++) {
            UT_Vector4 p = eval(*curve, 3.0f * float(i) / 12.0f);
            EXPECT_NEAR(p.x(), want[size_t(3 * i)], 1e-5) << i;
            EXPECT_NEAR(p.y(), want[size_t(3 * i + 1)], 1e-5) << i;
            EXPECT_NEAR(p.z(), want[size_t(3 * i + 2)], 1e-5) << i;
        }
    }
}

} // namespace

// Extraction rules the tests above leave open, with counts worked by hand.
TEST_F(GU_SurfaceEditTest, ExtractionFromMeshesBreakpointToleranceAndGroups)
{
    // Profiles asked for on a mesh give the mesh's isoparm (a polygon).
    {
        GU_Detail d;
        GU_PrimMesh::build(&d, 3, 4, 0, 0, 0, 1);
        const float us[] = {0.5f};
        EXPECT_EQ(d.extract(us, 1, nullptr, 0, nullptr, nullptr, 2, 1, 0, UTgetInterrupt()), 0);
        ASSERT_EQ(d.numPrimitives(), 2u);
        EXPECT_EQ(d.primitive(1)->getTypeId(), unsigned(GEOPRIMPOLY));
    }
    // Points at the breakpoints of a mesh wrapped in U over the full range:
    // the seam column is not repeated, 4 columns x 2 rows new points.
    {
        GU_Detail d;
        GU_PrimMesh::build(&d, 2, 4, 0, 1, 0, 1);
        const float full[] = {0, 1};
        EXPECT_EQ(d.extract(full, 2, full, 2, nullptr, nullptr, 1, 1, 1, UTgetInterrupt()), 0);
        EXPECT_EQ(d.numPoints(), 8u + 8u);
    }
    // Breakpoints 0..3 of the curve; a range ending short of breakpoint 1 by
    // less than 1e-5 still takes it, by more does not.
    struct Case {
        float short_by;
        unsigned points;
    } cases[] = {{0.5e-5f, 2}, {3e-5f, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.short_by);
        GU_Detail d;
        makeCurve(d, wave(6), theKnots, 4);
        const unsigned before = d.numPoints();
        const float range[] = {0, (1 - c.short_by) / 3};
        EXPECT_EQ(d.extract(range, 2, nullptr, 0, nullptr, nullptr, 1, 1, 1, UTgetInterrupt()),
                  0);
        EXPECT_EQ(d.numPoints(), before + c.points);
    }
    // Without keepOriginal and with a group, only the group's primitives
    // and their points go; the other square and the new point stay.
    {
        GU_Detail d;
        square(d);
        square(d);
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("sel", 0);
        g->add(d.primitive(0));
        const float us[] = {0.5f};
        EXPECT_EQ(d.extract(us, 1, nullptr, 0, g, nullptr, 1, 0, 0, UTgetInterrupt()), 0);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(d.numPoints(), 5u);
    }
}
