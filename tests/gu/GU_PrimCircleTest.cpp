/*
 * Builds circles through GU_PrimCircle::build as polygons, exact and interpolated splines and
 * circle primitives, then checks the vertices, counts, rays and attributes that come out. Expected
 * numbers come either from gutest::quadricRef, asked only once python3 is known to be present, or
 * from closed forms worked in place. The reference returns one flat list of doubles, so the cases
 * sent and the results read back must keep the same order. Details are local to a test or a case,
 * while the error manager is shared and gets cleared around the warnings test.
 */
#include "gu/GU_PrimCircle.h"

#include "../support/KvTestSupport.h"
#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GU_QuadricTestSupport.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

const double thePi = 3.14159265358979323846;

// Lists positions in vertex order with w kept, so a point shared by two vertices of the primitive
// appears twice.
std::vector<UT_Vector4>
vertexPositions(const GEO_Primitive *p)
{
    std::vector<UT_Vector4> out;
    for (int i = 0; i < p->getVertexCount(); i++)
        out.push_back(p->getVertex(unsigned(i)).getPos());
    return out;
}

// A placement that rotates, scales unevenly and moves the unit circle.
UT_Matrix4
skewedPlacement()
{
    // Points are row vectors here, so row 3 holds the translation and rows 0 to 2 the images of
    // the axes. Local (1, 0, 0) lands on (0+1, 2-2, 0+0.5) = (1, 0, 0.5). The determinant is 9, so
    // the matrix can be inverted and keeps handedness.
    UT_Matrix4 m;
    m.identity();
    m(0, 0) = 0;
    m(0, 1) = 2;
    m(1, 0) = -1.5f;
    m(1, 1) = 0;
    m(2, 2) = 3;
    m(3, 0) = 1;
    m(3, 1) = -2;
    m(3, 2) = 0.5f;
    return m;
}

} // namespace

