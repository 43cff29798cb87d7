#include "gu/GU_Detail.h"

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimBezierCurve.h"
#include "geo/GEO_PrimNURBCurve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Point.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimBezierMesh.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GU_TestCurves.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

GU_PrimPoly *polyOn(GU_Detail &d, const std::vector<UT_Vector3> &pts, bool closed)
{
    auto *p = static_cast<GU_PrimPoly *>(GU_PrimPoly::build(&d, int(pts.size()), !closed, 1));
    GUplaceCurvePoints(p, pts);
    return p;
}

UT_Vector3 at(const GEO_Primitive *p, int i)
{
    const UT_Vector4 &v = p->getVertex(unsigned(i)).getPos();
    return UT_Vector3(v.x(), v.y(), v.z());
}

void expectNear(const UT_Vector3 &a, const UT_Vector3 &b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

std::vector<GEO_Primitive *> members(GU_Detail &d, const GB_PrimitiveGroup *g)
{
    std::vector<GEO_Primitive *> out;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        if (g->contains(d.primitive(i)))
            out.push_back(d.primitive(i));
    return out;
}

// A flat mesh of rows x cols on the grid x = column, y = row.
GU_PrimMesh *flatMesh(GU_Detail &d, int rows, int cols)
{
    GU_PrimMesh *m = GU_PrimMesh::build(&d, rows, cols, 0, 0, 0, 1);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            (*m)(unsigned(r), unsigned(c)).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    return m;
}

// An interrupt recording what opens inside its running "Cooking", as in a
// cook.
struct Recording {
    explicit Recording(const char *stop)
    {
        intr.setEnabled(1, 0);
        intr.opStart("Cooking");
        intr.setCallback(gutest::recordOpened);
        gutest::openedLabels().clear();
        gutest::stopAtLabel() = stop;
    }
    ~Recording()
    {
        intr.opEnd();
        gutest::stopAtLabel() = nullptr;
    }
    UT_Interrupt intr;
};

} // namespace

