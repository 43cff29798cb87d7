// Stitching: seam points of faces and hulls by bias, the order of the
// pairs, the breakpoints put in around seams (the curve keeps its shape,
// checked with scipy's BSpline), tangent alignment, and attachment to a
// target hull.
#include "gu/spline/GU_Stitch.h"

#include "GU_CurveFitSupport.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Hull.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GU_StitchTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }
};

// Open polygon i from (2i, 0, 0) to (2i + 1.5, 1, 0) with w = 1 + i.
GEO_Face *stitchPoly(GU_Detail &d, int i, int n = 3)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, 1, 1);
    for (int k = 0; k < n; k++) {
        const float t = float(k) / float(n - 1);
        p->getVertex(unsigned(k)).getPt()->setPos(
            UT_Vector4(2.0f * float(i) + 1.5f * t, t, 0.0f, 1.0f + float(i)));
    }
    return p;
}

UT_Vector4 firstPos(const GEO_Primitive *p) { return p->getVertex(0).getPos(); }
UT_Vector4 lastPos(const GEO_Primitive *p)
{
    return p->getVertex(unsigned(p->getVertexCount() - 1)).getPos();
}

void expectNear4(const UT_Vector4 &a, const UT_Vector4 &b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
    EXPECT_NEAR(a.w(), b.w(), tol);
}

std::vector<GEO_Primitive *> allPrims(GU_Detail &d)
{
    std::vector<GEO_Primitive *> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        out.push_back(d.primitive(i));
    return out;
}

} // namespace

TEST_F(GU_StitchTest, FaceSeamsMeetByBias)
{
    struct Case {
        float bias;
        int loop;
    };
    const Case cases[] = {{0.0f, 0}, {1.0f, 0}, {0.5f, 0}, {0.5f, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "bias " << c.bias << " loop " << c.loop);
        GU_Detail d;
        std::vector<UT_Vector4> starts, ends;
        for (int i = 0; i < 3; i++) {
            GEO_Face *f = stitchPoly(d, i);
            starts.push_back(firstPos(f));
            ends.push_back(lastPos(f));
        }
        GU_StitchParms parms;
        parms.bias = c.bias;
        parms.doStitch = 1;
        parms.loop = c.loop;
        parms.tolerance = 0.0f;
        ASSERT_EQ(d.stitch(parms), 0);
        EXPECT_EQ(parms.group, nullptr);
        EXPECT_EQ(d.primitiveGroups().head(), nullptr);
        const std::vector<GEO_Primitive *> out = allPrims(d);
        ASSERT_EQ(out.size(), 3u);
        // Pairs (1, 2) and (0, 1): the end of i meets the start of i + 1.
        for (int i = 0; i < 2; i++) {
            const UT_Vector4 want = ends[size_t(i)] * (1.0f - c.bias) + starts[size_t(i + 1)] * c.bias;
            expectNear4(lastPos(out[size_t(i)]), want);
            expectNear4(firstPos(out[size_t(i + 1)]), want);
        }
        if (c.loop) {
            // The closing pair joins the start of 0 to the end of 2.
            const UT_Vector4 want = starts[0] * (1.0f - c.bias) + ends[2] * c.bias;
            expectNear4(firstPos(out[0]), want);
            expectNear4(lastPos(out[2]), want);
        }
        // Tolerance 0 still puts breakpoints 0.0001 beside every seam.
        EXPECT_GT(out[1]->getVertexCount(), 3);
    }
}

TEST_F(GU_StitchTest, WrapClosesASingleFaceOnItself)
{
    // One member with the wrap on: the closing pair is the face with
    // itself, its start (1 - leftU) meeting its end (1 - rightU) by bias.
    // Without the wrap nothing is stitched.
    for (int loop : {0, 1}) {
        SCOPED_TRACE(loop);
        GU_Detail d;
        GEO_Face *f = stitchPoly(d, 0);
        const UT_Vector4 start = firstPos(f), end = lastPos(f);
        GU_StitchParms parms;
        parms.bias = 0.25f;
        parms.doStitch = 1;
        parms.loop = loop;
        parms.tolerance = 0.0f;
        ASSERT_EQ(d.stitch(parms), 0);
        const std::vector<GEO_Primitive *> out = allPrims(d);
        ASSERT_EQ(out.size(), 1u);
        const UT_Vector4 want = start * 0.75f + end * 0.25f;
        expectNear4(firstPos(out[0]), loop ? want : start);
        expectNear4(lastPos(out[0]), loop ? want : end);
    }
}

TEST_F(GU_StitchTest, OutputGroupsAndRefusals)
{
    GU_Detail d;
    stitchPoly(d, 0);
    stitchPoly(d, 1);
    std::vector<GB_Group *> names(3, nullptr);
    GU_StitchParms parms;
    parms.groupNames = &names;
    ASSERT_EQ(d.stitch(parms), 0);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_STREQ(names[3]->getName(), "__gustitch3");
    EXPECT_EQ(d.primitiveGroups().find("__GU_STITCH_ALL__"), nullptr);

    // A face as the target is refused before anything changes.
    GU_StitchParms bad;
    bad.target = d.primitive(0);
    EXPECT_EQ(d.stitch(bad), -1);
    EXPECT_GE(UTfindError("GU", GU_STITCH_ERR_TARGET), 0);
}

// A collapsed extent is opened by 0.0001 before the seams are worked:
// downwards from its start when that leaves room above 0, else upwards from
// its end. The record keeps the opened extents.
TEST_F(GU_StitchTest, CollapsedExtentsAreOpened)
{
    struct Case {
        float start, wantStart, wantEnd;
    } cases[] = {{0.5f, 0.4999f, 0.5f}, {0.0f, 0.0f, 0.0001f}, {0.00005f, 0.00005f, 0.00015f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        GU_Detail d;
        stitchPoly(d, 0);
        stitchPoly(d, 1);
        GU_StitchParms parms;
        parms.leftStart = parms.leftEnd = c.start;
        parms.rightStart = parms.rightEnd = c.start;
        ASSERT_EQ(d.stitch(parms), 0);
        EXPECT_FLOAT_EQ(parms.leftStart, c.wantStart);
        EXPECT_FLOAT_EQ(parms.leftEnd, c.wantEnd);
        EXPECT_FLOAT_EQ(parms.rightStart, c.wantStart);
        EXPECT_FLOAT_EQ(parms.rightEnd, c.wantEnd);
    }
}

// The stitch's output group is a group of its own: a group of the detail
// under that name (a file or a Group operator may name groups anything) is
// neither emptied, filled, handed out nor destroyed, and the seams are
// those made without it.
TEST_F(GU_StitchTest, AGroupOfTheOutputNameIsLeftAlone)
{
    struct Case {
        const char *name;
        bool handOut;  // groupNames given (three entries already)
    } cases[] = {{"__gu_stitch__", false}, {"__gustitch3", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same stitch twice, without and with the user's group.
        std::vector<UT_Vector4> ends[2];
        for (int withUser = 0; withUser < 2; withUser++) {
            GU_Detail d;
            GEO_Face *a = stitchPoly(d, 0);
            GEO_Face *b = stitchPoly(d, 1);
            GEO_Face *own = stitchPoly(d, 5);
            GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in", 0);
            in->add(a, 1);
            in->add(b, 1);
            GB_PrimitiveGroup *user = nullptr;
            if (withUser) {
                user = d.primitiveGroups().newGroup(c.name, 0);
                user->add(own);
            }
            std::vector<GB_Group *> names(3, nullptr);
            GU_StitchParms parms;
            parms.group = in;
            parms.groupNames = c.handOut ? &names : nullptr;
            ASSERT_EQ(d.stitch(parms), 0);
            for (GEO_Primitive *p : allPrims(d))
                if (p != own) {
                    ends[withUser].push_back(firstPos(p));
                    ends[withUser].push_back(lastPos(p));
                }
            if (c.handOut) {
                ASSERT_EQ(names.size(), 4u);
                EXPECT_NE(names[3], user);
                EXPECT_TRUE(names[3]->isInternal());
            }
            if (!withUser)
                continue;
            ASSERT_EQ(d.primitiveGroups().find(c.name), user);
            EXPECT_FALSE(user->isInternal());
            EXPECT_EQ(user->entries(), 1);
            EXPECT_TRUE(user->contains(own));
        }
        ASSERT_EQ(ends[1].size(), ends[0].size());
        ASSERT_FALSE(ends[0].empty());
        for (size_t i = 0; i < ends[0].size(); i++)
            expectNear4(ends[1][i], ends[0][i]);
    }
}

TEST_F(GU_StitchTest, HullColumnsMeet)
{
    GU_Detail d;
    std::vector<GU_PrimMesh *> meshes;
    for (int k = 0; k < 2; k++) {
        GU_PrimMesh *m = GU_PrimMesh::build(&d, 3, 4, 4, 0, 0, 1);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned c = 0; c < 4; c++)
                m->getVertex(r, c).getPt()->setPos(
                    UT_Vector4(float(c) + 3.5f * float(k), float(r), 0.3f * float(k), 1));
        meshes.push_back(m);
    }
    GU_StitchParms parms;
    parms.doStitch = 1;
    parms.bias = 0.5f;
    ASSERT_EQ(d.stitch(parms), 0);
    ASSERT_EQ(d.numPrimitives(), 2u);
    auto *a = dynamic_cast<GEO_Hull *>(d.primitive(0));
    auto *b = dynamic_cast<GEO_Hull *>(d.primitive(1));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->getNumRows(), b->getNumRows());
    for (unsigned r = 0; r < a->getNumRows(); r++) {
        SCOPED_TRACE(r);
        const UT_Vector4 &p = a->getVertex(r, a->getNumCols() - 1).getPos();
        const UT_Vector4 &q = b->getVertex(r, 0).getPos();
        expectNear4(p, q);
        EXPECT_NEAR(p.x(), 3.25f, 1e-5);
        EXPECT_NEAR(p.z(), 0.15f, 1e-5);
    }
}