// All shapes go to the reference in a single call; the loop then walks its answer in step with the
// vertices built. Two hand-checked shapes follow, for corner angles and for point sharing.
TEST(GU_PrimCircleTest, PolygonFormsFollowTheClosedFormsOfTheirArcs)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // With n divisions a closed circle has n vertices, an open arc n+1 and a closed arc n+2, the
    // extra one being the centre. A sliced arc makes n triangles over n+2 points, so 5 divisions
    // give 5 primitives, 3 vertices each and 7 points. Here vertices counts one primitive, and
    // points leaves out the one appended beforehand.
    struct Case {
        const char *what;
        int kind, divisions;
        double begin, end;
        unsigned prims, vertices, points;
        bool placed;
    } cases[] = {
        {"closed square from 45 degrees", 0, 4, thePi / 4, 2 * thePi, 1, 4, 4, false},
        {"open arc", 1, 2, 0, thePi, 1, 3, 3, false},
        {"closed arc", 2, 2, 0, thePi, 1, 4, 4, false},
        {"sliced arc", 3, 2, 0, thePi, 2, 3, 4, false},
        {"placed sliced arc", 3, 5, -1, 2, 5, 3, 7, true},
        {"placed closed circle", 0, 7, 0.3, 0, 1, 7, 7, true},
    };
    std::ostringstream args;
    // Seventeen digits let a double survive the trip through text unchanged.
    args.precision(17);
    args << "arc";
    // The angles are rounded to float first because the parms store floats; the reference then
    // starts from exactly the angles the build sees.
    for (const Case &c : cases)
        args << " " << double(float(c.begin)) << " " << double(float(c.end)) << " "
             << c.divisions << " " << c.kind;
    const std::vector<double> all = gutest::quadricRef(args.str());
    // Index of the first number in the answer not yet used, at three numbers a vertex.
    size_t at = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        d.appendPoint();   // what the detail held before is left alone
        GU_CircleParms parms;
        parms.detail = &d;
        parms.divisions = c.divisions;
        parms.beginAngle = float(c.begin);
        parms.endAngle = float(c.end);
        parms.arcType = c.kind;
        if (c.placed)
            parms.transform = skewedPlacement();
        GEO_Primitive *made = GU_PrimCircle::build(parms, GEOPRIMPOLY);
        ASSERT_NE(made, nullptr);
        // A sliced arc makes several primitives, and the one returned must be the first of them.
        EXPECT_EQ(made, d.primitive(0));
        ASSERT_EQ(d.numPrimitives(), c.prims);
        // The added one is the point that was in the detail before the build.
        EXPECT_EQ(d.numPoints(), c.points + 1);
        EXPECT_EQ(d.point(0)->getPos(), UT_Vector4(0, 0, 0, 1));
        std::vector<UT_Vector4> got;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            EXPECT_EQ(unsigned(d.primitive(i)->getVertexCount()), c.vertices);
            auto *poly = dynamic_cast<GEO_PrimPoly *>(d.primitive(i));
            ASSERT_NE(poly, nullptr);
            // Just the open arc stays open; each wedge of a sliced arc is a closed triangle of its
            // own.
            EXPECT_EQ(poly->isClosed(), c.kind == 1 ? 0 : 1);
            for (const UT_Vector4 &p : vertexPositions(poly))
                got.push_back(p);
        }
        // Tested before the pointer is used, so a short answer ends the test instead of reading
        // past the vector.
        ASSERT_LE(at + got.size() * 3, all.size());
        const double *ref = &all[at];
        at += got.size() * 3;
        for (size_t i = 0; i < got.size(); i++) {
            // The reference works on the unplaced circle; placed cases push its x and y through
            // the same matrix the build was given.
            UT_Vector3 want = c.placed ? gutest::quadricPlace(parms.transform, ref[3 * i], ref[3 * i + 1], 0)
                                       : UT_Vector3(float(ref[3 * i]), float(ref[3 * i + 1]), 0);
            EXPECT_NEAR(got[i].x(), want.x(), 1e-5) << "vertex " << i;
            EXPECT_NEAR(got[i].y(), want.y(), 1e-5) << "vertex " << i;
            EXPECT_NEAR(got[i].z(), want.z(), 1e-5) << "vertex " << i;
        }
    }
    // Anything left over would mean that the reference and the build disagree on how many vertices
    // the cases have.
    EXPECT_EQ(at, all.size());
    // The square's corners by angle.
    GU_Detail d;
    GU_CircleParms parms;
    parms.detail = &d;
    parms.divisions = 4;
    parms.beginAngle = float(thePi / 4);
    GEO_Primitive *sq = GU_PrimCircle::build(parms, GEOPRIMPOLY);
    ASSERT_NE(sq, nullptr);
    for (int i = 0; i < 4; i++) {
        UT_Vector4 p = sq->getVertex(unsigned(i)).getPos();
        // atan2 answers within -pi to pi, so the expected angle is folded into that range: corner
        // 2 is at 5pi/4 and compares as -3pi/4.
        EXPECT_NEAR(std::atan2(p.y(), p.x()), std::remainder(thePi / 4 + i * thePi / 2, 2 * thePi),
                    1e-6);
    }
    // Sliced wedges share the centre and their neighbour's edge point.
    GU_Detail s;
    // Starting from fresh parms drops the 45 degree begin angle and the other detail.
    parms = GU_CircleParms();
    parms.detail = &s;
    parms.divisions = 2;
    parms.endAngle = float(thePi);
    parms.arcType = GU_CIRCLE_SLICED_ARC;
    ASSERT_NE(GU_PrimCircle::build(parms, GEOPRIMPOLY), nullptr);
    ASSERT_EQ(s.numPrimitives(), 2u);
    // These compare point pointers, so equal positions on duplicated points would not pass. Vertex
    // 0 is the centre, 1 the wedge's start and 2 its end, which the next wedge reuses as its
    // start.
    EXPECT_EQ(s.primitive(1)->getVertex(0).getPt(), s.primitive(0)->getVertex(0).getPt());
    EXPECT_EQ(s.primitive(1)->getVertex(1).getPt(), s.primitive(0)->getVertex(2).getPt());
}

