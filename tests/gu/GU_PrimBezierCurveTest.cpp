#include "gu/GU_PrimBezierCurve.h"

#include "geo/GEO_Point.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"

#include "tests/gu/GU_TestCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace gu_bez_test {

GU_PrimBezierCurve *
bezCurve(GU_Detail &d, const std::vector<UT_Vector3> &pts, int order = 4, int closed = 0)
{
    GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, int(pts.size()), order, closed, 1);
    if (c)
        GUplaceCurvePoints(c, pts);
    return c;
}


const std::vector<UT_Vector3> theHump = {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0},
                                          {4, -2, 1}, {5, -2, 0}, {6, 0, 0}};

} // namespace gu_bez_test

using namespace gu_bez_test;

TEST(GU_PrimBezierCurveTest, BuildTable)
{
    struct Case {
        int n, order, closed;
        int breaks; // -1: refused
    } cases[] = {{7, 4, 0, 3},  {6, 4, 1, 3},  {8, 4, 0, -1}, {5, 2, 0, 5},
                 {5, 2, 1, 6},  {4, 4, 0, 2},  {7, 12, 0, -1}, {7, 1, 0, -1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.n) + "/" + std::to_string(k.order));
        GU_Detail d;
        GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, k.n, k.order, k.closed, 1);
        if (k.breaks < 0) {
            EXPECT_EQ(c, nullptr);
            EXPECT_EQ(d.numPrimitives(), 0u);
            EXPECT_EQ(d.numPoints(), 0u);
            continue;
        }
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getBasis()->getLength(), k.breaks);
        EXPECT_EQ(c->getBasis()->getKnot(k.breaks - 1), float(k.breaks - 1));
    }
}

TEST(GU_PrimBezierCurveTest, ConversionPaths)
{
    GU_Detail d;
    GU_PrimBezierCurve *c = bezCurve(d, theHump);
    GU_ConvertParms parms;
    // Exactly the NURB type takes the NURB path; with the polygon bit too
    // the shared conversion makes a polygon.
    parms.toType = GEOPRIMNURBCURVE | GEOPRIMPOLY;
    GEO_Primitive *r = c->convertNew(parms);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getTypeId(), unsigned(GEOPRIMPOLY));
    // The NURB form is raised to the asked order and, with keep groups,
    // joins the source's groups.
    GB_PrimitiveGroup *mine = d.primitiveGroups().newGroup("mine", 0);
    mine->add(c);
    parms.toType = GEOPRIMNURBCURVE;
    parms.orderU = 5;
    parms.keepGroups = 1;
    auto *n = dynamic_cast<GEO_Curve *>(c->convertNew(parms));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getTypeId(), unsigned(GEOPRIMNURBCURVE));
    EXPECT_EQ(n->getOrder(), 5);
    EXPECT_TRUE(mine->contains(n));
    EXPECT_LT(GUcurveShapeGap(c, n), 1e-5f);

    // A closed curve has as many spans as whole hull runs (n / (order - 1))
    // and keeps its shape, the closing span included.
    GU_PrimBezierCurve *loop = bezCurve(d, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 0},
                                            {1, 3, 0}, {0, 2, 0}}, 4, 1);
    ASSERT_NE(loop, nullptr);
    GU_PrimNURBCurve *ring = loop->convertToNURB();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isClosed());
    EXPECT_EQ(ring->getVertexCount(), 6);
    EXPECT_LT(GUcurveShapeGap(loop, ring), 1e-5f);
}