TEST(GU_DetailCompatTest, OpenPolygonAndClosedBezierBecomeOpenBeziersOfOneOrder)
{
    GU_Detail d;
    GU_PrimPoly *poly = polyOn(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, false);
    GU_PrimBezierCurve *bez = GU_PrimBezierCurve::build(&d, 4, 3, 1, 1);
    ASSERT_NE(bez, nullptr);
    GUplaceCurvePoints(bez, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
    in->add(poly);
    in->add(bez);
    GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");

    int type = 0, order = 0, open = 0, ends = 0;
    ASSERT_EQ(d.analyzeFaces(in, &type, &order, &open, &ends), 0);
    EXPECT_EQ(type, int(GEOPRIMBEZCURVE));
    EXPECT_EQ(order, 3);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(ends, 1);

    type = 0;
    ASSERT_EQ(d.makeFacesCompatible(in, out, 0, 0, 0, &type, 0, nullptr), 0);
    EXPECT_EQ(type, int(GEOPRIMBEZCURVE));
    std::vector<GEO_Primitive *> made = members(d, out);
    ASSERT_EQ(made.size(), 2u);
    for (GEO_Primitive *p : made) {
        ASSERT_EQ(p->getTypeId(), unsigned(GEOPRIMBEZCURVE));
        auto *c = static_cast<GEO_PrimBezierCurve *>(p);
        EXPECT_EQ(c->getOrder(), 3);
        EXPECT_FALSE(c->isClosed());
    }
    // The sources stay; the polygon's corners are on its copy (every edge
    // one quadratic segment), and the opened curve starts and ends where
    // the closed one starts.
    EXPECT_EQ(d.numPrimitives(), 4u);
    EXPECT_TRUE(bez->isClosed());
    ASSERT_EQ(made[0]->getVertexCount(), 5);
    for (int i = 0; i < 3; i++)
        expectNear(at(made[0], 2 * i), at(poly, i));
    const int last = made[1]->getVertexCount() - 1;
    expectNear(at(made[1], 0), at(bez, 0));
    expectNear(at(made[1], last), at(bez, 0));
}

TEST(GU_DetailCompatTest, FreeEndedCurvesKeepTheirEndsOnlyWhenTheirBasesAreEqual)
{
    // Two closed cubic NURB curves without end interpolation: the second's
    // knot vector is the first's edited as below. Their ends stay free only
    // while the second basis equals the first (a different one, even one
    // whose knots differ only in scale, asks for interpolated ends).
    struct Case {
        const char *what;
        int vertices; // of the second curve
        float scale;  // every knot of the second curve times this
        float nudge;  // added to every knot of the second curve
        int ends;
    };
    const Case cases[] = {
        {"the same knots", 6, 1, 0, 0},
        {"the same knots within the knot tolerance", 6, 1, 4e-6f, 0},
        {"every interval doubled", 6, 2, 0, 1},
        {"every knot moved", 6, 1, 0.25f, 1},
        {"another vertex count", 7, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_PrimNURBCurve *a = GU_PrimNURBCurve::build(&d, 6, 4, 1, 0, 1);
        GU_PrimNURBCurve *b = GU_PrimNURBCurve::build(&d, c.vertices, 4, 1, 0, 1);
        ASSERT_TRUE(a && b);
        ASSERT_FALSE(a->nurb()->getEndInterpolation());
        std::vector<float> &k = b->nurb()->knots();
        for (float &x : k)
            x = x * c.scale + c.nudge;
        GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
        in->add(a);
        in->add(b);
        int type = 0, order = 0, open = 0, ends = -1;
        ASSERT_EQ(d.analyzeFaces(in, &type, &order, &open, &ends), 0);
        EXPECT_EQ(type, int(GEOPRIMNURBCURVE));
        EXPECT_EQ(open, 0);
        EXPECT_EQ(ends, c.ends);
    }
}

// Where a member cannot be converted the call answers -1 and, beyond the
// bare -1 of the operation, also deletes the copies made before it: the
// callers (stitch, join, skin) give up on -1 without looking at the result
// group, so copies left behind would stay in their output as stray
// primitives nobody asked for.
TEST(GU_DetailCompatTest, FailureLeavesTheDetailAndResultAsTheyWere)
{
    struct Case {
        const char *name;
        bool meshInGroup;
    } cases[] = {{"a mesh is no face", true}, {"a later member cannot convert", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
        GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
        // The curve converts first; then the mesh or an empty polygon fails.
        GU_PrimBezierCurve *bez = GU_PrimBezierCurve::build(&d, 4, 4, 0, 1);
        GUplaceCurvePoints(bez, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}});
        in->add(bez);
        if (c.meshInGroup)
            in->add(flatMesh(d, 2, 2));
        else
            in->add(GU_PrimPoly::build(&d, 0, 1, 1));
        const unsigned prims = d.numPrimitives(), points = d.numPoints();
        int type = 0;
        EXPECT_EQ(d.makeFacesCompatible(in, out, 0, 0, 0, &type, 1, nullptr), -1);
        EXPECT_EQ(d.numPrimitives(), prims);
        EXPECT_EQ(d.numPoints(), points);
        EXPECT_TRUE(members(d, out).empty());
        EXPECT_EQ(type, 0);
    }
}

TEST(GU_DetailCompatTest, SameVertexCountRefinesOrSharesKnots)
{
    {
        SCOPED_TRACE("polygons are refined to the longest");
        GU_Detail d;
        GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
        GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
        in->add(polyOn(d, {{0, 0, 0}, {4, 0, 0}}, false));
        in->add(polyOn(d, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}}, false));
        int type = 0;
        ASSERT_EQ(d.makeFacesCompatible(in, out, 0, 0, 0, &type, 1, nullptr), 0);
        EXPECT_EQ(type, int(GEOPRIMPOLY));
        std::vector<GEO_Primitive *> made = members(d, out);
        ASSERT_EQ(made.size(), 2u);
        EXPECT_EQ(made[0]->getVertexCount(), 5);
        EXPECT_EQ(made[1]->getVertexCount(), 5);
        // The refined edge keeps its straight line and its ends.
        expectNear(at(made[0], 0), UT_Vector3(0, 0, 0));
        expectNear(at(made[0], 4), UT_Vector3(4, 0, 0));
        for (int i = 1; i < 4; i++)
            EXPECT_NEAR(at(made[0], i).y(), 0.0f, 1e-6f);
    }
    {
        SCOPED_TRACE("NURB curves share one knot vector");
        GU_Detail d;
        GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
        GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
        // One domain, one inner knot each: 0.25 and 0.5.
        GU_PrimNURBCurve *a = GU_PrimNURBCurve::build(&d, 5, 4, 0, 1, 1);
        GU_PrimNURBCurve *b = GU_PrimNURBCurve::build(&d, 5, 4, 0, 1, 1);
        const float ka[] = {0, 0, 0, 0, 0.25f, 1, 1, 1, 1}, kb[] = {0, 0, 0, 0, 0.5f, 1, 1, 1, 1};
        for (int i = 0; i < 9; i++) {
            a->nurb()->setKnot(i, ka[i]);
            b->nurb()->setKnot(i, kb[i]);
        }
        GUplaceCurvePoints(a, {{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 1, 0}});
        GUplaceCurvePoints(b, {{0, 2, 0}, {1, 3, 0}, {2, 2, 0}, {3, 3, 0}, {4, 2, 0}});
        in->add(a);
        in->add(b);
        int type = 0;
        ASSERT_EQ(d.makeFacesCompatible(in, out, 0, 0, 0, &type, 1, nullptr), 0);
        EXPECT_EQ(type, int(GEOPRIMNURBCURVE));
        std::vector<GEO_Primitive *> made = members(d, out);
        ASSERT_EQ(made.size(), 2u);
        auto *ma = static_cast<GEO_PrimNURBCurve *>(made[0]);
        auto *mb = static_cast<GEO_PrimNURBCurve *>(made[1]);
        EXPECT_EQ(ma->getVertexCount(), 6);
        EXPECT_EQ(mb->getVertexCount(), 6);
        ASSERT_EQ(ma->nurb()->knots().size(), mb->nurb()->knots().size());
        for (size_t i = 0; i < ma->nurb()->knots().size(); i++)
            EXPECT_NEAR(ma->nurb()->knots()[i], mb->nurb()->knots()[i], 1e-5f);
        // Knot insertion keeps each curve's shape.
        EXPECT_LT(GUcurveShapeGap(a, ma), 1e-4f);
        EXPECT_LT(GUcurveShapeGap(b, mb), 1e-4f);
    }
}