// Each order is checked three ways: the control net of the first quarter, the curve's own
// evaluation, and a dense radius check by the reference over all the nets written out.
TEST(GU_PrimCircleTest, ExactSplineCirclesLieOnTheUnitCircle)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Weight of the middle control point when a quarter circle is written as a rational quadratic.
    const float c = float(std::cos(thePi / 4));
    // The reference's quarter arcs of degrees 2..6, three numbers a point.
    std::vector<double> quarters = gutest::quadricRef("quarter 2 3 4 5 6");
    // A quarter arc of degree p has p+1 control points, which makes 25 points and 75 numbers.
    ASSERT_EQ(quarters.size(), size_t(3 * (3 + 4 + 5 + 6 + 7)));
    std::ostringstream nets;
    // Nine digits are enough for a float to be read back exactly.
    nets.precision(9);
    int curves = 0;
    for (int type : {GEOPRIMNURBCURVE, GEOPRIMBEZCURVE})
        for (int order = 2; order <= 7; order++) {
            SCOPED_TRACE((type == GEOPRIMNURBCURVE ? "NURB order " : "Bezier order ") +
                         std::to_string(order));
            GU_Detail d;
            GU_CircleParms parms;
            parms.detail = &d;
            parms.order = order;
            parms.divisions = 3;        // not used by the exact forms
            // The exact forms give the whole circle whatever the arc type: the curve must come
            // back closed although an open arc is asked for.
            parms.arcType = GU_CIRCLE_OPEN_ARC;
            auto *curve = dynamic_cast<GEO_Curve *>(GU_PrimCircle::build(parms, type));
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(curve->getTypeId(), unsigned(type));
            EXPECT_TRUE(curve->isClosed());
            EXPECT_EQ(curve->getOrder(), order);
            // The degree. Four quarters of M+1 points share their ends, and the last one wraps to
            // the first, leaving 4 * M vertices: 8 for order 3.
            const int M = order - 1;
            ASSERT_EQ(curve->getVertexCount(), 4 * M);
            // Order 2 is a plain square and needs no weights.
            EXPECT_EQ(curve->isRational(), order > 2 ? 1 : 0);
            float u0 = 0, u1 = 0;
            curve->getDomain(u0, u1);
            EXPECT_FLOAT_EQ(u0, 0);
            EXPECT_FLOAT_EQ(u1, 1);
            std::vector<UT_Vector4> net = vertexPositions(curve);
            if (order == 3) {
                const float w[8] = {1, c, 1, c, 1, c, 1, c};
                for (int i = 0; i < 8; i++)
                    EXPECT_NEAR(net[size_t(i)].w(), w[i], 1e-7) << "vertex " << i;
            }
            if (order == 2) {
                // The square through the four axis points.
                const float axes[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
                for (int i = 0; i < 4; i++) {
                    EXPECT_NEAR(net[size_t(i)].x(), axes[i][0], 1e-7);
                    EXPECT_NEAR(net[size_t(i)].y(), axes[i][1], 1e-7);
                }
                // The square's edges run inside the circle, about 0.707 from the centre at their
                // middle, so order 2 must stay out of the radius checks and the file of nets.
                continue;
            }
            // The first quarter against the reference's degree elevation.
            size_t at = 0;
            // Skips the arcs of lower degree. For order 5, M is 4 and degrees 2 and 3 take 9 + 12
            // = 21 numbers.
            for (int deg = 2; deg < M; deg++)
                at += size_t(3 * (deg + 1));
            // The quarter's last point is left out, being the first of the next quarter. The
            // reference gives x and y multiplied by the weight, whereas the vertices hold them
            // divided, hence the division by q[2].
            for (int j = 0; j < M; j++) {
                const double *q = &quarters[at + size_t(3 * j)];
                EXPECT_NEAR(net[size_t(j)].w(), q[2], 1e-6);
                EXPECT_NEAR(net[size_t(j)].x(), q[0] / q[2], 1e-6);
                EXPECT_NEAR(net[size_t(j)].y(), q[1] / q[2], 1e-6);
            }
            // Each net starts with its order; the reader can work out from it that 4 * (order - 1)
            // points follow.
            nets << order << "\n";
            for (const UT_Vector4 &p : net)
                nets << p.x() << " " << p.y() << " " << p.z() << " " << p.w() << "\n";
            curves++;
            // And the curve's own evaluation agrees.
            for (int i = 0; i <= 100; i++) {
                UT_Vector4 p;
                ASSERT_EQ(curve->evaluate(p, i / 100.0f, 0, 0, 0), 0);
                EXPECT_NEAR(std::hypot(p.x(), p.y()), 1, 1e-5) << "u " << i / 100.0;
            }
        }
    // 2,500 evaluated points of each curve at radius 1 within 1e-5.
    kvtest::ScratchDir dir;
    ASSERT_TRUE(kvtest::writeFile(dir.file("nets.txt"), nets.str()));
    // Starts as a failure, so a status that is never filled in cannot pass for success.
    int status = -1;
    std::vector<double> dev =
        gutest::quadricRef("circle '" + dir.file("nets.txt") + "' 2500 1e-5", &status);
    EXPECT_EQ(dev.size(), size_t(curves));
    EXPECT_EQ(status, 0) << "radius errors " << ::testing::PrintToString(dev);
}