TEST_F(GU_StitchTest, SeamBreakpointsKeepTheCurve)
{
    GU_Detail d;
    const std::vector<UT_Vector4> cvs = {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, -1, 1, 1},
                                         {3, 1, 0, 1}, {4, 0, 2, 1}};
    const std::vector<float> knots = {0, 0, 0, 0, 0.5f, 1, 1, 1, 1};
    GU_PrimNURBCurve *c = gufit::makeCurve(d, cvs, knots, 4);
    std::ostringstream req;
    const std::vector<float> ts = {0.0f, 0.1f, 0.3f, 0.45f, 0.5f, 0.62f, 0.9f, 1.0f};
    req << "4 5 " << ts.size() << "\n";
    for (float k : knots)
        req << k << " ";
    req << "\n";
    for (const UT_Vector4 &p : cvs)
        req << p.x() << " " << p.y() << " " << p.z() << "\n";
    for (float t : ts)
        req << t << "\n";
    const auto ref = gufit::runReference(req.str(), "stitch_ref.py");
    ASSERT_EQ(ref.size(), ts.size());
    int mid = -1, prev = -1, next = -1;
    ASSERT_EQ(GUfindFaceSeam(c, 0.3f, 0.05f, mid, prev, next), 0);
    // The seam knot has full multiplicity and the seam vertex lies on it.
    EXPECT_GT(c->getVertexCount(), 5 + 2);
    EXPECT_EQ(prev, mid - 1);
    EXPECT_EQ(next, mid + 1);
    UT_Vector4 at = gufit::eval(*c, 0.3f);
    EXPECT_LT(gufit::dist3(c->getVertex(unsigned(mid)).getPos(), at), 1e-5);
    for (size_t i = 0; i < ts.size(); i++) {
        SCOPED_TRACE(ts[i]);
        const UT_Vector4 p = gufit::eval(*c, ts[i]);
        EXPECT_NEAR(p.x(), ref[i][0], 1e-5);
        EXPECT_NEAR(p.y(), ref[i][1], 1e-5);
        EXPECT_NEAR(p.z(), ref[i][2], 1e-5);
    }
    // Seams at the ends: prev = mid = 0, next = mid = last.
    ASSERT_EQ(GUfindFaceSeam(c, 0.0f, 0.05f, mid, prev, next), 0);
    EXPECT_EQ(mid, 0);
    EXPECT_EQ(prev, 0);
    ASSERT_EQ(GUfindFaceSeam(c, 1.0f, 0.05f, mid, prev, next), 0);
    EXPECT_EQ(mid, c->getVertexCount() - 1);
    EXPECT_EQ(next, mid);
}

TEST_F(GU_StitchTest, PolygonAndMeshSeamsLieAtTheirUnitParameters)
{
    // A polygon's and a mesh's real parameter is a vertex (column) index,
    // so each breakpoint put in moves the parameters above it: the seam
    // vertex must still lie at unit u and the two breakpoints beside it at
    // u - t and u + t. Vertex (column) i sits at x = i, so the unit
    // parameter u of an open face of n vertices lies at x = u * (n - 1).
    struct Case {
        const char *name;
        bool mesh;
        float u, tol;
    };
    const Case cases[] = {
        {"polygon inside", false, 0.3f, 0.1f},
        {"polygon wide", false, 0.5f, 0.2f},
        {"mesh inside", true, 0.3f, 0.1f},
        {"mesh wide", true, 0.5f, 0.2f},
    };
    const int n = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        int mid = -1, prev = -1, next = -1;
        std::vector<float> xs;
        if (c.mesh) {
            GU_PrimMesh *m = GU_PrimMesh::build(&d, 2, n, 4, 0, 0, 1);
            for (unsigned r = 0; r < 2; r++)
                for (unsigned k = 0; k < unsigned(n); k++)
                    m->getVertex(r, k).getPt()->setPos(UT_Vector4(float(k), float(r), 0, 1));
            ASSERT_EQ(GUfindHullSeam(m, c.u, c.tol, mid, prev, next, 1), 0);
            for (unsigned k = 0; k < m->getNumCols(); k++)
                xs.push_back(m->getVertex(1, k).getPos().x());
        } else {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, 1, 1);
            for (int k = 0; k < n; k++)
                p->getVertex(unsigned(k)).getPt()->setPos(UT_Vector4(float(k), 0, 0, 1));
            ASSERT_EQ(GUfindFaceSeam(p, c.u, c.tol, mid, prev, next), 0);
            for (int k = 0; k < p->getVertexCount(); k++)
                xs.push_back(p->getVertex(unsigned(k)).getPos().x());
        }
        // Three new vertices in order along x, one at each of u - t, u and
        // u + t; the seam's neighbours are the vertices beside it.
        ASSERT_EQ(xs.size(), size_t(n + 3));
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
        ASSERT_TRUE(mid >= 1 && mid + 1 < int(xs.size()));
        EXPECT_NEAR(xs[size_t(mid)], c.u * (n - 1), 1e-5);
        EXPECT_EQ(prev, mid - 1);
        EXPECT_EQ(next, mid + 1);
        for (float at : {c.u - c.tol, c.u + c.tol}) {
            const float x = at * (n - 1);
            EXPECT_TRUE(std::any_of(xs.begin(), xs.end(),
                                    [&](float v) { return std::fabs(v - x) < 1e-5f; }))
                << "no vertex at x = " << x;
        }
    }
}