// Over polygons any given type wins, one no face can take (a mesh) too:
// the polygon's conversion to it fails, so the call answers -1 and makes
// nothing, instead of handing back polygons the caller did not ask for.
TEST(GU_DetailCompatTest, GivenTypeWinsOnlyWhenMoreGeneral)
{
    struct Case {
        int given;
        int rc;
        int expected; // the type answered and made; 0: none
    } cases[] = {{0, 0, GEOPRIMPOLY},
                 {GEOPRIMBEZCURVE, 0, GEOPRIMBEZCURVE},
                 {GEOPRIMNURBCURVE, 0, GEOPRIMNURBCURVE},
                 {GEOPRIMMESH, -1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        GU_Detail d;
        GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
        GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
        in->add(polyOn(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true));
        const unsigned prims = d.numPrimitives();
        int type = c.given;
        ASSERT_EQ(d.makeFacesCompatible(in, out, 1, 0, 0, &type, 0, nullptr), c.rc);
        std::vector<GEO_Primitive *> made = members(d, out);
        if (!c.expected) {
            EXPECT_EQ(type, c.given);
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(d.numPrimitives(), prims);
            continue;
        }
        EXPECT_EQ(type, c.expected);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->getTypeId(), unsigned(c.expected));
        EXPECT_FALSE(static_cast<GEO_Face *>(made[0])->isClosed());
    }
    {
        // The same for hulls: over a mesh a given face type wins and
        // cannot be made.
        GU_Detail d;
        GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
        GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
        in->add(flatMesh(d, 2, 3));
        int type = GEOPRIMPOLY;
        EXPECT_EQ(d.makeSurfacesCompatible(in, out, 0, 0, 0, 0, 0, 0, &type, nullptr), -1);
        EXPECT_TRUE(members(d, out).empty());
        type = GEOPRIMBEZSURF;
        ASSERT_EQ(d.makeSurfacesCompatible(in, out, 0, 0, 0, 0, 0, 0, &type, nullptr), 0);
        ASSERT_EQ(members(d, out).size(), 1u);
        EXPECT_EQ(members(d, out)[0]->getTypeId(), unsigned(GEOPRIMBEZSURF));
    }
    // A Bezier group stays Bezier against a given polygon type, and the
    // second group of a pair follows the first one's result.
    GU_Detail d;
    GB_PrimitiveGroup *g1 = d.primitiveGroups().newGroup("g1");
    GB_PrimitiveGroup *g2 = d.primitiveGroups().newGroup("g2");
    GB_PrimitiveGroup *r1 = d.primitiveGroups().newGroup("r1");
    GB_PrimitiveGroup *r2 = d.primitiveGroups().newGroup("r2");
    g1->add(polyOn(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false));
    GU_PrimBezierCurve *bez = GU_PrimBezierCurve::build(&d, 4, 4, 0, 1);
    GUplaceCurvePoints(bez, {{0, 1, 0}, {1, 2, 0}, {2, 2, 0}, {3, 1, 0}});
    g2->add(bez);
    int type = GEOPRIMPOLY;
    ASSERT_EQ(d.makeFaceGroupsCompatible(g1, g2, r1, r2, 0, 0, 0, &type, 0, nullptr), 0);
    EXPECT_EQ(type, int(GEOPRIMBEZCURVE));
    ASSERT_EQ(members(d, r1).size(), 1u);
    ASSERT_EQ(members(d, r2).size(), 1u);
    EXPECT_EQ(members(d, r1)[0]->getTypeId(), unsigned(GEOPRIMBEZCURVE));
    EXPECT_EQ(members(d, r2)[0]->getTypeId(), unsigned(GEOPRIMBEZCURVE));
}