// An imperfect curve is held to the polygon built from the same angles: every polygon point tested
// must have a curve sample close by.
TEST(GU_PrimCircleTest, ImperfectCurvesInterpolateThePolygonForm)
{
    UTgetErrorManager()->clearErrors();
    // An order needs at least as many points as its value. A closed circle gains points to reach
    // it (order 5 with 4 divisions uses 5) without a warning. An open arc lowers the order
    // instead: 2 divisions give 3 points, so order 5 drops to 3 with a warning.
    struct Case {
        const char *what;
        int type, arcType, divisions, order;
        int wantOrder, wantPoints;   // points interpolated
        bool warned;
    } cases[] = {
        {"closed order 5 with 4 divisions", GEOPRIMNURBCURVE, 0, 4, 5, 5, 5, false},
        {"closed order 4 keeps 4 divisions", GEOPRIMNURBCURVE, 0, 4, 4, 4, 4, false},
        {"open arc order limited", GEOPRIMNURBCURVE, 1, 2, 5, 3, 3, true},
        {"sliced arc becomes an open arc", GEOPRIMBEZCURVE, 3, 6, 4, 4, 7, false},
        {"closed arc", GEOPRIMNURBCURVE, 2, 6, 4, 4, 7, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The manager keeps its errors between builds, so an earlier case's warning would
        // otherwise be found again below.
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GU_CircleParms parms;
        parms.detail = &d;
        parms.imperfect = 1;
        parms.arcType = c.arcType;
        parms.divisions = c.divisions;
        parms.order = c.order;
        parms.endAngle = float(thePi);
        if (c.arcType == 0)
            parms.endAngle = float(2 * thePi);
        auto *curve = dynamic_cast<GEO_Curve *>(GU_PrimCircle::build(parms, c.type));
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->getTypeId(), unsigned(c.type));
        EXPECT_EQ(curve->getOrder(), c.wantOrder);
        EXPECT_EQ(d.numPrimitives(), 1u);
        EXPECT_EQ(UTfindError("GU", 46) >= 0, c.warned);
        // The curve passes through every point of the polygon form.
        GU_Detail ref;
        GU_CircleParms rp = parms;
        rp.detail = &ref;
        // Works back from points to divisions: an arc has one point more than divisions, so 7
        // points need 6, while 5 points on a closed circle need 5.
        rp.divisions = c.wantPoints - (c.arcType == 0 ? 0 : 1);
        // Closed and sliced arcs are compared with the open arc, whose vertices all lie on the
        // circle and leave out the centre.
        rp.arcType = c.arcType == 0 ? 0 : 1;
        GEO_Primitive *poly = GU_PrimCircle::build(rp, GEOPRIMPOLY);
        ASSERT_NE(poly, nullptr);
        ASSERT_EQ(poly->getVertexCount(), c.wantPoints);
        // A full turn split into 2000 steps at an even pace puts samples about 0.0031 apart, so
        // the nearest is within about 0.0016, under the 2e-3 allowed below.
        std::vector<UT_Vector4> samples(2001);
        float u0 = 0, u1 = 0;
        curve->getDomain(u0, u1);
        ASSERT_EQ(curve->evaluateUniform(u0, u1, 2001, samples.data(), 0), 0);
        // The closed arc's join to the straight piece blends the vertices
        // next to the seam: only its first half is held to the points.
        const int held = c.arcType == 2 ? c.wantPoints / 2 + 1 : c.wantPoints;
        for (int i = 0; i < held; i++) {
            UT_Vector4 p = poly->getVertex(unsigned(i)).getPos();
            double best = 1e9;
            for (const UT_Vector4 &s : samples)
                best = std::min(best, double(std::hypot(s.x() - p.x(), s.y() - p.y())));
            EXPECT_LT(best, 2e-3) << "polygon point " << i;
        }
        if (c.arcType == 2) {
            // Closed through the centre.
            EXPECT_TRUE(curve->isClosed());
            double best = 1e9;
            for (const UT_Vector4 &s : samples)
                best = std::min(best, double(std::hypot(s.x(), s.y())));
            EXPECT_LT(best, 2e-2);
        }
    }
    UTgetErrorManager()->clearErrors();
}