TEST_F(GU_StitchTest, MeshSeamRangesHoldTheirUnitIntervals)
{
    // Mesh rows at y = r * r (r = 0 .. rows - 1), two columns.
    auto build = [](GU_Detail &d, unsigned rows) {
        GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, 2, 4, 0, 0, 1);
        for (unsigned r = 0; r < rows; r++)
            for (unsigned c = 0; c < 2; c++)
                m->getVertex(r, c).getPt()->setPos(
                    UT_Vector4(float(c), float(r * r), 0, 1));
        return m;
    };
    // The row height of the original mesh at unit parameter u: linear
    // between its rows.
    auto heightAt = [](unsigned rows, float u) {
        const double p = double(u) * double(rows - 1);
        const double lo = std::floor(p), t = p - lo;
        return float((1 - t) * lo * lo + t * (lo + 1) * (lo + 1));
    };
    auto heights = [](const GEO_Hull &h) {
        std::vector<float> y;
        for (unsigned r = 0; r < h.getNumRows(); r++)
            y.push_back(h.getVertex(r, 0).getPos().y());
        return y;
    };
    {
        // The range [0.1, 0.6] of 5 rows runs from row 0.4 to row 2.4. The
        // row put in at 0.4 moves old row 2.4 to 3.4, so the end goes in
        // there: inserting at 2.4 of the grown mesh would cut the wrong
        // rows and leave the range one row short of its interval.
        GU_Detail d;
        GU_PrimMesh *m = build(d, 5);
        int first = -1, s = -1, e = -1;
        EXPECT_EQ(GUhullSeamRange(m, 0, 0, 0, 0.1f, 0.6f, first, s, e), 4);
        EXPECT_EQ(first, 1);
        const std::vector<float> want = {0.0f, heightAt(5, 0.1f), 1.0f, 4.0f,
                                         heightAt(5, 0.6f), 9.0f, 16.0f};
        const std::vector<float> got = heights(*m);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-5) << i;
    }
    {
        // Matched with all of a 3-row mesh, that one gains a row.
        GU_Detail d;
        GU_PrimMesh *a = build(d, 5), *b = build(d, 3);
        int firstA = -1, firstB = -1, sizeA = 0, sizeB = 0;
        EXPECT_EQ(GUmatchHullSeams(a, b, 0.1f, 0.6f, 0.0f, 1.0f, 0, firstA, firstB, sizeA,
                                   sizeB, 1, nullptr),
                  4);
        EXPECT_EQ(firstA, 1);
        EXPECT_EQ(firstB, 0);
        EXPECT_EQ(sizeA, 7);
        EXPECT_EQ(sizeB, 4);
        EXPECT_NEAR(heights(*a)[4], heightAt(5, 0.6f), 1e-5);
    }
}