// Pairs of face groups: the type comes from the second group alone (NURB
// over Bezier over polygon), combined with a given type as for one group;
// the second group then follows the first face the first group gave. An
// empty first group gives 0 and leaves the second unprocessed; a mesh in
// either group gives -1. Expected types worked by hand from those rules.
TEST(GU_DetailCompatTest, FaceGroupPairsTakeTheirTypeFromTheSecondGroup)
{
    struct Case {
        const char *what;
        const char *first, *second; // p polygon, n NURB curve, b Bezier curve, m mesh
        int given;                  // 0: no type given
        int rc;
        unsigned type1, type2;      // of the results' faces; 0: no face
    };
    const Case cases[] = {
        {"polygon with NURB", "p", "n", 0, 0, GEOPRIMNURBCURVE, GEOPRIMNURBCURVE},
        {"NURB with polygon", "n", "p", 0, 0, GEOPRIMNURBCURVE, GEOPRIMNURBCURVE},
        {"Bezier with polygon", "b", "p", 0, 0, GEOPRIMBEZCURVE, GEOPRIMBEZCURVE},
        {"polygons, Bezier given", "p", "p", GEOPRIMBEZCURVE, 0, GEOPRIMBEZCURVE,
         GEOPRIMBEZCURVE},
        {"Bezier second, NURB given", "p", "b", GEOPRIMNURBCURVE, 0, GEOPRIMNURBCURVE,
         GEOPRIMNURBCURVE},
        {"NURB second, polygon given", "p", "n", GEOPRIMPOLY, 0, GEOPRIMNURBCURVE,
         GEOPRIMNURBCURVE},
        {"empty first group", "", "b", 0, 0, 0, 0},
        {"mesh in the first group", "m", "b", 0, -1, 0, 0},
        {"mesh in the second group", "p", "m", 0, -1, GEOPRIMPOLY, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        auto fill = [&d](GB_PrimitiveGroup *g, const char *kinds) {
            for (const char *k = kinds; *k; k++) {
                if (*k == 'p') {
                    g->add(polyOn(d, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}}, false));
                } else if (*k == 'n') {
                    GU_PrimNURBCurve *n = GU_PrimNURBCurve::build(&d, 4, 4, 0, 1, 1);
                    GUplaceCurvePoints(n, {{0, 1, 0}, {1, 2, 0}, {2, 2, 0}, {3, 1, 0}});
                    g->add(n);
                } else if (*k == 'b') {
                    GU_PrimBezierCurve *b = GU_PrimBezierCurve::build(&d, 4, 4, 0, 1);
                    GUplaceCurvePoints(b, {{0, 1, 0}, {1, 2, 0}, {2, 2, 0}, {3, 1, 0}});
                    g->add(b);
                } else {
                    g->add(flatMesh(d, 2, 2));
                }
            }
        };
        GB_PrimitiveGroup *g1 = d.primitiveGroups().newGroup("g1");
        GB_PrimitiveGroup *g2 = d.primitiveGroups().newGroup("g2");
        GB_PrimitiveGroup *r1 = d.primitiveGroups().newGroup("r1");
        GB_PrimitiveGroup *r2 = d.primitiveGroups().newGroup("r2");
        fill(g1, c.first);
        fill(g2, c.second);
        const unsigned before = d.numPrimitives();
        int type = c.given;
        EXPECT_EQ(d.makeFaceGroupsCompatible(g1, g2, r1, r2, 0, 0, 0, c.given ? &type : nullptr,
                                             0, nullptr),
                  c.rc);
        const std::vector<GEO_Primitive *> m1 = members(d, r1), m2 = members(d, r2);
        ASSERT_EQ(m1.size(), c.type1 ? std::string(c.first).size() : 0u);
        ASSERT_EQ(m2.size(), c.type2 ? std::string(c.second).size() : 0u);
        for (GEO_Primitive *p : m1)
            EXPECT_EQ(p->getTypeId(), c.type1);
        for (GEO_Primitive *p : m2)
            EXPECT_EQ(p->getTypeId(), c.type2);
        if (!c.type1 && !c.type2) {
            EXPECT_EQ(d.numPrimitives(), before); // nothing made
        }
    }
}