TEST(GU_PrimBezierCurveTest, CompatibleFaces)
{
    GU_Detail d;
    GU_PrimBezierCurve *c = bezCurve(d, theHump);
    EXPECT_EQ(c->convertToFace(GEOPRIMBEZCURVE, 3, 1, 0, 0), nullptr);
    EXPECT_EQ(c->convertToFace(GEOPRIMPOLY, 4, 1, 0, 0), nullptr);
    // The NURB form leaves no working Bezier curve and no delete group.
    // Deliberate: left in place, the working curve would be a stray extra
    // curve in the skin's or loft's output and its group would pile up one
    // more "__gu_convert_delprims" name per call, so both are removed.
    unsigned prims = d.numPrimitives();
    auto *n = dynamic_cast<GEO_Curve *>(c->convertToFace(GEOPRIMNURBCURVE, 4, 1, 0, 0));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getTypeId(), unsigned(GEOPRIMNURBCURVE));
    EXPECT_EQ(d.numPrimitives(), prims + 1);
    for (GB_Group *g = d.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        EXPECT_EQ(std::string(g->getName()).rfind("__gu_convert_delprims", 0), std::string::npos);
    EXPECT_LT(GUcurveShapeGap(c, n), 1e-5f);

    // A rational curve of order 2 resampled: weights 1 on the copy, the
    // source's weights kept.
    GU_PrimBezierCurve *line = bezCurve(d, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, 2);
    line->getVertex(1).getPt()->getPos().w() = 3.0f;
    line->updateRational(1);
    ASSERT_TRUE(line->isRational());
    auto *flat = dynamic_cast<GEO_Curve *>(line->convertToFace(GEOPRIMBEZCURVE, 2, 1, 0, 1));
    ASSERT_NE(flat, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(flat->getVertex(unsigned(i)).getPos().w(), 1.0f);
    EXPECT_EQ(line->getVertex(1).getPos().w(), 3.0f);

    // A rational cubic resampled: a new non-rational Bezier curve of the
    // asked order through points of the source's shape, from its start to
    // its end; the source keeps its weights.
    GU_PrimBezierCurve *arc = bezCurve(d, theHump);
    arc->getVertex(2).getPt()->getPos().w() = 2.5f;
    arc->updateRational(1);
    ASSERT_TRUE(arc->isRational());
    const unsigned before = d.numPrimitives();
    auto *resampled = dynamic_cast<GEO_Curve *>(arc->convertToFace(GEOPRIMBEZCURVE, 5, 1, 0, 1));
    ASSERT_NE(resampled, nullptr);
    EXPECT_EQ(resampled->getTypeId(), unsigned(GEOPRIMBEZCURVE));
    EXPECT_EQ(resampled->getOrder(), 5);
    EXPECT_EQ(d.numPrimitives(), before + 1); // the polygon between is gone
    EXPECT_FALSE(resampled->isRational());
    for (int i = 0; i < resampled->getVertexCount(); i++)
        EXPECT_EQ(resampled->getVertex(unsigned(i)).getPos().w(), 1.0f) << i;
    EXPECT_EQ(arc->getVertex(2).getPos().w(), 2.5f);
    for (float t : {0.0f, 1.0f}) {
        UT_Vector4 p, q;
        arc->evaluate(p, t, 0, 0, 0);
        resampled->evaluate(q, t, 0, 0, 0);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(p[k], q[k], 1e-4f) << t;
    }

    // Closing an open face and opening a closed one keep the shape.
    auto *closedFace = dynamic_cast<GEO_Curve *>(c->convertToFace(GEOPRIMBEZCURVE, 4, 0, 0, 0));
    ASSERT_NE(closedFace, nullptr);
    EXPECT_TRUE(closedFace->isClosed());
    GU_PrimBezierCurve *loop = bezCurve(d, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 0},
                                            {1, 3, 0}, {0, 2, 0}}, 4, 1);
    auto *opened = dynamic_cast<GEO_Curve *>(loop->convertToFace(GEOPRIMBEZCURVE, 4, 1, 0, 0));
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->isClosed());
    EXPECT_EQ(opened->getVertexCount(), 7);
    EXPECT_LT(GUcurveShapeGap(loop, opened), 1e-5f);
}