namespace {

// Every control vertex at (column, row, 0).
void placeOnGrid(GEO_Hull &h)
{
    for (unsigned r = 0; r < h.getNumRows(); r++)
        for (unsigned c = 0; c < h.getNumCols(); c++)
            h.getVertex(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
}

} // namespace

// Full intervals on both hulls pair the hulls whole: no line is put in, the
// first lines are 0 and the result is the first hull's line count even when
// the second holds another (rows in U, columns of the first row in V). A
// NURB first hull hands its basis along the seam to the basis output.
TEST_F(GU_StitchTest, FullSeamIntervalsPairTheHullsWhole)
{
    struct Case {
        int isU;
        unsigned rowsA, colsA, rowsB, colsB;
        int want, sizeB;
    } cases[] = {
        {1, 5, 2, 3, 4, 5, 3},
        {0, 5, 2, 3, 4, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isU);
        GU_Detail d;
        GU_PrimMesh *a = GU_PrimMesh::build(&d, c.rowsA, c.colsA, 4, 0, 0, 1);
        GU_PrimMesh *b = GU_PrimMesh::build(&d, c.rowsB, c.colsB, 4, 0, 0, 1);
        int firstA = -1, firstB = -1, sizeA = -1, sizeB = -1;
        EXPECT_EQ(GUmatchHullSeams(a, b, 0.0f, 1.0f, 0.0f, 1.0f, 1, firstA, firstB, sizeA,
                                   sizeB, c.isU, nullptr),
                  c.want);
        EXPECT_EQ(firstA, 0);
        EXPECT_EQ(firstB, 0);
        EXPECT_EQ(sizeA, c.want);
        EXPECT_EQ(sizeB, c.sizeB);
        EXPECT_EQ(a->getNumRows(), c.rowsA);
        EXPECT_EQ(b->getNumRows(), c.rowsB);
    }
    for (int isU : {1, 0}) {
        SCOPED_TRACE(isU);
        GU_Detail d;
        // U basis of order 3 over 5 columns, V basis of order 4 over 6 rows.
        GU_PrimNURBMesh *a = GU_PrimNURBMesh::build(&d, 6, 5, 3, 4);
        GU_PrimNURBMesh *b = GU_PrimNURBMesh::build(&d, 4, 4, 4, 4);
        ASSERT_TRUE(a && b);
        GB_NURBBasis out(0.0f, 1.0f, 2, 4, 1);
        int firstA = -1, firstB = -1, sizeA = -1, sizeB = -1;
        EXPECT_EQ(GUmatchHullSeams(a, b, 0.0f, 1.0f, 0.0f, 1.0f, 0, firstA, firstB, sizeA,
                                   sizeB, isU, &out),
                  isU ? 6 : 5);
        const GB_Basis *along = isU ? a->getVBasis() : a->getUBasis();
        EXPECT_EQ(out.getOrder(), isU ? 4 : 3);
        ASSERT_EQ(out.getLength(), along->getLength());
        for (int k = 0; k < out.getLength(); k++)
            EXPECT_EQ(out.getKnot(k), along->getKnot(k)) << k;
    }
}

// A mesh range of 3 rows matched with one of 5 gets the 2 missing rows
// inside its range and the result is 5. Worked from the range rules: on 5
// rows [0.1, 0.45] runs from row 0.4 to row 1.8 (the end moved up by the
// row put in at the start: rows 1 .. 3); on 9 rows [0.05, 0.45] runs from
// row 0.4 to row 3.6 (rows 1 .. 5).
TEST_F(GU_StitchTest, TheShorterMeshRangeGainsRowsInsideIt)
{
    for (int swap : {0, 1}) {
        SCOPED_TRACE(swap);
        GU_Detail d;
        GU_PrimMesh *small = GU_PrimMesh::build(&d, 5, 2, 4, 0, 0, 1);
        GU_PrimMesh *large = GU_PrimMesh::build(&d, 9, 2, 4, 0, 0, 1);
        placeOnGrid(*small);
        placeOnGrid(*large);
        GU_PrimMesh *a = swap ? large : small, *b = swap ? small : large;
        const float ra[2] = {swap ? 0.05f : 0.1f, 0.45f}, rb[2] = {swap ? 0.1f : 0.05f, 0.45f};
        int firstA = -1, firstB = -1, sizeA = -1, sizeB = -1;
        EXPECT_EQ(GUmatchHullSeams(a, b, ra[0], ra[1], rb[0], rb[1], 0, firstA, firstB, sizeA,
                                   sizeB, 1, nullptr),
                  5);
        EXPECT_EQ(firstA, 1);
        EXPECT_EQ(firstB, 1);
        EXPECT_EQ(swap ? sizeB : sizeA, 9) << "5 rows, the 2 bounding its range, 2 inside it";
        EXPECT_EQ(swap ? sizeA : sizeB, 11) << "9 rows and the 2 bounding its range";
        EXPECT_EQ(int(small->getNumRows()), 9);
        EXPECT_EQ(int(large->getNumRows()), 11);
        // The small mesh's range still runs from row 0.4 to row 1.8, with
        // rising rows in between; the rows outside it are the old ones.
        auto y = [&](unsigned r) { return small->getVertex(r, 0).getPos().y(); };
        EXPECT_NEAR(y(0), 0.0f, 1e-6f);
        EXPECT_NEAR(y(1), 0.4f, 1e-5f);
        EXPECT_NEAR(y(5), 1.8f, 1e-5f);
        for (unsigned r = 1; r < 5; r++)
            EXPECT_LT(y(r), y(r + 1)) << r;
        EXPECT_NEAR(y(6), 2.0f, 1e-6f);
        EXPECT_NEAR(y(7), 3.0f, 1e-6f);
        EXPECT_NEAR(y(8), 4.0f, 1e-6f);
    }
}

// Two sharp NURB ranges are matched by knots put into both: afterwards each
// range, found again on its refined hull (its ends are knots of full
// multiplicity now, so nothing more goes in), holds the matched number of
// columns, and neither surface has changed shape. (Without sharp ends a
// range's lines reach order - 2 knots past its end, so there the matched
// lines run past the interval.)
TEST_F(GU_StitchTest, NurbSeamRangesMatchByInsertedKnots)
{
    struct Case {
        unsigned colsA, colsB;
        float a0, a1, b0, b1;
    } cases[] = {
        {6, 9, 0.2f, 0.7f, 0.1f, 0.9f},
        {9, 5, 0.05f, 0.95f, 0.3f, 0.6f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.colsA << " " << c.colsB);
        GU_Detail d;
        GU_PrimNURBMesh *a = GU_PrimNURBMesh::build(&d, 4, c.colsA, 4, 4);
        GU_PrimNURBMesh *b = GU_PrimNURBMesh::build(&d, 4, c.colsB, 4, 4);
        ASSERT_TRUE(a && b);
        for (GU_PrimNURBMesh *h : {a, b})
            for (unsigned r = 0; r < h->getNumRows(); r++)
                for (unsigned col = 0; col < h->getNumCols(); col++)
                    h->getVertex(r, col).getPt()->setPos(UT_Vector4(
                        float(col), float(r), float(std::cos(0.9 * col + r)), 1));
        const float at[] = {0.0f, 0.13f, 0.41f, 0.77f, 1.0f};
        std::vector<UT_Vector4> before[2];
        for (int h = 0; h < 2; h++)
            for (float u : at)
                for (float v : at) {
                    UT_Vector4 p;
                    ASSERT_GE((h ? b : a)->evaluate(p, u, v, 0, 0), 0);
                    before[h].push_back(p);
                }
        int firstA = -1, firstB = -1, sizeA = -1, sizeB = -1;
        const int n = GUmatchHullSeams(a, b, c.a0, c.a1, c.b0, c.b1, 1, firstA, firstB, sizeA,
                                       sizeB, 0, nullptr);
        ASSERT_GT(n, 1);
        EXPECT_EQ(sizeA, int(a->getNumCols()));
        EXPECT_EQ(sizeB, int(b->getNumCols()));
        int f = -1, s = -1, e = -1;
        const unsigned colsA = a->getNumCols(), colsB = b->getNumCols();
        EXPECT_EQ(GUhullSeamRange(a, 1, 1, 1, c.a0, c.a1, f, s, e), n);
        EXPECT_EQ(f, firstA);
        EXPECT_EQ(GUhullSeamRange(b, 1, 1, 1, c.b0, c.b1, f, s, e), n);
        EXPECT_EQ(f, firstB);
        EXPECT_EQ(a->getNumCols(), colsA);
        EXPECT_EQ(b->getNumCols(), colsB);
        for (int h = 0; h < 2; h++) {
            size_t i = 0;
            for (float u : at)
                for (float v : at) {
                    UT_Vector4 p;
                    ASSERT_GE((h ? b : a)->evaluate(p, u, v, 0, 0), 0);
                    EXPECT_LT(gufit::dist3(p, before[h][i++]), 1e-4f) << h << " " << u << " " << v;
                }
        }
    }
}

// A reversed interval is widened like a short one, its end climbing in
// steps of 0.00005 past its start: (0.8, 0.2) on 5 rows holds the two rows
// put in at row 3.2 and just above it, not the rows of (0.2, 0.8).
TEST_F(GU_StitchTest, ReversedSeamIntervalsAreWidenedFromTheirStart)
{
    GU_Detail d;
    GU_PrimMesh *m = GU_PrimMesh::build(&d, 5, 2, 4, 0, 0, 1);
    ASSERT_NE(m, nullptr);
    placeOnGrid(*m);
    int first = -1, s = -1, e = -1;
    EXPECT_EQ(GUhullSeamRange(m, 0, 0, 0, 0.8f, 0.2f, first, s, e), 2);
    EXPECT_EQ(first, 4);
    ASSERT_EQ(m->getNumRows(), 7u);
    EXPECT_NEAR(m->getVertex(4, 0).getPos().y(), 3.2f, 1e-4);
}

// The rows bounding a mesh's seam range lie at the interval's ends, also
// when both ends fall in one span of rows: the row put in at the start
// splits that span, and the end goes in at its share of the upper part (a
// shift by one row would put it at 1.84 for [0.3, 0.45] on 5 rows, past the
// interval). Every old row stays. Rows from tests/gu/mesh_range_ref.py.
TEST_F(GU_StitchTest, MeshSeamRangeEndsLieAtTheInterval)
{
    struct Case {
        float s, e;
        int first, count;
        std::vector<float> rows;
    };
    const Case cases[] = {
        {0.30f, 0.45f, 2, 2, {0, 1, 1.2f, 1.8f, 2, 3, 4}},
        {0.30f, 0.30f, 2, 2, {0, 1, 1.2f, 1.2002f, 2, 3, 4}},
        {0.10f, 0.60f, 1, 4, {0, 0.4f, 1, 2, 2.4f, 3, 4}},
        {0.55f, 0.70f, 3, 2, {0, 1, 2, 2.2f, 2.8f, 3, 4}},
        {0.25f, 0.40f, 1, 2, {0, 1, 1.6f, 2, 3, 4}},
        {0.60f, 0.65f, 3, 2, {0, 1, 2, 2.4f, 2.6f, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " .. " << c.e);
        GU_Detail d;
        GU_PrimMesh *m = GU_PrimMesh::build(&d, 5, 2, 4, 0, 0, 1);
        ASSERT_NE(m, nullptr);
        placeOnGrid(*m);
        int first = -1, s = -1, e = -1;
        EXPECT_EQ(GUhullSeamRange(m, 0, 0, 0, c.s, c.e, first, s, e), c.count);
        EXPECT_EQ(first, c.first);
        ASSERT_EQ(m->getNumRows(), c.rows.size());
        for (unsigned r = 0; r < m->getNumRows(); r++)
            EXPECT_NEAR(m->getVertex(r, 0).getPos().y(), c.rows[r], 1e-4f) << r;
    }
}

// A Bezier seam range whose ends fall on one breakpoint moves its start
// down by 0.0001 while it lies above the domain's first breakpoint b(0):
// on breakpoints {0, 0.1} of a cubic, (0.99999, 1) lies on b(1) = 0.1 at
// both ends (within 0.00001), the start goes to 0.099899 and gets a
// breakpoint of its own, so the range is the last span: columns 3 .. 6.
// (Values from a float transcription of the widening and the move.)
TEST_F(GU_StitchTest, BezierSeamRangeOnOneBreakpointMovesItsStart)
{
    GU_Detail d;
    GU_PrimBezierMesh *m = GU_PrimBezierMesh::build(&d, 4, 4, 4, 4);
    ASSERT_NE(m, nullptr);
    m->getUBasis()->setKnot(1, 0.1f);
    // Breakpoints removed earlier leave their values in the array's spare
    // room, where a read past the breakpoints would find them.
    std::vector<float> &knots = m->getUBasis()->knots();
    knots.reserve(8);
    knots.insert(knots.end(), {5.0f, 5.0f, 5.0f});
    knots.resize(2);
    placeOnGrid(*m);
    int first = -1, s = -1, e = -1;
    EXPECT_EQ(GUhullSeamRange(m, 1, 0, 0, 0.99999f, 1.0f, first, s, e), 4);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 2);
    ASSERT_EQ(m->getUBasis()->getLength(), 3);
    EXPECT_NEAR(m->getUBasis()->getKnot(1), 0.099899f, 1e-6f);
}

// Sharp ends of a NURB seam range become knots of multiplicity order - 1,
// where the surface passes through its control columns: the range's first
// and last column are those the surface runs through at the range's ends
// (at v = 0 the open cubic V direction gives row 0, at v = 1 the last
// row). The start index is the knot search's, uncorrected: a start moved
// by the knot span less the order plus 1 would put the column before the
// range first.
TEST_F(GU_StitchTest, SharpNurbSeamRangesEndOnTheirInterpolatingColumns)
{
    const float ranges[][2] = {{0.25f, 0.75f}, {0.1f, 0.6f}, {0.0f, 0.5f}, {0.4f, 1.0f}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(testing::Message() << r[0] << " " << r[1]);
        GU_Detail d;
        GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 7, 4, 4);
        ASSERT_NE(s, nullptr);
        for (unsigned row = 0; row < s->getNumRows(); row++)
            for (unsigned c = 0; c < s->getNumCols(); c++)
                s->getVertex(row, c).getPt()->setPos(UT_Vector4(
                    float(c), float(row), float(std::sin(1.3 * c) + 0.4 * row * row), 1));
        UT_Vector4 want[2][2];
        for (int e = 0; e < 2; e++)
            for (int side = 0; side < 2; side++)
                ASSERT_GE(s->evaluate(want[e][side], r[e], float(side), 0, 0), 0);
        int first = -1, startIndex = -1, endIndex = -1;
        const int count = GUhullSeamRange(s, 1, 1, 1, r[0], r[1], first, startIndex, endIndex);
        ASSERT_GT(count, 1);
        ASSERT_GE(first, 0);
        ASSERT_LT(first + count - 1, int(s->getNumCols()));
        const unsigned cols[2] = {unsigned(first), unsigned(first + count - 1)};
        const unsigned rows[2] = {0, s->getNumRows() - 1};
        for (int e = 0; e < 2; e++)
            for (int side = 0; side < 2; side++) {
                SCOPED_TRACE(testing::Message() << "end " << e << " side " << side);
                EXPECT_LT(gufit::dist3(s->getVertex(rows[side], cols[e]).getPos(), want[e][side]),
                          1e-4f);
            }
    }
}