TEST(GU_DetailCompatTest, MeshesMadeCompatibleShareColumnsAndRows)
{
    GU_Detail d;
    GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
    GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
    GU_PrimMesh *narrow = flatMesh(d, 3, 4);
    GU_PrimMesh *wide = flatMesh(d, 2, 6);
    in->add(narrow);
    in->add(wide);
    int type = 0;
    ASSERT_EQ(d.makeSurfacesCompatible(in, out, 0, 0, 0, 0, 1, 0, &type, nullptr), 0);
    EXPECT_EQ(type, int(GEOPRIMMESH));
    std::vector<GEO_Primitive *> made = members(d, out);
    ASSERT_EQ(made.size(), 2u);
    auto *a = static_cast<GEO_Hull *>(made[0]);
    auto *b = static_cast<GEO_Hull *>(made[1]);
    EXPECT_EQ(a->getNumCols(), 6u);
    EXPECT_EQ(b->getNumCols(), 6u);
    EXPECT_EQ(a->getNumRows(), 3u);
    EXPECT_EQ(b->getNumRows(), 2u);
    // The refined mesh spans the same rectangle, its columns on the old
    // rows' lines; the source keeps its four columns.
    EXPECT_EQ(narrow->getNumCols(), 4u);
    for (unsigned r = 0; r < 3; r++) {
        expectNear(at(a, int(r * 6)), UT_Vector3(0, float(r), 0));
        expectNear(at(a, int(r * 6 + 5)), UT_Vector3(3, float(r), 0));
        for (unsigned c = 0; c < 6; c++)
            EXPECT_NEAR((*a)(r, c).getPos().y(), float(r), 1e-6f);
    }

    GB_PrimitiveGroup *out2 = d.primitiveGroups().newGroup("out2");
    ASSERT_EQ(d.makeSurfacesCompatible(in, out2, 0, 0, 0, 0, 1, 1, nullptr, nullptr), 0);
    for (GEO_Primitive *p : members(d, out2)) {
        EXPECT_EQ(static_cast<GEO_Hull *>(p)->getNumCols(), 6u);
        EXPECT_EQ(static_cast<GEO_Hull *>(p)->getNumRows(), 3u);
    }

    // A face among the hulls: -1 and nothing made.
    GB_PrimitiveGroup *mixed = d.primitiveGroups().newGroup("mixed");
    mixed->add(narrow);
    mixed->add(polyOn(d, {{0, 0, 0}, {1, 0, 0}}, false));
    const unsigned prims = d.numPrimitives();
    GB_PrimitiveGroup *out3 = d.primitiveGroups().newGroup("out3");
    EXPECT_EQ(d.makeSurfacesCompatible(mixed, out3, 0, 0, 0, 0, 1, 1, nullptr, nullptr), -1);
    EXPECT_EQ(d.numPrimitives(), prims);
    EXPECT_TRUE(members(d, out3).empty());
}