// A refusal has to be free of side effects: null comes back and the detail holds neither
// primitives nor points, so no half-built curve or stray point may remain.
TEST(GU_PrimCircleTest, RefusedRequestsLeaveNothingBehind)
{
    // The order limits are tried from both sides. The huge count is the largest int, so adding
    // even one point for an arc's end or centre would overflow; such a count has to be turned down
    // before any arithmetic or allocation is done with it.
    struct Case {
        const char *what;
        int type, order, divisions, imperfect;
    } cases[] = {
        {"order 1 NURB", GEOPRIMNURBCURVE, 1, 10, 0},
        {"order 0 Bezier", GEOPRIMBEZCURVE, 0, 10, 0},
        {"order 12 NURB", GEOPRIMNURBCURVE, 12, 10, 0},
        {"order 1 imperfect", GEOPRIMNURBCURVE, 1, 10, 1},
        {"no divisions", GEOPRIMPOLY, 4, 0, 0},
        {"negative divisions", GEOPRIMPOLY, 4, -5, 0},
        {"huge divisions", GEOPRIMPOLY, 4, 0x7fffffff, 0},
        {"huge imperfect", GEOPRIMNURBCURVE, 4, 0x7fffffff, 1},
        {"mesh type", GEOPRIMMESH, 4, 10, 0},
        {"no type", 0, 4, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GU_CircleParms parms;
        parms.detail = &d;
        parms.order = c.order;
        parms.divisions = c.divisions;
        parms.imperfect = c.imperfect;
        EXPECT_EQ(GU_PrimCircle::build(parms, c.type), nullptr);
        EXPECT_EQ(d.numPrimitives(), 0u);
        EXPECT_EQ(d.numPoints(), 0u);
    }
    GU_CircleParms parms;
    EXPECT_EQ(GU_PrimCircle::build(parms, GEOPRIMPOLY), nullptr);   // no detail
}

// Texture goes on what the build made. A projection over the whole detail
// would also replace the coordinates of primitives the caller had put
// there before the build (its own projection or painted values, lost);
// the circle operator builds into an emptied detail, where both give the
// same coordinates.
TEST(GU_PrimCircleTest, TextureGoesOnTheNewPrimitivesOnly)
{
    for (int type : {GEOPRIMPOLY, GEOPRIMNURBCURVE}) {
        SCOPED_TRACE(type);
        GU_Detail d;
        // The attribute's default value, which new vertices start with. A 7 found later means that
        // nobody wrote texture there.
        float marker[3] = {7, 7, 7};
        int uv = d.addAttribute("uv", 12, GB_ATTRIB_FLOAT, marker, GEO_VERTEX_DICT);
        ASSERT_GE(uv, 0);
        // Stands for geometry the caller already had; its three vertices must still hold the
        // marker after the build.
        GEO_PrimPoly *old = GU_PrimPoly::build(&d, 3, 0, 1);
        ASSERT_NE(old, nullptr);
        GU_CircleParms parms;
        parms.detail = &d;
        parms.addTexture = 1;
        GEO_Primitive *made = GU_PrimCircle::build(parms, type);
        ASSERT_NE(made, nullptr);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(old->getVertex(unsigned(i)).getData().floatAt(uv)[0], 7.0f);
        // One vertex that differs is enough, as this checks that texture arrived, not which
        // coordinates it has.
        bool changed = false;
        for (int i = 0; i < made->getVertexCount(); i++)
            changed |= made->getVertex(unsigned(i)).getData().floatAt(uv)[0] != 7.0f;
        EXPECT_TRUE(changed);
    }
}

// Hand-made rays cover the edge cases: lying in the plane, a length limit just short of the disk,
// and a start on the disk itself. Random rays then compare hits and distances with the reference.
TEST(GU_PrimCircleTest, RaysHitTheDiskOnly)
{
    GU_Detail d;
    GU_CircleParms parms;
    parms.detail = &d;
    parms.transform = skewedPlacement();
    auto *circle = dynamic_cast<GU_PrimCircle *>(GU_PrimCircle::build(parms, GEOPRIMCIRCLE));
    ASSERT_NE(circle, nullptr);
    const UT_Matrix4 &m = parms.transform;
    UT_Vector3 centre = gutest::quadricPlace(m, 0, 0, 0), inPlane = gutest::quadricPlace(m, 5, 1, 0);
    // In the plane: never a hit, from outside or from the centre.
    UT_Vector3 along(inPlane.x() - centre.x(), inPlane.y() - centre.y(),
                     inPlane.z() - centre.z());
    // This ray starts outside the rim and runs through the centre, crossing the whole disk
    // edge-on.
    EXPECT_EQ(circle->intersectRay(gutest::quadricPlace(m, -5, -1, 0), along, 100, 0, nullptr, nullptr,
                                   nullptr),
              0);
    EXPECT_EQ(circle->intersectRay(centre, along, 100, 0, nullptr, nullptr, nullptr), 0);
    // Through the centre: the normal is the local z axis through the
    // inverse transpose (here along world z), the hit at the centre.
    UT_Vector3 from = gutest::quadricPlace(m, 0.3, -0.2, 2);
    // Left unnormalised on purpose of the check below: distances are counted in lengths of dir, so
    // the centre is reached at t = 1 and a limit of 0.99 falls short.
    UT_Vector3 dir(centre.x() - from.x(), centre.y() - from.y(), centre.z() - from.z());
    float t = -1;
    UT_Vector3 pos, nml;
    ASSERT_EQ(circle->intersectRay(from, dir, 100, 0, &t, &pos, &nml), 1);
    EXPECT_NEAR(t, 1, 1e-5);
    EXPECT_NEAR(pos.x(), centre.x(), 1e-5);
    EXPECT_NEAR(pos.y(), centre.y(), 1e-5);
    EXPECT_NEAR(pos.z(), centre.z(), 1e-5);
    EXPECT_NEAR(nml.x(), 0, 1e-6);
    EXPECT_NEAR(nml.y(), 0, 1e-6);
    EXPECT_GT(nml.z(), 0);
    EXPECT_EQ(circle->intersectRay(from, dir, 0.99f, 0, &t, &pos, &nml), 0);   // too short
    EXPECT_EQ(circle->intersectRay(centre, dir, 100, 0, &t, &pos, &nml), 0);   // starts on it

    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    // Random rays against the reference's plane intersection.
    gutest::QuadricRng rng;
    std::ostringstream out;
    out.precision(9);
    // Keeps the very floats that are printed for the reference, so both sides test the same rays.
    std::vector<std::pair<UT_Vector3, UT_Vector3>> rays;
    for (int i = 0; i < 200; i++) {
        UT_Vector3 o(float(rng.in(-4, 4)), float(rng.in(-4, 4)), float(rng.in(-4, 4)));
        // Aims at a local square of half-width 1.3. The unit disk covers pi / 6.76, about 46
        // percent of it, which gives a good mix of hits and near misses.
        UT_Vector3 target = gutest::quadricPlace(m, rng.in(-1.3, 1.3), rng.in(-1.3, 1.3), 0);
        UT_Vector3 dd(target.x() - o.x(), target.y() - o.y(), target.z() - o.z());
        // Stretching the direction by s moves the plane crossing to t = 1/s, from about 0.33 to 5,
        // so a result measured in world units would not match.
        float s = float(rng.in(0.2, 3));
        dd *= s;
        rays.push_back({o, dd});
        // A line holds the matrix's 3x3 part row by row, the translation, the origin, the
        // direction and the same limit of 100 passed to intersectRay below. The reference reads
        // them by position.
        out << 0;
        for (int r = 0; r < 3; r++)
            for (int cc = 0; cc < 3; cc++)
                out << " " << m(r, cc);
        out << " " << m(3, 0) << " " << m(3, 1) << " " << m(3, 2) << " 1 0 " << o.x() << " "
            << o.y() << " " << o.z() << " " << dd.x() << " " << dd.y() << " " << dd.z()
            << " 100\n";
    }
    kvtest::ScratchDir scratch;
    ASSERT_TRUE(kvtest::writeFile(scratch.file("rays.txt"), out.str()));
    std::vector<double> want = gutest::quadricRef("rays '" + scratch.file("rays.txt") + "'");
    ASSERT_EQ(want.size(), rays.size());
    int hits = 0;
    for (size_t i = 0; i < rays.size(); i++) {
        float tt = -1;
        int hit = circle->intersectRay(rays[i].first, rays[i].second, 100, 0, &tt, nullptr,
                                       nullptr);
        // A negative reference value means a miss. The int is compared with a bool, so a hit must
        // be reported as exactly 1.
        if (hit != (want[i] >= 0)) {
            ADD_FAILURE() << "ray " << i << " hit " << hit << " reference t " << want[i];
            continue;
        }
        if (hit) {
            hits++;
            // The tolerance grows with the distance, as float error does.
            EXPECT_NEAR(tt, want[i], 1e-4 * (1 + want[i])) << "ray " << i;
        }
    }
    // Some 90 hits are expected from 200 rays; the floor keeps the test from passing on misses
    // alone.
    EXPECT_GT(hits, 50);
}

// convertNew adds a converted copy and leaves the circle in place, so one circle serves all the
// cases; convert replaces its source and is tried last on a detail of its own.
TEST(GU_PrimCircleTest, ConversionCarriesTheCircleAttributesAndRetiresIt)
{
    GU_Detail d;
    float zero[3] = {0, 0, 0};
    int cd = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
    int pr = d.addAttribute("prim", 4, GB_ATTRIB_FLOAT, zero, GEO_PRIMITIVE_DICT);
    ASSERT_GE(cd, 0);
    ASSERT_GE(pr, 0);
    GU_CircleParms parms;
    parms.detail = &d;
    parms.transform = skewedPlacement();
    auto *circle = dynamic_cast<GU_PrimCircle *>(GU_PrimCircle::build(parms, GEOPRIMCIRCLE));
    ASSERT_NE(circle, nullptr);
    // Marks the circle's single point and the primitive with values that a float holds exactly, so
    // the copies can be compared for equality.
    circle->getVertex(0).getPt()->getData().floatAt(cd)[1] = 0.5f;
    circle->getData().floatAt(pr)[0] = 3;
    GB_PrimitiveGroup *grp = d.primitiveGroups().newGroup("mine", 0);
    grp->add(circle);

    // useDivisions picks which field drives the polygon: count goes to lodU.divisions, otherwise
    // lod goes to lodU.lod. One division still yields 3 vertices, the fewest that enclose an area.
    struct Case {
        int toType, useDivisions, count;
        float lod;
        int vertices;
    } cases[] = {
        {GEOPRIMPOLY, 1, 12, 0, 12}, {GEOPRIMPOLY, 0, 0, 0.5f, 20},
        {GEOPRIMPOLY, 1, 1, 0, 3},   {GEOPRIMNURBCURVE, 1, 8, 0, 8},
        {GEOPRIMBEZCURVE, 1, 8, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toType);
        GU_ConvertParms cp;
        cp.toType = c.toType;
        cp.useDivisions = c.useDivisions;
        if (c.useDivisions)
            cp.lodU.divisions = c.count;
        else
            cp.lodU.lod = c.lod;
        cp.orderU = 3;
        cp.keepGroups = 1;
        // The detail grows with each case, so the new primitive is expected at the index that was
        // the count before the call.
        unsigned before = d.numPrimitives();
        GEO_Primitive *made = circle->convertNew(cp);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made, d.primitive(before));
        EXPECT_EQ(made->getVertexCount(), c.vertices);
        EXPECT_EQ(made->getData().floatAt(pr)[0], 3);
        EXPECT_TRUE(grp->contains(made));
        for (int i = 0; i < made->getVertexCount(); i++) {
            GEO_Point *pt = made->getVertex(unsigned(i)).getPt();
            EXPECT_EQ(pt->getData().floatAt(cd)[1], 0.5f);
            UT_Vector4 p = pt->getPos();
            // Restricted to polygons, because a spline's control vertices need not lie on the
            // circle.
            if (c.toType == GEOPRIMPOLY) {
                // On the placed circle: back through the placement, radius 1.
                UT_Matrix4 inv;
                ASSERT_EQ(parms.transform.invert(inv), 0);
                double x = p.x() * inv(0, 0) + p.y() * inv(1, 0) + p.z() * inv(2, 0) + inv(3, 0);
                double y = p.x() * inv(0, 1) + p.y() * inv(1, 1) + p.z() * inv(2, 1) + inv(3, 1);
                EXPECT_NEAR(std::hypot(x, y), 1, 1e-5);
            }
        }
    }
    // Both a target type the circle cannot become and a level of detail of zero must give null.
    GU_ConvertParms none;
    none.toType = GEOPRIMMESH;
    EXPECT_EQ(circle->convertNew(none), nullptr);
    none.toType = GEOPRIMPOLY;
    none.lodU.lod = 0;
    EXPECT_EQ(circle->convertNew(none), nullptr);

    // Replacing: the source and its centre go.
    GU_Detail e;
    parms.detail = &e;
    auto *c2 = dynamic_cast<GU_PrimCircle *>(GU_PrimCircle::build(parms, GEOPRIMCIRCLE));
    ASSERT_NE(c2, nullptr);
    GU_ConvertParms cp;
    cp.toType = GEOPRIMPOLY;
    cp.useDivisions = 1;
    cp.lodU.divisions = 6;
    GEO_Primitive *made = c2->convert(cp, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(e.numPrimitives(), 1u);
    EXPECT_EQ(e.numPoints(), 6u);
}