TEST_F(GU_StitchTest, TangentAlignment)
{
    struct Case {
        const char *name;
        UT_Vector4 p, n, m, P, N, M;
        int ip, in, im, jp, jn, jm;
        float bias;
        int fixed, blend;
        UT_Vector4 wantP, wantN, wantM, wantP2, wantN2, wantM2;
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        // Left ends at its seam going +x, right starts going +y: halfway.
        {"blend halfway", {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1},
         {1, 0, 0, 1}, 0, 1, 1, 0, 1, 0, 0.5f, 1, 1,
         {1 - r, -r, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1},
         {1 + r, r, 0, 1}, {1, 0, 0, 1}},
        // Bias 0 without blending: the left tangent wins.
        {"left wins", {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1},
         {1, 0, 0, 1}, 0, 1, 1, 0, 1, 0, 0.0f, 1, 0,
         {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1},
         {2, 0, 0, 1}, {1, 0, 0, 1}},
        // Curves running against each other (dot product -r): the left
        // tangent enters with its sign flipped, so the blend is not zero.
        // T = (-cos 22.5, sin 22.5, 0); values from seam_tangent_ref.py.
        {"against each other", {0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1},
         {0, 1, 0, 1}, {1, 0, 0, 1}, 0, 1, 1, 0, 1, 0, 0.5f, 1, 1,
         {1.92387953f, -0.38268343f, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1},
         {-0.30656296f, 0.5411961f, 0, 1}, {1, 0, 0, 1}},
        // Coincident points on both sides give a zero common tangent: the
        // neighbours stay where they are instead of falling onto the seams
        // (moved onto the seam point, they would collapse the rows beside
        // the seam onto it).
        {"zero tangent", {0, 0, 0, 1}, {5, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1},
         {1, 0, 0, 1}, 0, 2, 1, 0, 2, 1, 0.5f, 1, 1,
         {0, 0, 0, 1}, {5, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1},
         {3, 0, 0, 1}, {1, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_Vector4 p = c.p, n = c.n, m = c.m, P = c.P, N = c.N, M = c.M;
        GUalignSeamTangents(p, n, m, P, N, M, c.ip, c.in, c.im, c.jp, c.jn, c.jm, c.bias, 1.0f,
                            1.0f, c.fixed, c.blend);
        expectNear4(m, c.wantM);
        expectNear4(M, c.wantM2);
        expectNear4(n, c.wantN);
        expectNear4(p, c.wantP);
        expectNear4(N, c.wantN2);
        expectNear4(P, c.wantP2);
    }
}

// Without the fixed flag a seam at the end of a side moves the seam point
// itself, keeping the neighbour and the former distance times the scale; a
// seam between two other lines stays and its neighbours take half their
// distance each. Values worked by hand.
TEST_F(GU_StitchTest, TangentAlignmentMovesFreeSeams)
{
    struct Case {
        const char *name;
        UT_Vector4 p, n, m, P, N, M;
        int ip, in, im, jp, jn, jm;
        float bias, leftScale, rightScale;
        int blend;
        UT_Vector4 wantP, wantN, wantM, wantP2, wantN2, wantM2;
    };
    const float r = std::sqrt(0.5f), q = 1.0f / std::sqrt(5.0f);
    const Case cases[] = {
        // Left ends at its seam (+x), right starts at it (+y): T = (r, r, 0).
        {"ends move", {0, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 0, 0, 1}, {2, 3, 0, 1},
         {2, 0, 0, 1}, 0, 1, 1, 0, 1, 0, 0.5f, 0.5f, 2.0f, 1,
         {0, 0, 0, 1}, {r, r, 0, 1}, {r, r, 0, 1}, {2 - 6 * r, 3 - 6 * r, 0, 1},
         {2, 3, 0, 1}, {2 - 6 * r, 3 - 6 * r, 0, 1}},
        // A seam in the middle of the left side; bias 0 unblended keeps
        // the left tangent (2, 1, 0) / sqrt 5.
        {"middle seam", {0, 0, 0, 1}, {4, 0, 0, 1}, {2, 1, 0, 1}, {2, 1, 0, 1}, {2, 1, 5, 1},
         {2, 1, 0, 1}, 0, 2, 1, 0, 1, 0, 0.0f, 1.0f, 1.0f, 0,
         {2 - 4 * q, 1 - 2 * q, 0, 1}, {2 + 4 * q, 1 + 2 * q, 0, 1}, {2, 1, 0, 1},
         {2 - 10 * q, 1 - 5 * q, 5, 1}, {2, 1, 5, 1}, {2 - 10 * q, 1 - 5 * q, 5, 1}},
        // Both sides start at their seams (+x on the left, +y on the
        // right, T = (r, r, 0)): each seam point backs off from its own
        // neighbour by its own former distance, so they part.
        {"both start", {0, 0, 0, 1}, {2, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 4, 0, 1},
         {0, 1, 0, 1}, 0, 1, 0, 0, 1, 0, 0.5f, 1.0f, 1.0f, 1,
         {2 - 2 * r, -2 * r, 0, 1}, {2, 0, 0, 1}, {2 - 2 * r, -2 * r, 0, 1},
         {-3 * r, 4 - 3 * r, 0, 1}, {0, 4, 0, 1}, {-3 * r, 4 - 3 * r, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UT_Vector4 p = c.p, n = c.n, m = c.m, P = c.P, N = c.N, M = c.M;
        GUalignSeamTangents(p, n, m, P, N, M, c.ip, c.in, c.im, c.jp, c.jn, c.jm, c.bias,
                            c.leftScale, c.rightScale, 0, c.blend);
        expectNear4(p, c.wantP);
        expectNear4(n, c.wantN);
        expectNear4(m, c.wantM);
        expectNear4(P, c.wantP2);
        expectNear4(N, c.wantN2);
        expectNear4(M, c.wantM2);
    }
}

// The hull front end runs the alignment on every line of a given seam
// range, rows counted from the range's first line modulo the line count;
// the blend flag given holds for the first of them only, the later rows
// blend. Left seam: the last column (previous column 2) going +x; right
// seam: the first column, its next column along (1, 0, 1). Bias 0.5, the
// fixed flag on: unblended the right tangent wins, blended they meet
// halfway. Values from seam_tangent_ref.py.
// Along rows (V) the same hulls are built transposed and the same numbers
// come out. With the range unset (a negative count) the seams are matched
// first and the five shared integers filled: all three lines of each side,
// from line 0.
TEST_F(GU_StitchTest, HullTangentsBlendAfterTheFirstRow)
{
    struct Range {
        const char *name;
        int first, count; // as given; the line counts are given as 3 or unset
        unsigned unblended;
    };
    const Range ranges[] = {{"given from line 1", 1, 3, 1}, {"unset", 7, -1, 0}};
    for (const Range &g : ranges)
        for (int isU : {1, 0}) {
            SCOPED_TRACE(testing::Message() << g.name << (isU ? " U" : " V"));
            GU_Detail d;
            const unsigned lines = 3, across = 4;
            GU_PrimMesh *a = GU_PrimMesh::build(&d, isU ? lines : across, isU ? across : lines,
                                                4, 0, 0, 1);
            GU_PrimMesh *b = GU_PrimMesh::build(&d, isU ? lines : across, isU ? across : lines,
                                                4, 0, 0, 1);
            // Vertex of seam line l, index c across the seam.
            auto at = [isU](GU_PrimMesh *h, unsigned l, unsigned c) -> GEO_Vertex & {
                return isU ? h->getVertex(l, c) : h->getVertex(c, l);
            };
            for (unsigned l = 0; l < lines; l++)
                for (unsigned c = 0; c < across; c++) {
                    at(a, l, c).getPt()->setPos(UT_Vector4(float(c), float(l), 0, 1));
                    at(b, l, c).getPt()->setPos(
                        UT_Vector4(3.0f + float(c), float(l), float(c), 1));
                }
            int firstLeft = g.first, firstRight = g.first;
            int leftCount = g.count < 0 ? 7 : 3, rightCount = leftCount, count = g.count;
            (isU ? GUstitchHullTangentsU : GUstitchHullTangentsV)(
                a, b, 0.5f, 0, 1.0f, 1.0f, 0, 1, 0, 1, firstLeft, firstRight, leftCount,
                rightCount, count, 1, 2, 3, 3, 0, 1, 0, 0);
            EXPECT_EQ(count, 3);
            EXPECT_EQ(firstLeft, g.count < 0 ? 0 : g.first);
            EXPECT_EQ(firstRight, g.count < 0 ? 0 : g.first);
            EXPECT_EQ(leftCount, 3);
            EXPECT_EQ(rightCount, 3);
            // Left index 2 and right index 1 of each line: unblended, or
            // blended halfway.
            for (unsigned line = 0; line < lines; line++) {
                SCOPED_TRACE(line);
                const bool blended = line != g.unblended;
                const float y = float(line);
                expectNear4(at(a, line, 2).getPos(),
                            blended ? UT_Vector4(2.07612047f, y, -0.38268343f, 1)
                                    : UT_Vector4(2.29289322f, y, -0.70710678f, 1));
                expectNear4(at(a, line, 3).getPos(), UT_Vector4(3, y, 0, 1));
                expectNear4(at(b, line, 0).getPos(), UT_Vector4(3, y, 0, 1));
                expectNear4(at(b, line, 1).getPos(),
                            blended ? UT_Vector4(4.30656296f, y, 0.5411961f, 1)
                                    : UT_Vector4(4, y, 1, 1));
            }
        }
}

// A face against one row (U) or column (V) of a hull: one alignment of the
// face's three vertices and the hull's three points of that line, blended.
// The numbers of the test above: the face runs +x into its last vertex,
// the hull's line leaves its first point along (1, 0, 1).
TEST_F(GU_StitchTest, FaceHullTangentsAlignOneLine)
{
    for (int isU : {1, 0}) {
        SCOPED_TRACE(isU);
        GU_Detail d;
        GEO_PrimPoly *face = GU_PrimPoly::build(&d, 4, 1, 1);
        for (unsigned k = 0; k < 4; k++)
            face->getVertex(k).getPt()->setPos(UT_Vector4(float(k), 1, 0, 1));
        GU_PrimMesh *hull = GU_PrimMesh::build(&d, 3, 3, 4, 0, 0, 1);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned c = 0; c < 3; c++) {
                const float along = float(isU ? c : r);
                hull->getVertex(r, c).getPt()->setPos(UT_Vector4(3 + along, 1, along, 1));
            }
        (isU ? GUstitchFaceHullTangentsU : GUstitchFaceHullTangentsV)(face, hull, 0.5f, 1.0f, 1.0f,
                                                                     1, 1, 2, 3, 3, 0, 1, 0);
        expectNear4(face->getVertex(2).getPos(), UT_Vector4(2.07612047f, 1, -0.38268343f, 1));
        expectNear4(face->getVertex(3).getPos(), UT_Vector4(3, 1, 0, 1));
        expectNear4(hull->getVertex(1, 1).getPos(), UT_Vector4(4.30656296f, 1, 0.5411961f, 1));
        expectNear4(hull->getVertex(isU ? 0 : 1, isU ? 1 : 0).getPos(), UT_Vector4(4, 1, 1, 1));
    }
}

TEST_F(GU_StitchTest, FacesAttachAlongATarget)
{
    // Three faces shared out along the target's first column (rows at
    // y = 0 .. 4, one apart): at unit v 0, 1/2, 1 of an open target, at
    // 0, 1/3, 2/3 of one that wraps in v (whose v runs 0 .. 5). With the
    // loop each face's other end (unit 1 - leftU = 0) joins the target a
    // second time, on the same line at its last column (unit 1 - rightU).
    // A single face takes the middle of the extent (unit 1/2), wrapped or
    // not: y 2 of the open target, 2.5 of the wrapped one.
    struct Case {
        int wrapV;
        int loop;
        std::vector<float> ys;
    } cases[] = {
        {0, 0, {0.0f, 2.0f, 4.0f}},
        {1, 0, {0.0f, 5.0f / 3.0f, 10.0f / 3.0f}},
        {0, 1, {0.0f, 2.0f, 4.0f}},
        {0, 0, {2.0f}},
        {1, 0, {2.5f}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(::testing::Message() << "wrap " << tc.wrapV << " loop " << tc.loop
                                          << " faces " << tc.ys.size());
        GU_Detail d;
        const unsigned count = unsigned(tc.ys.size());
        for (unsigned i = 0; i < count; i++) {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 1, 1);
            for (int k = 0; k < 3; k++)
                p->getVertex(unsigned(k)).getPt()->setPos(
                    UT_Vector4(-3.0f + 1.25f * float(k), 1.7f * float(i) + 0.2f, 0.5f, 1));
        }
        GU_PrimMesh *target = GU_PrimMesh::build(&d, 5, 3, 4, 0, tc.wrapV, 1);
        for (unsigned r = 0; r < 5; r++)
            for (unsigned c = 0; c < 3; c++)
                target->getVertex(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        GB_PrimitiveGroup *faces = d.primitiveGroups().newGroup("faces");
        for (unsigned i = 0; i < count; i++)
            faces->add(d.primitive(i), 1);
        GU_StitchParms parms;
        parms.doStitch = 1;
        parms.bias = 1.0f;
        parms.group = faces;
        parms.target = target;
        parms.loop = tc.loop;
        ASSERT_EQ(d.stitch(parms), 0);
        std::vector<float> ys;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            if (p->getTypeId() == GEOPRIMPOLY) {
                const UT_Vector4 e = lastPos(p);
                EXPECT_NEAR(e.x(), 0.0f, 1e-5);
                EXPECT_NEAR(e.z(), 0.0f, 1e-5);
                ys.push_back(e.y());
                const UT_Vector4 b = firstPos(p);
                EXPECT_NEAR(b.x(), tc.loop ? 2.0f : -3.0f, 1e-5);
                EXPECT_NEAR(b.y(), tc.loop ? e.y() : 1.7f * float(ys.size() - 1) + 0.2f, 1e-5);
                EXPECT_NEAR(b.z(), tc.loop ? 0.0f : 0.5f, 1e-5);
            }
        }
        ASSERT_EQ(ys.size(), tc.ys.size());
        for (size_t i = 0; i < ys.size(); i++)
            EXPECT_NEAR(ys[i], tc.ys[i], 1e-5) << i;
    }
}

// Two hulls along one target column share its extent in halves. The first
// hull's range is blended at both ends; the second hull's first line takes
// the target point the first hull already blended (the shared corner), and
// its last line takes the target's position unblended.
TEST_F(GU_StitchTest, TwoHullsShareTheTargetInHalves)
{
    GU_Detail d;
    std::vector<GU_PrimMesh *> hulls;
    for (int h = 0; h < 2; h++) {
        GU_PrimMesh *m = GU_PrimMesh::build(&d, 3, 2, 4, 0, 0, 1);
        for (unsigned r = 0; r < 3; r++)
            for (unsigned c = 0; c < 2; c++)
                m->getVertex(r, c).getPt()->setPos(
                    UT_Vector4(float(c) - 1.0f, float(r) + 2.0f * float(h), 1, 1));
        hulls.push_back(m);
    }
    GU_PrimMesh *target = GU_PrimMesh::build(&d, 5, 3, 4, 0, 0, 1);
    for (unsigned r = 0; r < 5; r++)
        for (unsigned c = 0; c < 3; c++)
            target->getVertex(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    GB_PrimitiveGroup *group = d.primitiveGroups().newGroup("hulls");
    for (GU_PrimMesh *m : hulls)
        group->add(m, 1);
    GU_StitchParms parms;
    parms.doStitch = 1;
    parms.bias = 0.5f;
    parms.group = group;
    parms.target = target;
    ASSERT_EQ(d.stitch(parms), 0);
    // The copies replace the inputs: the two hulls, then the target.
    ASSERT_EQ(d.numPrimitives(), 3u);
    auto *h0 = dynamic_cast<GEO_Hull *>(d.primitive(0));
    auto *h1 = dynamic_cast<GEO_Hull *>(d.primitive(1));
    auto *t = dynamic_cast<GEO_Hull *>(d.primitive(2));
    ASSERT_TRUE(h0 && h1 && t);
    ASSERT_EQ(t->getNumRows(), 5u);
    ASSERT_EQ(h0->getNumRows(), 3u);
    ASSERT_EQ(h1->getNumRows(), 3u);
    auto z = [](GEO_Hull *h, unsigned r, unsigned c) {
        return h->getVertex(r, c).getPt()->getPos().z();
    };
    const unsigned hs = h0->getNumCols() - 1;
    const float wantTarget[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
    for (unsigned r = 0; r < 5; r++)
        EXPECT_NEAR(z(t, r, 0), wantTarget[r], 1e-5) << "target row " << r;
    for (unsigned r = 0; r < 3; r++) {
        EXPECT_NEAR(z(h0, r, hs), 0.5f, 1e-5) << "first hull row " << r;
        EXPECT_NEAR(z(h1, r, h1->getNumCols() - 1), r == 2 ? 0.0f : 0.5f, 1e-5)
            << "second hull row " << r;
    }
}

// With nothing in the group the target still gets its seam: a sharp line
// at unit u 0.5 (the middle column) and breakpoints a quarter either side.
TEST_F(GU_StitchTest, AnEmptyGroupStillSeamsTheTarget)
{
    GU_Detail d;
    GU_PrimMesh *target = GU_PrimMesh::build(&d, 5, 3, 4, 0, 0, 1);
    for (unsigned r = 0; r < 5; r++)
        for (unsigned c = 0; c < 3; c++)
            target->getVertex(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    GU_StitchParms parms;
    parms.doStitch = 1;
    parms.group = d.primitiveGroups().newGroup("nothing");
    parms.target = target;
    parms.rightU = 0.5f;
    parms.tolerance = 0.25f;
    ASSERT_EQ(d.stitch(parms), 0);
    ASSERT_EQ(target->getNumCols(), 5u);
    std::vector<float> xs;
    for (unsigned c = 0; c < 5; c++)
        xs.push_back(target->getVertex(0, c).getPt()->getPos().x());
    const std::vector<float> want = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    for (size_t c = 0; c < 5; c++)
        EXPECT_NEAR(xs[c], want[c], 1e-5) << c;
}

namespace {

int &stitchingPolls()
{
    static int polls = 0;
    return polls;
}

// Raises the interrupt at the first poll of the walk: the second poll
// inside "Stitching", after the one that opening the scope makes.
void
raiseInTheWalk(UT_Interrupt *me, int code, const char *)
{
    const char *active = me->getActiveLabel();
    if (code == UT_INTERRUPT_POLL && active && std::strcmp(active, "Stitching") == 0 &&
        ++stitchingPolls() == 2)
        me->interrupt(0);
}

} // namespace

// A user interrupt ends the walk along the target: the members not reached
// stay as they were, and the operation answers 0 without an error of its
// own (the cook that ran it notes the interruption).
TEST_F(GU_StitchTest, InterruptAlongATargetEndsTheWalk)
{
    UTgetErrorManager()->clearErrors();
    GU_Detail d;
    GEO_PrimPoly *face = GU_PrimPoly::build(&d, 3, 1, 1);
    for (int k = 0; k < 3; k++)
        face->getVertex(unsigned(k)).getPt()->setPos(UT_Vector4(-3.0f + float(k), 1, 0.5f, 1));
    GU_PrimMesh *target = GU_PrimMesh::build(&d, 5, 3, 4, 0, 0, 1);
    for (unsigned r = 0; r < 5; r++)
        for (unsigned c = 0; c < 3; c++)
            target->getVertex(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    GB_PrimitiveGroup *faces = d.primitiveGroups().newGroup("faces");
    faces->add(face, 1);
    UT_Interrupt own;
    own.setEnabled(1, 0);
    own.setCallback(raiseInTheWalk);
    stitchingPolls() = 0;
    GU_StitchParms parms;
    parms.doStitch = 1;
    parms.bias = 1.0f;
    parms.group = faces;
    parms.target = target;
    parms.interrupt = &own;
    ASSERT_TRUE(own.opStart("Cooking"));
    EXPECT_EQ(d.stitch(parms), 0);
    EXPECT_EQ(stitchingPolls(), 2);
    EXPECT_EQ(own.getDepth(), 1);
    own.opEnd();
    EXPECT_LT(UTgetErrorManager()->getSeverity(), UT_SEVERITY_WARNING);
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        if (d.primitive(i)->getTypeId() == GEOPRIMPOLY) {
            EXPECT_NEAR(lastPos(d.primitive(i)).x(), -1.0f, 1e-5);
        }
    }
    UTgetErrorManager()->clearErrors();
}

// With no vertex attributes the point attributes are carried by every
// breakpoint put in: a point value running with x along a polygon or along
// a mesh's columns reads, at a new vertex, the x of that vertex (both are
// linear in the real parameter). The point offsets must go into the
// insertion as point offsets: taken as vertex offsets they address vertex
// data that holds nothing, and the new point keeps the default.
TEST_F(GU_StitchTest, BreakpointsCarryPointAttributes)
{
    struct Case {
        const char *name;
        bool mesh;
        float u; // real parameter of the breakpoint
    };
    const Case cases[] = {
        {"polygon", false, 0.5f},
        {"polygon late", false, 1.25f},
        {"mesh columns", true, 0.5f},
        {"mesh late", true, 1.75f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        const float def[3] = {-7.0f, -7.0f, -7.0f};
        const int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, def, GEO_POINT_DICT);
        ASSERT_GE(cd, 0);
        GB_AttribOffsetList vertexFloats(GB_DICT_VERTEX, 0);
        ASSERT_EQ(d.vertexAttribs().getFloatOffsets(vertexFloats), 0);
        auto setPoint = [&](GEO_Point *pt, float x, float y) {
            pt->setPos(UT_Vector4(x, y, 0, 1));
            float *v = pt->getData().floatAt(cd);
            v[0] = x;
            v[1] = 2.0f * x;
            v[2] = 1.0f;
        };
        std::vector<GEO_Point *> line;
        if (c.mesh) {
            GU_PrimMesh *m = GU_PrimMesh::build(&d, 2, 3, 4, 0, 0, 1);
            for (unsigned r = 0; r < 2; r++)
                for (unsigned k = 0; k < 3; k++)
                    setPoint(m->getVertex(r, k).getPt(), float(k), float(r));
            const int at = GUinsertHullBreakpoint(m, 1, c.u, 0);
            ASSERT_EQ(m->getNumCols(), 4u);
            ASSERT_GE(at, 0);
            for (unsigned r = 0; r < 2; r++)
                line.push_back(m->getVertex(r, unsigned(at)).getPt());
        } else {
            GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 1, 1);
            for (unsigned k = 0; k < 3; k++)
                setPoint(p->getVertex(k).getPt(), float(k), 0.0f);
            const int at = GUinsertFaceBreakpoint(p, c.u, 0);
            ASSERT_EQ(p->getVertexCount(), 4);
            ASSERT_GE(at, 0);
            line.push_back(p->getVertex(unsigned(at)).getPt());
        }
        for (GEO_Point *pt : line) {
            EXPECT_NEAR(pt->getPos().x(), c.u, 1e-5);
            const float *v = pt->getData().floatAt(cd);
            EXPECT_NEAR(v[0], c.u, 1e-5);
            EXPECT_NEAR(v[1], 2.0f * c.u, 1e-5);
            EXPECT_NEAR(v[2], 1.0f, 1e-5);
        }
    }
}

// The seam points of a hull pair through the column (U) and row (V)
// operations, with the five shared range integers unset (-1 count) on the
// first call: full extents pair every line (first lines 0, counts 3). By
// hand from the blending rule: bias 0.25 puts both points at
// 0.75 L + 0.25 R, except the first line without blend-first, where the
// left point takes the right one's place and the right one stays.
TEST_F(GU_StitchTest, HullSeamPointsBlendAlongColumnsOrRows)
{
    for (int isU : {1, 0}) {
        SCOPED_TRACE(isU ? "columns" : "rows");
        GU_Detail d;
        GU_PrimMesh *a = GU_PrimMesh::build(&d, 3, 3, 4, 0, 0, 1);
        GU_PrimMesh *b = GU_PrimMesh::build(&d, 3, 3, 4, 0, 0, 1);
        auto L = [](unsigned r, unsigned c) { return UT_Vector4(float(c), float(r), 0, 1); };
        auto R = [](unsigned r, unsigned c) {
            return UT_Vector4(float(c) + 10, float(r) + 20, 5, 2);
        };
        for (unsigned r = 0; r < 3; r++)
            for (unsigned c = 0; c < 3; c++) {
                a->getVertex(r, c).getPt()->setPos(L(r, c));
                b->getVertex(r, c).getPt()->setPos(R(r, c));
            }
        int firstL = 7, firstR = 7, countL = 7, countR = 7, count = -1;
        (isU ? GUstitchHullPointsU : GUstitchHullPointsV)(a, b, 0.25f, 0.0f, 0, 1, 0, 1, firstL,
                                                          firstR, countL, countR, count, 2, 0, 0,
                                                          1);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(firstL, 0);
        EXPECT_EQ(firstR, 0);
        EXPECT_EQ(countL, 3);
        EXPECT_EQ(countR, 3);
        for (unsigned k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            // Left seam line 2, right seam line 0, k along the seam.
            const unsigned lr = isU ? k : 2, lc = isU ? 2 : k;
            const unsigned rr = isU ? k : 0, rc = isU ? 0 : k;
            const UT_Vector4 want =
                k == 0 ? R(rr, rc) : L(lr, lc) * 0.75f + R(rr, rc) * 0.25f;
            expectNear4(a->getVertex(lr, lc).getPos(), want);
            expectNear4(b->getVertex(rr, rc).getPos(), k == 0 ? R(rr, rc) : want);
        }
    }
}

// A seam at an end of a face or hull has no neighbour beyond it: at u = 0
// the previous index is the seam's own (0), at u = 1 the next one is the
// seam's own (the last index); the seam vertex lies on the end.
TEST_F(GU_StitchTest, SeamsAtTheEndsKeepTheirNeighboursInside)
{
    for (bool mesh : {false, true})
        for (float u : {0.0f, 1.0f}) {
            SCOPED_TRACE(std::string(mesh ? "mesh" : "polygon") + " u " + std::to_string(u));
            GU_Detail d;
            int mid = -1, prev = -1, next = -1, last = -1;
            float x = -1;
            if (mesh) {
                GU_PrimMesh *m = GU_PrimMesh::build(&d, 2, 4, 4, 0, 0, 1);
                placeOnGrid(*m);
                ASSERT_EQ(GUfindHullSeam(m, u, 0.0f, mid, prev, next, 1), 0);
                last = int(m->getNumCols()) - 1;
                x = mid >= 0 && mid <= last ? m->getVertex(0, unsigned(mid)).getPos().x() : -1;
            } else {
                GEO_PrimPoly *p = GU_PrimPoly::build(&d, 4, 1, 1);
                for (unsigned k = 0; k < 4; k++)
                    p->getVertex(k).getPt()->setPos(UT_Vector4(float(k), 0, 0, 1));
                ASSERT_EQ(GUfindFaceSeam(p, u, 0.0f, mid, prev, next), 0);
                last = p->getVertexCount() - 1;
                x = mid >= 0 && mid <= last ? p->getVertex(unsigned(mid)).getPos().x() : -1;
            }
            EXPECT_NEAR(x, 3.0f * u, 1e-5);
            if (u == 0.0f) {
                EXPECT_EQ(mid, 0);
                EXPECT_EQ(prev, 0);
                EXPECT_EQ(next, 1);
            } else {
                EXPECT_EQ(mid, last);
                EXPECT_EQ(next, last);
                EXPECT_EQ(prev, last - 1);
            }
        }
}

// A group that mixes faces and hulls cannot be stitched: GU error 53 and
// -1 whichever kind comes first, and the clean-up still runs (no group of
// all primitives is left; the caller's null group is given back).
TEST_F(GU_StitchTest, MixedFacesAndHullsAreRefused)
{
    for (bool faceFirst : {true, false}) {
        SCOPED_TRACE(faceFirst ? "face first" : "hull first");
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        if (faceFirst)
            stitchPoly(d, 0);
        GU_PrimMesh *m = GU_PrimMesh::build(&d, 2, 3, 4, 0, 0, 1);
        placeOnGrid(*m);
        if (!faceFirst)
            stitchPoly(d, 0);
        GU_StitchParms parms;
        parms.doStitch = 1;
        EXPECT_EQ(d.stitch(parms), -1);
        EXPECT_GE(UTfindError("GU", GU_STITCH_ERR_KIND), 0);
        EXPECT_EQ(d.primitiveGroups().find("__GU_STITCH_ALL__"), nullptr);
        EXPECT_EQ(parms.group, nullptr);
    }
}
