// Skins through cross-sections: result kinds, orders and failures, the
// side walls of stacked surfaces, and the shape-preserving skin against
// scipy's natural cubic interpolation (tests/gu/skin_ref.py).
#include "gu/spline/GU_Skin.h"

#include "GU_CurveFitSupport.h"
#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_PrimBezierMesh.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimMesh.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPart.h"
#include "gu/GU_PrimPoly.h"
#include "math/UT_VectorF.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GU_SkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
};

// An open cubic NURB curve through uniform end-interpolated knots.
GU_PrimNURBCurve *skinCurve(GU_Detail &d, const std::vector<UT_Vector4> &pts, int order = 4)
{
    const int n = int(pts.size());
    std::vector<float> knots;
    for (int i = 0; i < order; i++)
        knots.push_back(0.0f);
    for (int i = 1; i < n - order + 1; i++)
        knots.push_back(float(i) / float(n - order + 1));
    for (int i = 0; i < order; i++)
        knots.push_back(1.0f);
    return gufit::makeCurve(d, pts, knots, order);
}

// Section i: five CVs along x at height z = i * 1.5 (a little sway per i).
std::vector<UT_Vector4> sectionPoints(int i, float scale = 1.0f)
{
    std::vector<UT_Vector4> pts;
    for (int j = 0; j < 5; j++)
        pts.emplace_back(float(j) * scale + 0.3f * float(i * i), 0.4f * std::sin(float(i + j)),
                         1.5f * float(i) + 0.1f * float(j), 1.0f);
    return pts;
}

// The shape-preserving skin of every section in d, automatic V order.
GEO_PrimNURBMesh *shapePreservingSkin(GU_Detail &d)
{
    GU_SkinParms parms;
    parms.vOrder = 0;
    parms.preserveShape = 1;
    return dynamic_cast<GEO_PrimNURBMesh *>(d.applySkin(parms));
}

GEO_Primitive *skinPoly(GU_Detail &d, const std::vector<UT_Vector4> &pts)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), 1, 1);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).getPt()->setPos(pts[i]);
    return p;
}

} // namespace

TEST_F(GU_SkinTest, ResultsAndFailuresBySections)
{
    enum Kind { NURBS, POLYS, POLY_AND_MESH, SAME_NEIGHBOURS };
    struct Case {
        const char *name;
        Kind kind;
        int sections, vOrder, vWrap, preserve;
        int wantType;       // 0: no primitive
        int wantRows, wantVOrder;
        int wantError;      // GU code or -1; warning 0 is checked apart
    };
    const Case cases[] = {
        {"empty", NURBS, 0, 4, 0, 0, 0, 0, 0, -1},
        {"two wrapped", NURBS, 2, 4, 1, 0, 0, 0, 0, 24},
        {"two wrap-if-closed", NURBS, 2, 4, 2, 0, 0, 0, 0, 24},
        {"three automatic order", NURBS, 3, 0, 0, 0, GEOPRIMNURBSURF, 3, 3, -1},
        // One span of order 3 raised to order 5: five rows.
        {"three raised to 5", NURBS, 3, 5, 0, 0, GEOPRIMNURBSURF, 5, 5, -1},
        {"three shape-preserving", NURBS, 3, 0, 0, 1, GEOPRIMNURBSURF, 3, 3, -1},
        {"four shape-preserving", NURBS, 4, 0, 0, 1, GEOPRIMNURBSURF, 6, 4, -1},
        // Seven rows in four spans, each span two rows more.
        {"five preserving raised to 6", NURBS, 5, 6, 0, 1, GEOPRIMNURBSURF, 15, 6, -1},
        {"polygons", POLYS, 3, 4, 0, 0, GEOPRIMMESH, 3, 0, -1},
        // One polygon gives a one-row mesh on its own points. It is built
        // here as the polygon skin is: the polygon's conversion to a mesh
        // fills the polygon with a patch, which is not a one-row hull.
        {"one polygon", POLYS, 1, 4, 0, 0, GEOPRIMMESH, 1, 0, -1},
        {"polygon and mesh", POLY_AND_MESH, 2, 4, 0, 0, 0, 0, 0, 23},
        {"identical neighbours", SAME_NEIGHBOURS, 4, 0, 0, 1, 0, 0, 0, 45},
        // Closed quadratic interpolation with its knots at the parameters:
        // every row holds two weights h(i)/(h(i-1)+h(i)) and
        // h(i-1)/(h(i-1)+h(i)), and for an even count the two products of
        // the cycle are equal, so the determinant is exactly 0 (worked by
        // hand; numpy gives a condition of 1e16 for six sections).
        {"wrapped order 3 through four", NURBS, 4, 3, 1, 1, 0, 0, 0, 45},
        {"wrapped order 3 through six", NURBS, 6, 3, 1, 1, 0, 0, 0, 45},
        // An odd count is solvable.
        {"wrapped order 3 through five", NURBS, 5, 3, 1, 1, GEOPRIMNURBSURF, 5, 3, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        std::vector<GEO_Primitive *> made;
        for (int i = 0; i < c.sections; i++) {
            std::vector<UT_Vector4> pts = sectionPoints(c.kind == SAME_NEIGHBOURS && i == 2 ? 1 : i);
            if (c.kind == POLYS || (c.kind == POLY_AND_MESH && i == 0))
                made.push_back(skinPoly(d, pts));
            else if (c.kind == POLY_AND_MESH)
                made.push_back(GU_PrimMesh::build(&d, 2, 3, 4, 0, 0, 1));
            else
                made.push_back(skinCurve(d, pts));
        }
        const unsigned before = d.numPrimitives();
        GU_SkinParms parms;
        parms.vOrder = c.vOrder;
        parms.vWrap = c.vWrap;
        parms.preserveShape = c.preserve;
        GEO_Primitive *r = d.applySkin(parms);
        EXPECT_EQ(parms.uGroup, nullptr);
        if (!c.wantType) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(d.numPrimitives(), before);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(int(r->getTypeId()), c.wantType);
            auto *hull = dynamic_cast<GEO_Hull *>(r);
            ASSERT_NE(hull, nullptr);
            EXPECT_EQ(int(hull->getNumRows()), c.wantRows);
            EXPECT_EQ(int(hull->getNumCols()), 5);
            auto *s = dynamic_cast<GEO_PrimNURBMesh *>(r);
            if (s && c.wantVOrder) {
                EXPECT_EQ(s->getVOrder(), c.wantVOrder);
            }
            // The sections stay; only the skin is new.
            EXPECT_EQ(d.numPrimitives(), before + 1);
        }
        if (c.wantError >= 0) {
            EXPECT_GE(UTfindError("GU", c.wantError), 0);
        }
        if (c.sections == 0) {
            EXPECT_GE(UTfindError("GU", 0), 0);
        }
        EXPECT_EQ(d.primitiveGroups().head(), nullptr);
    }
}