TEST(GU_DetailCompatTest, SplineSurfacesShareTypeOrdersAndKnots)
{
    GU_Detail d;
    GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
    GB_PrimitiveGroup *out = d.primitiveGroups().newGroup("out");
    // A bicubic NURB surface of 4 x 5 vertices (one inner U knot) and a
    // bicubic Bezier surface of 4 x 7 (two U patches): the Bezier one
    // becomes NURB, and the two share their knots.
    GU_PrimNURBMesh *n = GU_PrimNURBMesh::build(&d, 4, 5, 4, 4);
    GU_PrimBezierMesh *b = GU_PrimBezierMesh::build(&d, 4, 7, 4, 4);
    ASSERT_TRUE(n && b);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 5; c++)
            (*n)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 7; c++)
            (*b)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 1, 1));
    in->add(n);
    in->add(b);
    int type = 0, ku = 0, kv = 0, ou = 0, ov = 0, eu = 0, ev = 0;
    ASSERT_EQ(d.analyzeSurfaces(in, &type, &ku, &kv, &ou, &ov, &eu, &ev), 0);
    EXPECT_EQ(type, int(GEOPRIMNURBSURF));
    EXPECT_EQ(ku, 4);
    EXPECT_EQ(kv, 4);
    EXPECT_EQ(ou, 1);
    EXPECT_EQ(ov, 1);
    EXPECT_EQ(eu, 1);
    EXPECT_EQ(ev, 1);

    type = 0;
    ASSERT_EQ(d.makeSurfacesCompatible(in, out, 0, 0, 0, 0, 1, 1, &type, nullptr), 0);
    EXPECT_EQ(type, int(GEOPRIMNURBSURF));
    std::vector<GEO_Primitive *> made = members(d, out);
    ASSERT_EQ(made.size(), 2u);
    auto *a = dynamic_cast<GEO_PrimNURBMesh *>(made[0]);
    auto *c = dynamic_cast<GEO_PrimNURBMesh *>(made[1]);
    ASSERT_TRUE(a && c);
    for (const GEO_PrimNURBMesh *s : {a, c}) {
        EXPECT_EQ(s->getUOrder(), 4);
        EXPECT_EQ(s->getVOrder(), 4);
    }
    EXPECT_EQ(a->getNumCols(), c->getNumCols());
    EXPECT_EQ(a->getNumRows(), c->getNumRows());
    ASSERT_EQ(a->uNURB()->knots().size(), c->uNURB()->knots().size());
    for (size_t i = 0; i < a->uNURB()->knots().size(); i++)
        EXPECT_NEAR(a->uNURB()->knots()[i], c->uNURB()->knots()[i], 1e-5f);
    // The converted Bezier surface keeps its shape: the plane z = 1 over
    // the same rectangle.
    UT_Vector4 p;
    std::vector<float> ub, vb;
    c->uNURB()->getBreakpoints(ub);
    c->vNURB()->getBreakpoints(vb);
    c->evaluateSpline(0.5f * (ub.front() + ub.back()), 0.5f * (vb.front() + vb.back()), p);
    EXPECT_NEAR(p.z(), 1.0f, 1e-5f);
    EXPECT_NEAR(p.x(), 3.0f, 1e-4f);
    EXPECT_NEAR(p.y(), 1.5f, 1e-4f);

    // A member that cannot be re-based (a NURB surface without bases)
    // fails the call after the first copy was made: that copy goes again.
    GB_PrimitiveGroup *bad = d.primitiveGroups().newGroup("bad");
    bad->add(b);
    bad->add(d.appendPrimitive(GEOPRIMNURBSURF));
    const unsigned prims = d.numPrimitives(), points = d.numPoints();
    GB_PrimitiveGroup *out2 = d.primitiveGroups().newGroup("out2");
    EXPECT_EQ(d.makeSurfacesCompatible(bad, out2, 0, 0, 0, 0, 0, 0, nullptr, nullptr), -1);
    EXPECT_EQ(d.numPrimitives(), prims);
    EXPECT_EQ(d.numPoints(), points);
    EXPECT_TRUE(members(d, out2).empty());
}