TEST(GU_PrimBezierCurveTest, ExtractAndStartParameter)
{
    GU_Detail d;
    GU_PrimBezierCurve *c = bezCurve(d, theHump);
    GU_PrimBezierCurve *ref = bezCurve(d, theHump);
    unsigned prims = d.numPrimitives();
    int first = -1, last = -1;
    EXPECT_EQ(c->extract(0.5f, 1.5f, &first, &last, 0), nullptr);
    EXPECT_EQ(d.numPrimitives(), prims);
    // Both parameters became breakpoints: 0, 0.5, 1, 1.5, 2.
    EXPECT_EQ(c->getBasis()->getLength(), 5);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 9);
    EXPECT_LT(GUcurveShapeGap(c, ref), 1e-5f);
    GU_Curve *piece = c->extract(0.5f, 1.5f, &first, &last, 1);
    ASSERT_NE(piece, nullptr);
    GEO_Curve *pc = piece->curve();
    EXPECT_EQ(pc->getVertexCount(), 7);
    EXPECT_EQ(pc->getBasis()->knots(), (std::vector<float>{0.5f, 1.0f, 1.5f}));
    for (float u : {0.5f, 0.75f, 1.25f, 1.5f}) {
        UT_Vector4 p, q;
        pc->evaluateAt(u, p);
        ref->evaluateAt(u, q);
        EXPECT_NEAR(p.x(), q.x(), 1e-5f);
        EXPECT_NEAR(p.y(), q.y(), 1e-5f);
    }

    // The last span of a closed curve runs back to vertex 0.
    GU_PrimBezierCurve *ring = bezCurve(d, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 0},
                                            {1, 3, 0}, {0, 2, 0}}, 4, 1);
    first = last = -1;
    GU_Curve *tail = ring->extract(1.0f, 2.0f, &first, &last, 1);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 6);
    GEO_Curve *tc = tail->curve();
    ASSERT_EQ(tc->getVertexCount(), 4);
    EXPECT_FALSE(tc->isClosed());
    EXPECT_EQ(tc->getVertex(3).getPos().x(), 0.0f);
    for (float u : {1.0f, 1.3f, 1.8f, 2.0f}) {
        SCOPED_TRACE(u);
        UT_Vector4 p, q;
        tc->evaluateAt(u, p);
        ring->evaluateAt(u, q);
        EXPECT_NEAR(p.x(), q.x(), 1e-5f);
        EXPECT_NEAR(p.y(), q.y(), 1e-5f);
    }

    // Open curves are left alone; closed ones open at u.
    ref->setStartParameter(0.5f);
    EXPECT_EQ(ref->getVertexCount(), 7);
    GU_PrimBezierCurve *loop = bezCurve(d, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 0},
                                            {1, 3, 0}, {0, 2, 0}}, 4, 1);
    UT_Vector4 at;
    loop->evaluateAt(1.5f, at);
    loop->setStartParameter(1.5f);
    EXPECT_FALSE(loop->isClosed());
    UT_Vector4 s, e;
    loop->evaluate(s, 0, 0, 0, 0);
    loop->evaluate(e, 1, 0, 0, 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(s[k], at[k], 1e-5f);
        EXPECT_NEAR(e[k], at[k], 1e-5f);
    }
}

TEST(GU_PrimBezierCurveTest, Picks)
{
    GU_Detail d;
    GU_PrimBezierCurve *c = bezCurve(d, theHump);
    GB_Group *mine = d.primitiveGroups().newGroup("_pickBezCurve", 0);
    float dist = -1;
    UT_Vector3 pos, nml;
    EXPECT_EQ(c->intersectRay(UT_Vector3(3, 0, 10), UT_Vector3(0, 0, -1), 1e17f, 0.01f, &dist,
                              &pos, &nml, 0),
              1);
    EXPECT_NEAR(dist, 9.0f, 1e-5f);
    EXPECT_NEAR(nml.z(), 1.0f, 1e-6f);
    float untouched = -7;
    UT_Vector3 keep(5, 5, 5);
    EXPECT_EQ(c->intersectRay(UT_Vector3(30, 0, 10), UT_Vector3(0, 0, -1), 1e17f, 0.01f,
                              &untouched, &keep, nullptr, 0),
              0);
    EXPECT_EQ(untouched, -7.0f);
    EXPECT_EQ(keep.x(), 5.0f);
    // The accurate pick hits the curve itself: the hump crosses x = 3 at
    // y = 0 (its middle breakpoint), 10 units down the ray; the normal is
    // not written.
    dist = -1;
    nml.assign(7, 7, 7);
    float u = -1, v = -1;
    EXPECT_EQ(c->intersectRay(UT_Vector3(3, 0, 10), UT_Vector3(0, 0, -1), 1e17f, 0.01f, &dist,
                              &pos, &nml, 1, &u, &v),
              1);
    EXPECT_NEAR(dist, 10.0f, 1e-2f);
    EXPECT_NEAR(pos.x(), 3.0f, 1e-2f);
    EXPECT_NEAR(pos.z(), 0.0f, 1e-2f);
    EXPECT_EQ(nml.x(), 7.0f);
    // A group of that name is the user's: the pick builds its tree without
    // a group of its own, so it destroys none (destroying it would lose the
    // user's group).
    EXPECT_EQ(d.primitiveGroups().find("_pickBezCurve"), mine);
}