// Bezier sections skin into a Bezier surface: the order across them comes
// from the section count (4, or the count when fewer), the Bezier builder's
// counting rule (rows = 1 modulo order - 1 when open) refuses what does not
// fit with GU 27, a lower order is raised to the asked one afterwards, and
// a shape-preserving skin goes through NURB form and comes back. Orders
// and row counts are worked by hand from those rules.
TEST_F(GU_SkinTest, BezierSectionsGiveABezierSurface)
{
    struct Case {
        const char *name;
        int sections, vOrder, preserve;
        int wantRows, wantVOrder; // 0 rows: no primitive; -1: not checked
        int wantError;            // GU code or -1
    };
    const Case cases[] = {
        {"three, automatic order", 3, 0, 0, 3, 3, -1},
        {"four, automatic order", 4, 0, 0, 4, 4, -1},
        // Order 4 over five rows: 5 modulo 3 is 2, not 1.
        {"five refused by the builder", 5, 0, 0, 0, 0, 27},
        // Built with order 3 (one span of three rows), raised to 4.
        {"three raised to 4", 3, 4, 0, 4, 4, -1},
        {"two, linear", 2, 0, 0, 2, 2, -1},
        // The interpolating NURB skin has order 3 (three rows); the
        // conversion back to Bezier form raises it to the conversion's
        // default V order of 4 (one span: four rows).
        {"three shape-preserving", 3, 0, 1, 4, 4, -1},
        // The curve's own conversion to a Bezier surface, source kept.
        {"one section", 1, 4, 0, -1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        std::vector<GU_PrimBezierCurve *> curves;
        for (int i = 0; i < c.sections; i++) {
            // Seven CVs: two cubic spans, breakpoints 0, 0.25, 1.
            GU_PrimBezierCurve *b = GU_PrimBezierCurve::build(&d, 7, 4, 0, 1);
            ASSERT_NE(b, nullptr);
            b->getBasis()->knots() = {0.0f, 0.25f, 1.0f};
            for (int j = 0; j < 7; j++)
                b->getVertex(unsigned(j)).getPt()->setPos(
                    UT_Vector4(float(j), 0.3f * float(i * j % 3), 1.5f * float(i), 1.0f));
            curves.push_back(b);
        }
        const unsigned before = d.numPrimitives();
        GU_SkinParms parms;
        parms.vOrder = c.vOrder;
        parms.preserveShape = c.preserve;
        auto *s = dynamic_cast<GEO_PrimBezierMesh *>(d.applySkin(parms));
        EXPECT_EQ(d.primitiveGroups().head(), nullptr);
        if (c.wantError >= 0) {
            EXPECT_GE(UTfindError("GU", c.wantError), 0);
        } else {
            EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
        }
        if (!c.wantRows) {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(d.numPrimitives(), before);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(d.numPrimitives(), before + 1);
        if (c.wantRows > 0) {
            EXPECT_EQ(int(s->getNumRows()), c.wantRows);
        }
        EXPECT_EQ(s->getNumCols(), 7u);
        if (c.wantVOrder) {
            EXPECT_EQ(s->getVOrder(), c.wantVOrder);
        }
        // A single section is the curve conversion's one-row surface; a
        // skin of several takes the first section's U basis.
        if (c.sections == 1)
            continue;
        EXPECT_EQ(s->getUBasis()->knots(), (std::vector<float>{0.0f, 0.25f, 1.0f}));
        if (c.preserve || c.vOrder > c.sections)
            continue;
        // Approximating: the rows are the sections' CVs (on the points of
        // the compatible copies, which the skin keeps).
        for (int i = 0; i < c.sections; i++)
            for (unsigned j = 0; j < 7; j++) {
                EXPECT_EQ(s->getVertex(unsigned(i), j).getPos(),
                          curves[size_t(i)]->getVertex(j).getPos());
                EXPECT_NE(s->getVertex(unsigned(i), j).getPt(), nullptr);
            }
    }
}

// One surface section has nothing to skin: no primitive and no message.
// One polygon cannot wrap when the wrap asks for a closed first section.
TEST_F(GU_SkinTest, SingleSectionsThatMakeNothing)
{
    {
        GU_Detail d;
        ASSERT_NE(GU_PrimMesh::build(&d, 2, 3, 4, 0, 0, 1), nullptr);
        GU_SkinParms parms;
        EXPECT_EQ(d.applySkin(parms), nullptr);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
    {
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        skinPoly(d, sectionPoints(0));
        GU_SkinParms parms;
        parms.vWrap = 2;
        EXPECT_EQ(d.applySkin(parms), nullptr);
        EXPECT_GE(UTfindError("GU", 24), 0);
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
}

// Sections from synth geometry with knots that are not finite or go down,
// or with non-finite CVs, cannot be made compatible: the skin refuses them
// with GU 23 before it builds anything, where the compatibility step would
// otherwise work on garbage knots.
TEST_F(GU_SkinTest, BrokenSectionsAreRefused)
{
    const float nan = std::nanf("");
    struct Case {
        const char *name;
        int knot;
        float knotValue; // set at knot index (-1: none)
        float cv;        // x of CV 2 of section 1
    } cases[] = {
        {"nan knot", 5, nan, 0.0f},
        {"decreasing knot", 5, -1.0f, 0.0f},
        {"infinite cv", -1, 0.0f, INFINITY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GU_PrimNURBCurve *curves[3];
        for (int i = 0; i < 3; i++)
            curves[i] = skinCurve(d, sectionPoints(i));
        if (c.knot >= 0)
            curves[1]->getBasis()->knots()[size_t(c.knot)] = c.knotValue;
        if (c.cv != 0.0f)
            curves[1]->getVertex(2).getPt()->setPos(UT_Vector4(c.cv, 0, 0, 1));
        const unsigned before = d.numPrimitives(), points = d.numPoints();
        GU_SkinParms parms;
        EXPECT_EQ(d.applySkin(parms), nullptr);
        EXPECT_GE(UTfindError("GU", 23), 0);
        EXPECT_EQ(d.numPrimitives(), before);
        EXPECT_EQ(d.numPoints(), points);
        EXPECT_EQ(d.primitiveGroups().head(), nullptr);
    }
}

TEST_F(GU_SkinTest, PolygonSkinSharesTheSectionPoints)
{
    GU_Detail d;
    std::vector<GEO_Primitive *> polys;
    GB_PrimitiveGroup *group = d.primitiveGroups().newGroup("sections");
    for (int i = 0; i < 3; i++) {
        polys.push_back(skinPoly(d, sectionPoints(i)));
        group->add(polys.back(), 1);
    }
    auto *mesh = dynamic_cast<GEO_Hull *>(d.skinPrimitives(group, 4, 4, 0, 0, -1, nullptr,
                                          UTgetInterrupt()));
    ASSERT_NE(mesh, nullptr);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 5; j++)
            EXPECT_EQ(mesh->getVertex(unsigned(i), unsigned(j)).getPt(),
                      polys[size_t(i)]->getVertex(unsigned(j)).getPt());
}

TEST_F(GU_SkinTest, StackedSurfacesGiveFourWalls)
{
    GU_Detail d;
    for (int k = 0; k < 2; k++) {
        GU_PrimMesh *m = GU_PrimMesh::build(&d, 3, 4, 4, 0, 0, 1);
        ASSERT_NE(m, nullptr);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++)
                m->getVertex(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(float(c), float(r), 2.0f * float(k), 1.0f));
    }
    GU_SkinParms parms;
    GEO_Primitive *wall = d.applySkin(parms);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(d.numPrimitives(), 6u);
    // The returned wall runs through the u = 0 boundaries (x = 0) of both.
    auto *hull = dynamic_cast<GEO_Hull *>(wall);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNumRows(), 2u);
    EXPECT_EQ(hull->getNumCols(), 3u);
    for (unsigned r = 0; r < 2; r++)
        for (unsigned c = 0; c < 3; c++) {
            EXPECT_FLOAT_EQ(hull->getVertex(r, c).getPos().x(), 0.0f);
            EXPECT_FLOAT_EQ(hull->getVertex(r, c).getPos().z(), 2.0f * float(r));
        }
    EXPECT_EQ(d.primitiveGroups().head(), nullptr);
}

// The side walls are gathered in working groups of their own: a group the
// geometry brought under one of their names keeps its members and is not
// destroyed with them.
TEST_F(GU_SkinTest, StackedSurfacesLeaveTheGeometrysGroupsAlone)
{
    for (const char *name : {"_gu_skin_fu0_", "_gu_skin_fu1_", "_gu_skin_fv0_", "_gu_skin_fv1_"}) {
        SCOPED_TRACE(name);
        GU_Detail d;
        GU_PrimMesh *meshes[2] = {};
        for (int k = 0; k < 2; k++) {
            meshes[k] = GU_PrimMesh::build(&d, 3, 4, 4, 0, 0, 1);
            ASSERT_NE(meshes[k], nullptr);
            for (int r = 0; r < 3; r++)
                for (int c = 0; c < 4; c++)
                    meshes[k]->getVertex(unsigned(r), unsigned(c))
                        .getPt()
                        ->setPos(UT_Vector4(float(c), float(r), 2.0f * float(k), 1.0f));
        }
        GB_PrimitiveGroup *theirs = d.primitiveGroups().newGroup(name);
        ASSERT_NE(theirs, nullptr);
        theirs->add(meshes[1]);
        GB_PrimitiveGroup *sections = d.primitiveGroups().newWorkingGroup("sections", 1);
        sections->add(meshes[0]);
        sections->add(meshes[1]);
        EXPECT_NE(d.skinPrimitives(sections, 4, 4, 0, 0, -1, nullptr, nullptr), nullptr);
        EXPECT_EQ(d.numPrimitives(), 6u);
        EXPECT_EQ(d.primitiveGroups().find(name), theirs);
        EXPECT_EQ(int(theirs->entries()), 1);
        EXPECT_TRUE(theirs->contains(meshes[1]));
        EXPECT_FALSE(theirs->contains(meshes[0]));
        d.primitiveGroups().destroyGroup(sections);
    }
}

TEST_F(GU_SkinTest, ShapePreservingSkinMatchesNaturalCubicInterpolation)
{
    GU_Detail d;
    const int count = 4, cols = 5;
    std::ostringstream req;
    req << count << " " << cols << "\n";
    std::vector<std::vector<UT_Vector4>> sections;
    for (int i = 0; i < count; i++) {
        sections.push_back(sectionPoints(i, 1.0f + 0.2f * float(i)));
        skinCurve(d, sections.back());
        for (const UT_Vector4 &p : sections.back())
            req << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    GEO_PrimNURBMesh *s = shapePreservingSkin(d);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(int(s->getNumRows()), count + 2);
    ASSERT_EQ(s->getVOrder(), 4);

    const std::vector<std::vector<double>> ref = gufit::runReference(req.str(), "skin_ref.py");
    ASSERT_EQ(int(ref.size()), 1 + cols * (count + 2));
    const std::vector<double> &t = ref[0];
    for (int j = 0; j < cols; j++)
        for (int r = 0; r < count + 2; r++) {
            SCOPED_TRACE(::testing::Message() << "column " << j << " row " << r);
            const std::vector<double> &want = ref[size_t(1 + j * (count + 2) + r)];
            const UT_Vector4 &got = s->getVertex(unsigned(r), unsigned(j)).getPos();
            EXPECT_NEAR(got.x(), want[0], 1e-4);
            EXPECT_NEAR(got.y(), want[1], 1e-4);
            EXPECT_NEAR(got.z(), want[2], 1e-4);
            EXPECT_FLOAT_EQ(got.w(), 1.0f);
        }
    // Every section is met at its chord-length parameter (compared with
    // an untouched copy of the section), and the second rate across the
    // sections vanishes at the first and the last.
    GU_Detail copies;
    for (int i = 0; i < count; i++) {
        const GU_PrimNURBCurve *c = skinCurve(copies, sections[size_t(i)]);
        for (float u : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f}) {
            SCOPED_TRACE(::testing::Message() << "section " << i << " u " << u);
            UT_Vector4 want = gufit::eval(*c, u), got;
            ASSERT_TRUE(s->evaluateSpline(u, float(t[size_t(i)]), got, 0, 0) >= 0);
            EXPECT_LT(gufit::dist3(got, want), 1e-5);
        }
    }
    for (float v : {float(t.front()), float(t.back())})
        for (float u : {0.0f, 0.5f, 1.0f}) {
            UT_Vector4 rate;
            ASSERT_TRUE(s->evaluateSpline(u, v, rate, 0, 2) >= 0);
            EXPECT_LT(std::sqrt(rate.x() * rate.x() + rate.y() * rate.y() + rate.z() * rate.z()),
                      1e-2);
        }
    // The inner rows are the compatible copies' points, moved; the first
    // and the last row are new points.
    EXPECT_EQ(d.numPoints(), unsigned(2 * count * cols + 2 * cols));
}

// Float point values are solved across the sections like the positions:
// every CV's colour is the natural cubic control row of the sections'
// colours at the position parameters, the two new end rows included.
TEST_F(GU_SkinTest, ShapePreservingSkinInterpolatesPointValues)
{
    GU_Detail d;
    const float zero[3] = {0, 0, 0};
    const int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    ASSERT_GE(cd, 0);
    const int count = 5, cols = 5;
    std::ostringstream req;
    req << count << " " << cols << "\n";
    for (int i = 0; i < count; i++) {
        GU_PrimNURBCurve *c = skinCurve(d, sectionPoints(i));
        for (int j = 0; j < cols; j++) {
            GEO_Point *pt = c->getVertex(unsigned(j)).getPt();
            float *v = pt->getData().floatAt(cd);
            v[0] = float(i * i) * 0.25f;
            v[1] = std::cos(float(i + 2 * j));
            v[2] = float(j) - float(i);
            const UT_Vector4 &p = pt->getPos();
            req << p.x() << " " << p.y() << " " << p.z() << " " << v[0] << " " << v[1] << " "
                << v[2] << "\n";
        }
    }
    GEO_PrimNURBMesh *s = shapePreservingSkin(d);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(int(s->getNumRows()), count + 2);
    const int off = d.findAttribute("Cd", 12, GB_ATTRIB_FLOAT, GEO_POINT_DICT);
    ASSERT_GE(off, 0);
    const std::vector<std::vector<double>> ref = gufit::runReference(req.str(), "skin_ref.py");
    ASSERT_EQ(int(ref.size()), 1 + cols * (count + 2));
    for (int j = 0; j < cols; j++)
        for (int r = 0; r < count + 2; r++) {
            SCOPED_TRACE(::testing::Message() << "column " << j << " row " << r);
            const std::vector<double> &want = ref[size_t(1 + j * (count + 2) + r)];
            ASSERT_EQ(want.size(), 6u);
            const GEO_Point *pt = s->getVertex(unsigned(r), unsigned(j)).getPt();
            const float *got = pt->getData().floatAt(off);
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(got[c], want[size_t(3 + c)], 1e-4) << "component " << c;
        }
}

// Interrupted while it gathers the sections (the first polls), a
// shape-preserving skin ends with no surface. Interrupted while it solves
// the columns (the last poll), it also leaves no surface rather than one
// filled only as far as it got: the surface is built without points, so
// the columns not yet reached would hold vertices that refer to no point,
// a broken primitive in the detail. The sections stay as they were.
TEST_F(GU_SkinTest, InterruptedShapePreservingSkinLeavesNoSurface)
{
    int all = 0;
    {
        GU_Detail d;
        for (int i = 0; i < 4; i++)
            skinCurve(d, sectionPoints(i));
        GU_SkinParms parms;
        parms.vOrder = 0;
        parms.preserveShape = 1;
        parms.interrupt = UTgetInterrupt();
        gutest::watchPolls(0);
        EXPECT_NE(d.applySkin(parms), nullptr);
        all = gutest::polls();
        gutest::stopWatchingPolls();
    }
    ASSERT_GT(all, 3);
    for (int at : {1, 2, 3, all}) {
        SCOPED_TRACE(at);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        for (int i = 0; i < 4; i++)
            skinCurve(d, sectionPoints(i));
        const unsigned prims = d.numPrimitives(), points = d.numPoints();
        GU_SkinParms parms;
        parms.vOrder = 0;
        parms.preserveShape = 1;
        parms.interrupt = UTgetInterrupt();
        gutest::watchPolls(at);
        GEO_Primitive *r = d.applySkin(parms);
        gutest::stopWatchingPolls();
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(d.numPrimitives(), prims);
        EXPECT_EQ(d.numPoints(), points);
        // The interruption is reported as the cook's ("OP" 5): a skin
        // that silently gave nothing would let the cook pass for a
        // finished one with its surface missing.
        EXPECT_GE(UTfindError("OP", GU_SKIN_INTERRUPTED_CODE), 0);
    }
}

// Both shape-preserving skins poll the interrupt at every section while
// they gather the sections: one more section, one more poll (the columns'
// inner steps stay below the 256 of a poll).
TEST_F(GU_SkinTest, ShapePreservingSkinsPollAtEverySection)
{
    for (int wrap : {0, 1}) {
        SCOPED_TRACE(wrap);
        int polls[2] = {0, 0};
        for (int count : {4, 5}) {
            GU_Detail d;
            auto *group = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("sections", 1));
            GU_PrimNURBCurve *first = nullptr;
            for (int i = 0; i < count; i++) {
                GU_PrimNURBCurve *c = skinCurve(d, sectionPoints(i));
                first = first ? first : c;
                group->add(c);
            }
            polls[count - 4] = gutest::pollsOf(0, [&](UT_Interrupt *intr) {
                EXPECT_NE(d.interpolateOpenSkin(group, first, 4, 0, wrap, nullptr, intr),
                          nullptr);
            });
        }
        EXPECT_EQ(polls[1] - polls[0], 1) << polls[0] << " " << polls[1];
    }
}

// The skin driver over a table of details: the sections it gathers when it
// is given none, the mix of faces and hulls it refuses, the mesh it turns
// into polygons, and the sections it deletes or keeps.
TEST_F(GU_SkinTest, DriverGathersSkinsConvertsAndDeletes)
{
    enum Kind { CURVES, POLYS, MESH_THEN_CURVE, CURVE_THEN_MESH, MESHES };
    struct Case {
        const char *name;
        Kind kind;
        int sections, vWrap, keep, polys, given;
        int wantStatus;
        unsigned wantType;    // 0: no result
        unsigned wantPrims;   // primitives of the detail afterwards
        int wantError;        // GU code or -1
    };
    const Case cases[] = {
        // Every curve of the detail, in list order; then the curves go.
        {"curves", CURVES, 3, 0, 0, 0, 0, 0, GEOPRIMNURBSURF, 1, -1},
        {"curves kept", CURVES, 3, 0, 1, 0, 0, 0, GEOPRIMNURBSURF, 4, -1},
        // Only a mesh becomes polygons.
        {"curves, polygons asked", CURVES, 3, 0, 0, 1, 0, 0, GEOPRIMNURBSURF, 1, -1},
        {"polygon lines", POLYS, 3, 0, 0, 0, 0, 0, GEOPRIMMESH, 1, -1},
        // Three rows of five points in quadrilaterals: 2 x 4 polygons, the
        // mesh and the sections gone.
        {"polygon lines to polygons", POLYS, 3, 0, 0, 1, 0, 0, GEOPRIMPOLY, 8, -1},
        {"polygon lines to polygons, kept", POLYS, 3, 0, 1, 1, 0, 0, GEOPRIMPOLY, 11, -1},
        {"a curve after a mesh", MESH_THEN_CURVE, 2, 0, 0, 0, 0, -1, 0, 2, 23},
        {"a mesh after a curve", CURVE_THEN_MESH, 2, 0, 0, 0, 0, -1, 0, 2, 23},
        // The builder refuses two wrapped sections: nothing is deleted.
        {"builder fails", CURVES, 2, 1, 0, 0, 0, -1, 0, 2, 24},
        // Stacked hulls give four side walls with the first handed back; a
        // mesh wall is not turned into polygons, whether the hulls were
        // gathered or given, so that the four walls stay alike.
        {"meshes gathered, polygons asked", MESHES, 2, 0, 1, 1, 0, 0, GEOPRIMMESH, 6, -1},
        {"meshes given, polygons asked", MESHES, 2, 0, 1, 1, 1, 0, GEOPRIMMESH, 6, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        for (int i = 0; i < c.sections; i++) {
            const bool mesh = c.kind == MESHES || (c.kind == MESH_THEN_CURVE && i == 0) ||
                              (c.kind == CURVE_THEN_MESH && i == 1);
            if (mesh) {
                GEO_Hull *h = GU_PrimMesh::build(&d, 2, 3, 4, 0, 0, 1);
                for (unsigned r = 0; r < 2; r++)
                    for (unsigned k = 0; k < 3; k++)
                        h->getVertex(r, k).getPt()->setPos(
                            UT_Vector4(float(k), float(r), 1.5f * float(i), 1));
            } else if (c.kind == POLYS) {
                skinPoly(d, sectionPoints(i));
            } else {
                skinCurve(d, sectionPoints(i));
            }
        }
        GB_PrimitiveGroup *given = nullptr;
        if (c.given) {
            given = d.primitiveGroups().newGroup("given");
            for (unsigned i = 0; i < d.numPrimitives(); i++)
                given->add(d.primitive(i), 1);
        }
        GU_SkinNetworkParms parms;
        parms.uGroup = given;
        parms.vWrap = c.vWrap;
        parms.keepPrimitives = c.keep;
        parms.outputPolygons = c.polys;
        parms.interrupt = UTgetInterrupt();
        GEO_Primitive *result = reinterpret_cast<GEO_Primitive *>(&d);
        EXPECT_EQ(d.formSkin(result, parms), c.wantStatus);
        EXPECT_EQ(parms.uGroup, given);
        if (!c.wantType) {
            EXPECT_EQ(result, nullptr);
        } else {
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->getTypeId(), c.wantType);
            // The result is a primitive of the detail (never the mesh
            // that the polygons replaced).
            bool found = false;
            for (unsigned i = 0; i < d.numPrimitives(); i++)
                found = found || d.primitive(i) == result;
            EXPECT_TRUE(found);
        }
        EXPECT_EQ(d.numPrimitives(), c.wantPrims);
        if (c.kind == POLYS) {
            // Without the sections only the skin's own fifteen points are
            // left: none lost, none left over.
            if (!c.keep) {
                EXPECT_EQ(d.numPoints(), 15u);
            }
            for (unsigned i = 0; c.polys && i < d.numPrimitives(); i++)
                EXPECT_NE(d.primitive(i)->getTypeId(), unsigned(GEOPRIMMESH));
        }
        if (c.wantError >= 0) {
            EXPECT_GE(UTfindError("GU", c.wantError), 0);
        }
        // The gathering group is gone again.
        EXPECT_EQ(d.primitiveGroups().find("__gu_gordon_uprims__"), nullptr);
    }
}

// Primitives of other types in the section group are passed over: they
// neither stand for the first section nor fill a row. A particle system
// listed first used to turn one polygon section into GU 23 and stacked
// meshes into no walls at all, without a message. Several faces still go
// through the compatibility step, which refuses a group holding anything
// but faces: GU 23 names that.
TEST_F(GU_SkinTest, OtherTypesInTheGroupArePassedOver)
{
    struct Case {
        const char *name;
        int polys, meshes;
        unsigned wantType, wantRows, wantCols;
    } cases[] = {
        {"one polygon", 1, 0, GEOPRIMMESH, 1, 5},
        {"three polygons", 3, 0, 0, 0, 0},
        {"two meshes", 0, 2, GEOPRIMMESH, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GB_PrimitiveGroup *group = d.primitiveGroups().newGroup("sections");
        GU_PrimPart *part = GU_PrimPart::build(&d, 2);
        ASSERT_NE(part, nullptr);
        group->add(part, 1);
        std::vector<GEO_Primitive *> polys;
        for (int i = 0; i < c.polys; i++) {
            polys.push_back(skinPoly(d, sectionPoints(i)));
            group->add(polys.back(), 1);
        }
        for (int k = 0; k < c.meshes; k++) {
            GU_PrimMesh *m = GU_PrimMesh::build(&d, 3, 4, 4, 0, 0, 1);
            ASSERT_NE(m, nullptr);
            for (int r = 0; r < 3; r++)
                for (int col = 0; col < 4; col++)
                    m->getVertex(unsigned(r), unsigned(col))
                        .getPt()
                        ->setPos(UT_Vector4(float(col), float(r), 2.0f * float(k), 1.0f));
            group->add(m, 1);
        }
        GU_SkinParms parms;
        parms.uGroup = group;
        GEO_Primitive *r = d.applySkin(parms);
        if (!c.wantType) {
            EXPECT_EQ(r, nullptr);
            EXPECT_GE(UTfindError("GU", GU_SKIN_ERR_TYPES), 0);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_LT(UTfindError("GU", GU_SKIN_ERR_TYPES), 0);
        EXPECT_EQ(r->getTypeId(), c.wantType);
        auto *hull = dynamic_cast<GEO_Hull *>(r);
        ASSERT_NE(hull, nullptr);
        EXPECT_EQ(hull->getNumRows(), c.wantRows);
        EXPECT_EQ(hull->getNumCols(), c.wantCols);
        // Rows come from the sections, never from the particles' points.
        for (unsigned i = 0; i < polys.size(); i++)
            for (unsigned j = 0; j < 5; j++)
                EXPECT_EQ(hull->getVertex(i, j).getPos(), polys[i]->getVertex(j).getPos());
    }
}

namespace {

// Single-span cubic isoparms of S(u, v) = (2u, 2v, u^2 v + v^2 / 2)
// (Bernstein coefficients of u^2: 0, 0, 1/3, 1): U curves at v = v0, V
// curves at u = u0, a network that meets at its crossings.
GU_PrimNURBCurve *networkCurve(GU_Detail &d, float at, bool vFamily)
{
    const float b[4] = {0, 0, 1.0f / 3.0f, 1};
    std::vector<UT_Vector4> pts;
    for (int k = 0; k < 4; k++) {
        const float s = float(k) / 3.0f;
        pts.push_back(vFamily ? UT_Vector4(2 * at, 2 * s, at * at * s + 0.5f * b[k], 1)
                              : UT_Vector4(2 * s, 2 * at, at * b[k] + 0.5f * at * at, 1));
    }
    return skinCurve(d, pts);
}

} // namespace

// With V cross-sections the driver builds a network surface. Gathering
// then takes every face of the detail, those of the V family too, and
// passes over hulls instead of refusing a mix of faces and hulls: a mesh
// listed first raises no GU 23 and stays, while the faces go with the
// sections unless they are kept.
TEST_F(GU_SkinTest, DriverWithVSectionsGathersEveryFace)
{
    struct Case {
        const char *name;
        int givenU, keep;
    } cases[] = {
        {"U gathered", 0, 0},
        {"U gathered, kept", 0, 1},
        {"U given", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GEO_Hull *mesh = GU_PrimMesh::build(&d, 2, 3, 4, 0, 0, 1);
        ASSERT_NE(mesh, nullptr);
        for (unsigned r = 0; r < 2; r++)
            for (unsigned k = 0; k < 3; k++)
                mesh->getVertex(r, k).getPt()->setPos(UT_Vector4(float(k), float(r), 9, 1));
        GB_PrimitiveGroup *ug = d.primitiveGroups().newGroup("u");
        GB_PrimitiveGroup *vg = d.primitiveGroups().newGroup("v");
        for (float at : {0.0f, 0.5f, 1.0f})
            ug->add(networkCurve(d, at, false), 1);
        for (float at : {0.0f, 0.5f, 1.0f})
            vg->add(networkCurve(d, at, true), 1);
        GU_SkinNetworkParms parms;
        parms.uGroup = c.givenU ? ug : nullptr;
        parms.vGroup = vg;
        parms.keepPrimitives = c.keep;
        parms.interrupt = UTgetInterrupt();
        GEO_Primitive *result = nullptr;
        const int status = d.formSkin(result, parms);
        EXPECT_LT(UTfindError("GU", GU_SKIN_ERR_TYPES), 0);
        EXPECT_EQ(d.primitiveGroups().find("__gu_gordon_uprims__"), nullptr);
        EXPECT_EQ(parms.uGroup, c.givenU ? ug : nullptr);
        ASSERT_EQ(status, 0);
        ASSERT_NE(result, nullptr);
        // The mesh, the surface and (when kept) the six curves.
        EXPECT_EQ(d.numPrimitives(), c.keep ? 8u : 2u);
        EXPECT_EQ(d.primitive(0), mesh);
        EXPECT_EQ(mesh->getVertex(0, 0).getPos(), UT_Vector4(0, 0, 9, 1));
    }
}

// Every shape-preserving variant passes through each section at the
// section's parameter: the given ones as they stand (unevenly spaced
// here, so that a skin that recomputed them would miss the sections),
// else the chord-length ones. Open and wrapped, automatic and asked
// orders; the sections are compared with untouched copies of themselves.
TEST_F(GU_SkinTest, ShapePreservingSkinsMeetTheSectionsAtTheirParameters)
{
    struct Case {
        const char *name;
        int count, vOrder, wrap;
        bool open;      // call the open variant (which may hand over)
        bool given;     // pass parameters
        int wantVOrder; // after any raise
    };
    const Case cases[] = {
        {"open cubic, given", 5, 0, 0, true, true, 4},
        {"open cubic, computed", 5, 0, 0, true, false, 4},
        {"open cubic raised to 5, given", 5, 5, 0, true, true, 5},
        {"general order 3, given", 5, 3, 0, false, true, 3},
        {"general order 3, computed", 4, 3, 0, false, false, 3},
        {"three sections, automatic", 3, 0, 0, true, false, 3},
        {"wrapped, given", 5, 0, 1, true, true, 4},
        {"wrapped, computed", 6, 0, 1, false, false, 4},
        {"wrapped order 3, computed", 5, 3, 1, false, false, 3},
    };
    const float spacing[] = {0.0f, 0.1f, 0.15f, 0.6f, 0.7f, 1.0f};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d, copies;
        auto *group = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("sections", 1));
        GU_PrimNURBCurve *first = nullptr;
        std::vector<const GU_PrimNURBCurve *> untouched;
        for (int i = 0; i < c.count; i++) {
            // Wrapped sections go round a loop so that closing back to the
            // first is a short step like the others.
            std::vector<UT_Vector4> pts = sectionPoints(i);
            if (c.wrap)
                for (UT_Vector4 &p : pts)
                    p = UT_Vector4(p.x() + 3.0f * std::cos(float(i)), p.y(),
                                   3.0f * std::sin(float(i)), 1.0f);
            GU_PrimNURBCurve *s = skinCurve(d, pts);
            first = first ? first : s;
            group->add(s);
            untouched.push_back(skinCurve(copies, pts));
        }
        UT_VectorF given(0, c.count - 1);
        for (int i = 0; i < c.count; i++)
            given(i) = spacing[i] * (c.wrap ? 0.8f : 1.0f);
        given(c.count - 1) = c.wrap ? 0.8f : 1.0f;
        const UT_VectorF *params = c.given ? &given : nullptr;
        GEO_Primitive *r =
            c.open ? d.interpolateOpenSkin(group, first, 4, c.vOrder, c.wrap, params, nullptr)
                   : d.interpolateSkin(group, first, 4, c.vOrder, c.wrap, params, nullptr);
        auto *s = dynamic_cast<GEO_PrimNURBMesh *>(r);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getVOrder(), c.wantVOrder);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
        // The parameter of each section: the given one, else found as the
        // v at which the surface's u = 0.5 isoparm is nearest the section.
        for (int i = 0; i < c.count; i++) {
            SCOPED_TRACE(::testing::Message() << "section " << i);
            float v = given(i);
            if (!c.given) {
                const UT_Vector4 want = gufit::eval(*untouched[size_t(i)], 0.5f);
                float best = 1e30f;
                const GB_Basis *vb = s->getVBasis();
                const float lo = c.wrap ? vb->knots().front() : vb->knots()[size_t(vb->getOrder() - 1)];
                const float hi = c.wrap ? vb->knots().back() : vb->knots()[vb->knots().size() - size_t(vb->getOrder())];
                for (int k = 0; k <= 20000; k++) {
                    const float at = lo + (hi - lo) * float(k) / 20000.0f;
                    UT_Vector4 got;
                    if (s->evaluateSpline(0.5f, at, got, 0, 0) < 0)
                        continue; // outside the domain of a wrapped basis
                    const float e = gufit::dist3(got, want);
                    if (e < best) {
                        best = e;
                        v = at;
                    }
                }
            }
            for (float u : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
                SCOPED_TRACE(u);
                UT_Vector4 got;
                ASSERT_GE(s->evaluateSpline(u, v, got, 0, 0), 0);
                EXPECT_LT(gufit::dist3(got, gufit::eval(*untouched[size_t(i)], u)), 2e-3);
            }
            // Weights are not interpolated.
            for (unsigned j = 0; j < s->getNumCols(); j++)
                EXPECT_FLOAT_EQ(s->getVertex(unsigned(i), j).getPos().w(), 1.0f);
        }
    }
}

// A section with another vertex count than the first: the open cubic skin
// refuses it with GU 27 and builds nothing; the general one, handed a
// section too short for the first's columns, does the same rather than
// read past its vertices.
TEST_F(GU_SkinTest, SectionsOfAnotherLengthAreRefused)
{
    struct Case {
        const char *name;
        bool open;
        int odd; // vertices of section 2
    };
    const Case cases[] = {{"open, longer", true, 6}, {"open, shorter", true, 4},
                          {"general, shorter", false, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        auto *group = static_cast<GB_PrimitiveGroup *>(d.primitiveGroups().newGroup("sections", 1));
        GU_PrimNURBCurve *first = nullptr;
        for (int i = 0; i < 5; i++) {
            std::vector<UT_Vector4> pts = sectionPoints(i);
            if (i == 2)
                pts.resize(size_t(c.odd), UT_Vector4(9, 9, 9, 1));
            GU_PrimNURBCurve *s = skinCurve(d, pts);
            first = first ? first : s;
            group->add(s);
        }
        const unsigned prims = d.numPrimitives(), points = d.numPoints();
        GEO_Primitive *r =
            c.open ? d.interpolateOpenSkin(group, first, 4, 0, 0, nullptr, nullptr)
                   : d.interpolateSkin(group, first, 4, 3, 0, nullptr, nullptr);
        EXPECT_EQ(r, nullptr);
        EXPECT_GE(UTfindError("GU", GU_SKIN_ERR_BUILD), 0);
        EXPECT_EQ(d.numPrimitives(), prims);
        EXPECT_EQ(d.numPoints(), points);
    }
}