// Free-ended spline surfaces keep free ends in a direction only while
// every basis of that direction equals the first one met: each direction
// keeps its own reference and flag. Bezier surfaces and meshes always ask
// for interpolated ends; a NURB surface that interpolates its ends in one
// direction asks for it there alone.
TEST(GU_DetailCompatTest, SurfaceEndsFollowEachDirectionsBases)
{
    enum Second { SAME, U_KNOTS, V_KNOTS, BOTH_KNOTS, INTERP_V, MESH, BEZIER };
    struct Case {
        const char *what;
        Second second;
        int type, endsU, endsV;
    };
    const Case cases[] = {
        {"the same bases", SAME, GEOPRIMNURBSURF, 0, 0},
        {"U knots moved", U_KNOTS, GEOPRIMNURBSURF, 1, 0},
        {"V knots moved", V_KNOTS, GEOPRIMNURBSURF, 0, 1},
        {"both moved", BOTH_KNOTS, GEOPRIMNURBSURF, 1, 1},
        {"V ends interpolated", INTERP_V, GEOPRIMNURBSURF, 0, 1},
        {"with a mesh", MESH, GEOPRIMNURBSURF, 1, 1},
        {"with a Bezier surface", BEZIER, GEOPRIMNURBSURF, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        // Wrapped in both directions, cubic, ends free.
        GU_PrimNURBMesh *a = GU_PrimNURBMesh::build(&d, 5, 6, 4, 4, 1, 1, 0, 0);
        GEO_Primitive *b = nullptr;
        switch (c.second) {
        case MESH:
            b = GU_PrimMesh::build(&d, 5, 6, 0, 1, 1, 1);
            break;
        case BEZIER:
            b = GU_PrimBezierMesh::build(&d, 6, 6, 4, 4, 1, 1);
            break;
        default: {
            GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 5, 6, 4, 4, 1, 1, 0,
                                                        c.second == INTERP_V ? 1 : 0);
            ASSERT_TRUE(m);
            if (c.second == U_KNOTS || c.second == BOTH_KNOTS)
                for (float &x : m->uNURB()->knots())
                    x += 0.25f;
            if (c.second == V_KNOTS || c.second == BOTH_KNOTS)
                for (float &x : m->vNURB()->knots())
                    x += 0.25f;
            b = m;
        }
        }
        ASSERT_TRUE(a && b);
        ASSERT_FALSE(a->uNURB()->getEndInterpolation());
        ASSERT_FALSE(a->vNURB()->getEndInterpolation());
        GB_PrimitiveGroup *in = d.primitiveGroups().newGroup("in");
        in->add(a);
        in->add(b);
        int type = 0, ku = 0, kv = 0, ou = -1, ov = -1, eu = -1, ev = -1;
        ASSERT_EQ(d.analyzeSurfaces(in, &type, &ku, &kv, &ou, &ov, &eu, &ev), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(ku, 4);
        EXPECT_EQ(kv, 4);
        EXPECT_EQ(ou, 0);
        EXPECT_EQ(ov, 0);
        EXPECT_EQ(eu, c.endsU);
        EXPECT_EQ(ev, c.endsV);
    }
}

TEST(GU_DetailCompatTest, RayPickNearestOrFirstInListOrder)
{
    GU_Detail d;
    // Listed first but farther along the ray.
    GU_PrimPoly *far = polyOn(d, {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}}, true);
    GU_PrimPoly *near = polyOn(d, {{-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}}, true);
    const UT_Vector3 org(0.25f, 0.5f, 0), dir(0, 0, 1);

    float dist = -1;
    UT_Vector3 pos(9, 9, 9), nml(9, 9, 9);
    EXPECT_EQ(d.intersectRay(org, dir, 100, 1e-4f, &dist, &pos, &nml), near);
    EXPECT_NEAR(dist, 2.0f, 1e-5f);
    expectNear(pos, UT_Vector3(0.25f, 0.5f, 2));
    EXPECT_NEAR(std::fabs(nml.z()), 1.0f, 1e-5f);

    pos = UT_Vector3(9, 9, 9);
    EXPECT_EQ(d.intersectRay(org, dir, 100, 1e-4f, nullptr, &pos, nullptr), far);
    expectNear(pos, UT_Vector3(9, 9, 9));

    // The limit is honoured; a miss is null and writes nothing.
    dist = -1;
    EXPECT_EQ(d.intersectRay(org, dir, 1.5f, 1e-4f, &dist, &pos, nullptr), nullptr);
    EXPECT_EQ(d.intersectRay(UT_Vector3(5, 5, 0), dir, 100, 1e-4f, &dist, &pos, nullptr),
              nullptr);
    EXPECT_EQ(dist, -1.0f);
}