// The breakpoint range a control vertex moves, worked by hand from the rule:
// q = vertex div d gives (q, q + 1), q alone at the last breakpoint, and a
// breakpoint's vertex (vertex mod d = 0, vertex > 0) also reaches back to
// q - 1; vertex 0 of a closed curve spans the whole domain.
TEST(GU_PrimBezierCurveTest, VertexSpanRanges)
{
    struct Case {
        int n, closed, vertex;
        int result, first, last;
    } cases[] = {
        {10, 0, 0, 0, 0, 1},  {10, 0, 1, 0, 0, 1},  {10, 0, 3, 0, 0, 2},
        {10, 0, 4, 0, 1, 2},  {10, 0, 8, 0, 2, 3},  {10, 0, 9, 0, 2, 3},
        {10, 0, 10, -1, 0, 0}, {10, 0, -1, -1, 0, 0}, {9, 1, 0, 0, 0, 3},
        {9, 1, 6, 0, 1, 3},   {9, 1, 8, 0, 2, 3},   {9, 1, 9, -1, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.n) + (k.closed ? " closed, vertex " : " open, vertex ") +
                     std::to_string(k.vertex));
        GU_Detail d;
        GU_PrimBezierCurve *c = GU_PrimBezierCurve::build(&d, k.n, 4, k.closed, 1);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->getBasis()->getLength(), 4);
        int first = -7, last = -7;
        ASSERT_EQ(c->getVertexSpanRange(k.vertex, first, last), k.result);
        if (k.result == 0) {
            EXPECT_EQ(first, k.first);
            EXPECT_EQ(last, k.last);
        }
    }
}

// The knots of the NURB form, worked by hand: each breakpoint of the Bezier
// basis order - 1 times from index 1, then the first and the last knot set to
// the first and last breakpoints (a clamped vector).
TEST(GU_PrimBezierCurveTest, NurbKnotsFromBreakpoints)
{
    struct Case {
        const char *what;
        int n, order;
        float refineAt; // < 0: none
        std::vector<float> knots;
    } cases[] = {
        {"cubic of two spans", 7, 4, -1, {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}},
        {"quadratic of two spans", 5, 3, -1, {0, 0, 0, 1, 1, 2, 2, 2}},
        {"polyline", 5, 2, -1, {0, 0, 1, 2, 3, 4, 4}},
        // Uneven breakpoints 0, 0.5, 1, 2 after a refinement.
        {"cubic refined at 0.5", 7, 4, 0.5f,
         {0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1, 2, 2, 2, 2}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        GU_Detail d;
        std::vector<UT_Vector3> pts;
        for (int i = 0; i < k.n; i++)
            pts.push_back(UT_Vector3(float(i), float(i % 2), 0));
        GU_PrimBezierCurve *c = bezCurve(d, pts, k.order);
        ASSERT_NE(c, nullptr);
        if (k.refineAt >= 0) {
            int first = -1, last = 0;
            c->extract(k.refineAt, 0, &first, &last, 0);
        }
        GU_PrimNURBCurve *nurb = c->convertToNURB();
        ASSERT_NE(nurb, nullptr);
        EXPECT_EQ(nurb->getVertexCount(), c->getVertexCount());
        EXPECT_EQ(nurb->getOrder(), k.order);
        EXPECT_EQ(nurb->getBasis()->knots(), k.knots);
        EXPECT_LT(GUcurveShapeGap(c, nurb), 1e-5f);
    }
}