TEST(GU_DetailCompatTest, CopyPrimitiveGroupsAddsTheTargetToTheSourcesGroups)
{
    GU_Detail d;
    GU_PrimPoly *src = polyOn(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
    GU_PrimPoly *dst = polyOn(d, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, true);
    d.copyPrimitiveGroups(*src, *dst); // no groups: nothing to do
    GB_PrimitiveGroup *a = d.primitiveGroups().newGroup("a");
    GB_PrimitiveGroup *b = d.primitiveGroups().newGroup("b");
    GB_PrimitiveGroup *other = d.primitiveGroups().newGroup("other");
    a->add(src);
    b->add(src);
    d.copyPrimitiveGroups(*src, *dst);
    EXPECT_TRUE(a->contains(dst));
    EXPECT_TRUE(b->contains(dst));
    EXPECT_FALSE(other->contains(dst));
    EXPECT_TRUE(a->contains(src));
}


// The pick and the group copy run as operations of the caller's
// interrupt: "Intersect Ray" (never polled, so a stopped interrupt still
// gets its hit) and "Preserving Primitive Groups", only when the detail has
// primitive groups, polled before the first group and every 256 after it.
TEST(GU_DetailCompatTest, PickAndGroupCopyOpenTheirOperations)
{
    GU_Detail d;
    GU_PrimPoly *src = polyOn(d, {{-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2}}, true);
    GU_PrimPoly *dst = polyOn(d, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, true);
    {
        Recording rec("Intersect Ray");
        float dist = -1;
        EXPECT_EQ(d.intersectRay(UT_Vector3(0.25f, 0.5f, 0), UT_Vector3(0, 0, 1), 100, 1e-4f,
                                 &dist, nullptr, nullptr, 0, nullptr, nullptr, 0, &rec.intr),
                  src);
        EXPECT_NEAR(dist, 2.0f, 1e-5f);
        EXPECT_EQ(gutest::openedLabels(), std::vector<std::string>{"Intersect Ray"});
        EXPECT_EQ(rec.intr.getDepth(), 1);
    }
    {
        // No primitive groups: nothing opened.
        Recording rec(nullptr);
        d.copyPrimitiveGroups(*src, *dst, &rec.intr);
        EXPECT_TRUE(gutest::openedLabels().empty());
    }

    // 300 groups holding the source: all of them get the target; stopped
    // as the copy opens, the first poll ends it before the first group.
    struct Case {
        const char *stop;
        unsigned joined;
    } cases[] = {{nullptr, 300}, {"Preserving Primitive Groups", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stop ? c.stop : "not stopped");
        GU_Detail g;
        GU_PrimPoly *a = polyOn(g, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
        GU_PrimPoly *b = polyOn(g, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, true);
        std::vector<GB_PrimitiveGroup *> groups;
        for (int i = 0; i < 300; i++) {
            groups.push_back(g.primitiveGroups().newGroup(("g" + std::to_string(i)).c_str()));
            groups.back()->add(a);
        }
        Recording rec(c.stop);
        g.copyPrimitiveGroups(*a, *b, &rec.intr);
        EXPECT_EQ(gutest::openedLabels(), std::vector<std::string>{"Preserving Primitive Groups"});
        EXPECT_EQ(rec.intr.getDepth(), 1);
        unsigned joined = 0;
        for (GB_PrimitiveGroup *grp : groups)
            joined += grp->contains(b) ? 1u : 0u;
        EXPECT_EQ(joined, c.joined);
    }
}
