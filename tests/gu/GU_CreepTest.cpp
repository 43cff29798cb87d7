// Creep: points laid onto a path surface (height along the unit normal
// Dv x Du), the seam wrap, carried vectors keeping their length, and the
// fill and keep-proportions placements.
#include "gu/deform/GU_Creep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geo/GB_Attribute.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// A one-span bicubic: x = 2u, y = v, z = bump * (u (1 - u)) shaped, or a
// surface closed in u (its first and last columns coincide).
GEO_PrimNURBMesh *crPath(GU_Detail &d, float bump, bool closed = false)
{
    auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0)
        return nullptr;
    const float ring[4][2] = {{1, 0}, {0, 2}, {-2, 0}, {1, 0}};
    for (unsigned r = 0; r < 4; r++) {
        for (unsigned c = 0; c < 4; c++) {
            UT_Vector4 p(2 * float(c) / 3, float(r) / 3, (c == 1 || c == 2) ? bump : 0, 1);
            if (closed)
                p = UT_Vector4(ring[c][0], ring[c][1], float(r) / 3, 1);
            (*mesh)(r, c).getPt()->setPos(p);
        }
    }
    const float k[] = {0, 0, 0, 0, 1, 1, 1, 1};
    mesh->setUBasis(new GB_NURBBasis(k, 8, 4));
    mesh->setVBasis(new GB_NURBBasis(k, 8, 4));
    return mesh;
}

void crPoints(GU_Detail &d, const std::vector<UT_Vector3> &pts)
{
    for (const UT_Vector3 &p : pts)
        d.appendPoint()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
}

UT_Vector3 crAt(const GEO_Primitive *path, float u, float v, int du = 0, int dv = 0)
{
    UT_Vector4 q;
    path->evaluate(q, u, v, du, dv);
    return UT_Vector3(q.x(), q.y(), q.z());
}

} // namespace

TEST(GU_CreepTest, HeightFollowsTheUnitNormal)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0.6f);
    ASSERT_NE(path, nullptr);
    struct Case {
        const char *name;
        UT_Vector3 in;
    } cases[] = {
        {"height 0 lands on the path", UT_Vector3(0.3f, 0.4f, 0)},
        {"height 0.5", UT_Vector3(0.5f, 0.5f, 0.5f)},
        {"height -2 at a corner", UT_Vector3(1, 0, -2)},
        {"open path: u past 1 goes to the evaluator", UT_Vector3(1.25f, 0.5f, 0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail src;
        crPoints(src, {k.in});
        GU_Detail out;
        crPoints(out, {k.in});
        GU_CreepParms p;
        p.path = path;
        p.source = &src;
        out.creep(p);
        UT_Vector3 want = crAt(path, k.in.x(), k.in.y());
        if (k.in.z() != 0) {
            UT_Vector3 du = crAt(path, k.in.x(), k.in.y(), 1, 0);
            UT_Vector3 dv = crAt(path, k.in.x(), k.in.y(), 0, 1);
            du.normalize();
            dv.normalize();
            UT_Vector3 n;
            n.cross(dv, du);
            n.normalize();
            want += n * k.in.z();
        }
        const UT_Vector4 &got = out.point(0)->getPos();
        EXPECT_NEAR(got.x(), want.x(), 1e-5);
        EXPECT_NEAR(got.y(), want.y(), 1e-5);
        EXPECT_NEAR(got.z(), want.z(), 1e-5);
        EXPECT_EQ(got.w(), 1.0f);
    }
}

TEST(GU_CreepTest, ClosedPathWrapsAndVectorsKeepTheirLength)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0, true);
    ASSERT_NE(path, nullptr);
    GU_Detail src, out;
    crPoints(src, {UT_Vector3(1.25f, 0.5f, 0), UT_Vector3(0.25f, 0.5f, 0),
                   UT_Vector3(0.4f, 0.3f, 0), UT_Vector3(0.6f, 0.6f, 0)});
    const float n2[3] = {0, 0, 2}, zero[3] = {0, 0, 0};
    const int nOff = src.addAttribute("N", 3 * sizeof(float), 5, zero, GEO_POINT_DICT);
    ASSERT_GE(nOff, 0);
    for (unsigned i = 0; i < src.numPoints(); i++) {
        float *n = src.point(i)->getData().floatAt(nOff);
        for (int k = 0; k < 3; k++)
            n[k] = i == 3 ? zero[k] : n2[k];
    }
    out.copyElements(src, 0);
    GU_CreepParms p;
    p.path = path;
    p.source = &src;
    out.creep(p);
    const UT_Vector4 &a = out.point(0)->getPos(), &b = out.point(1)->getPos();
    EXPECT_NEAR(a.x(), b.x(), 1e-5);
    EXPECT_NEAR(a.y(), b.y(), 1e-5);
    EXPECT_NEAR(a.z(), b.z(), 1e-5);
    const int outN = out.findAttribute("N", 3 * sizeof(float), 5, GEO_POINT_DICT);
    ASSERT_GE(outN, 0);
    for (unsigned i = 0; i < 4; i++) {
        const float *n = out.point(i)->getData().floatAt(outN);
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), i == 3 ? 0 : 2, 1e-4)
            << i;
    }
    // The bent path turns the normal away from z at (0.4, 0.3).
    const float *n = out.point(2)->getData().floatAt(outN);
    EXPECT_GT(std::fabs(n[0]) + std::fabs(n[1]), 0.1f);
}

TEST(GU_CreepTest, FillAndKeepProportionsPlacements)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0);
    struct Case {
        const char *name;
        std::vector<UT_Vector3> source;
        int fill, keep;
        float t[3], s[3];
        bool error;
    } cases[] = {
        {"fill: unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, 0,
         {0, 0, 0}, {1, 1, 1}, false},
        {"fill: flat in x keeps scale x 1", {{2, 0, 1}, {2, 4, 3}}, 1, 0,
         {-1.5f, 0, -1.25f}, {1, 0.25f, 0.625f}, false},
        {"keep proportions: square on a path twice as long in u",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0, 1, {0.25f, 0, 0},
         {0.5f, 1, 0.55f}, false},
        {"keep proportions: flat source", {{0, 0, 0}, {0, 1, 0}}, 0, 1, {0, 0, 0}, {1, 1, 1},
         true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail src, out;
        crPoints(src, k.source);
        crPoints(out, k.source);
        GU_CreepParms p;
        p.path = path;
        p.source = &src;
        p.fill = k.fill;
        p.keepProportions = k.keep;
        out.creep(p);
        EXPECT_EQ(UTgetErrorManager()->findError("GU", 1) >= 0, k.error);
        if (k.error) {
            EXPECT_EQ(out.point(0)->getPos().x(), 0.0f) << "nothing placed";
            continue;
        }
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(p.translate[i], k.t[i], 1e-5) << i;
            EXPECT_NEAR(p.rotate[i], 0, 1e-6) << i;
            EXPECT_NEAR(p.scale[i], k.s[i], 1e-5) << i;
        }
    }
    UTgetErrorManager()->clearErrors();
}

// A path that is no surface is warned about and still used through its
// unit evaluator: an open polyline along x places u along it.
TEST(GU_CreepTest, CurvePathWarnsAndStillPlaces)
{
    GU_Detail pathGdp;
    GEO_PrimPoly *line = GU_PrimPoly::build(&pathGdp, 2, 1, 1);
    ASSERT_NE(line, nullptr);
    line->getVertex(0).getPt()->setPos(UT_Vector4(0, 0, 0, 1));
    line->getVertex(1).getPt()->setPos(UT_Vector4(4, 0, 0, 1));
    UTgetErrorManager()->clearErrors();
    GU_Detail src, out;
    crPoints(src, {UT_Vector3(0.25f, 0, 0)});
    crPoints(out, {UT_Vector3(0.25f, 0, 0)});
    GU_CreepParms p;
    p.path = line;
    p.source = &src;
    out.creep(p);
    EXPECT_GE(UTgetErrorManager()->findError("GU", 2), 0);
    EXPECT_LT(UTgetErrorManager()->getSeverity(), UT_SEVERITY_ERROR);
    EXPECT_NEAR(out.point(0)->getPos().x(), 1.0f, 1e-5);
    UTgetErrorManager()->clearErrors();
}

// At most 255 vector attributes are carried, the first in the source's
// order; others, and attributes of other types, stay out of the output.
TEST(GU_CreepTest, CarriesAtMostTheFirst255Vectors)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0.3f);
    ASSERT_NE(path, nullptr);
    GU_Detail src, out;
    crPoints(src, {UT_Vector3(0.5f, 0.5f, 0)});
    crPoints(out, {UT_Vector3(0.5f, 0.5f, 0)});
    const float zero[3] = {0, 0, 0};
    ASSERT_GE(src.addAttribute("f", 3 * sizeof(float), GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT), 0);
    for (int i = 0; i < 257; i++) {
        const std::string name = "v" + std::to_string(i);
        const int off = src.addAttribute(name.c_str(), 3 * sizeof(float), GB_ATTRIB_VECTOR, zero,
                                         GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        float *a = src.point(0)->getData().floatAt(off);
        a[0] = 0;
        a[1] = 0;
        a[2] = float(i + 1);
    }
    GU_CreepParms p;
    p.path = path;
    p.source = &src;
    out.creep(p);
    EXPECT_LT(out.findAttribute("f", 3 * sizeof(float), GB_ATTRIB_FLOAT, GEO_POINT_DICT), 0);
    for (int i : {0, 254, 255, 256}) {
        SCOPED_TRACE(i);
        const std::string name = "v" + std::to_string(i);
        const int off =
            out.findAttribute(name.c_str(), 3 * sizeof(float), GB_ATTRIB_VECTOR, GEO_POINT_DICT);
        EXPECT_EQ(off >= 0, i < 255);
        if (off >= 0) {
            const float *a = out.point(0)->getData().floatAt(off);
            EXPECT_NEAR(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), float(i + 1), 1e-3f * (i + 1));
        }
    }
}

// Placements far off the path are held at 16 path lengths, and a
// non-finite one stays where the matrix put it: the evaluators would turn
// such parameters into span indices that do not fit an int, or search for
// a span forever. Within that bound an open path's parameter goes to the
// evaluator unchanged.
TEST(GU_CreepTest, FarPlacementsAreHeld)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0.6f);
    ASSERT_NE(path, nullptr);
    const float none[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
    const UT_Matrix4 identity = GUcreepPlacement(none, none, unit);
    const struct {
        const char *what;
        UT_Vector4 in;
        UT_Vector3 want;
    } cases[] = {
        {"far in u", UT_Vector4(1e12f, 0.5f, 0, 1), crAt(path, 16.0f, 0.5f)},
        {"far below in v", UT_Vector4(0.5f, -1e30f, 0, 1), crAt(path, 0.5f, -16.0f)},
        {"not a number", UT_Vector4(NAN, 0.5f, 0.25f, 1), UT_Vector3(NAN, NAN, NAN)},  // 0 x NaN spreads through the product
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        UT_Vector4 out;
        GUcreepPoint(c.in, out, identity, path, 0, 0);
        for (int k = 0; k < 3; k++) {
            if (std::isnan(c.want[k]))
                EXPECT_TRUE(std::isnan(out[k]));
            else
                EXPECT_NEAR(out[k], c.want[k], 1e-3f * (1 + std::fabs(c.want[k])));
        }
        EXPECT_EQ(out.w(), 1.0f);
    }
}

// Source and output points pair up in list order until either list ends:
// extra source points are ignored, extra output points keep their place.
// The flat path is x = 2u, y = v, z = 0 (evenly spaced control points).
TEST(GU_CreepTest, PointsPairUpUntilEitherListEnds)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0);
    ASSERT_NE(path, nullptr);
    const float none[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
    const std::vector<UT_Vector3> placed = {{1, 0.5f, 0}, {0.5f, 0.75f, 0}, {0.2f, 0.1f, 0}};
    const UT_Vector3 away(9, 9, 9);
    const struct {
        const char *what;
        unsigned sourcePoints, outputPoints;
    } cases[] = {
        {"more source points", 3, 2},
        {"more output points", 2, 3},
        {"as many", 3, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail src, out;
        crPoints(src, std::vector<UT_Vector3>(
                          {{0.5f, 0.5f, 0}, {0.25f, 0.75f, 0}, {0.1f, 0.1f, 0}}));
        while (src.numPoints() > c.sourcePoints)
            src.deletePoint(src.numPoints() - 1, 0);
        crPoints(out, std::vector<UT_Vector3>(c.outputPoints, away));
        GU_Detail::creepPoints(&src, &out, path, none, none, unit, nullptr);
        ASSERT_EQ(out.numPoints(), c.outputPoints);
        for (unsigned i = 0; i < c.outputPoints; i++) {
            const UT_Vector3 want = i < c.sourcePoints ? placed[i] : away;
            const UT_Vector4 &got = out.point(i)->getPos();
            EXPECT_NEAR(got.x(), want.x(), 1e-5) << i;
            EXPECT_NEAR(got.y(), want.y(), 1e-5) << i;
            EXPECT_NEAR(got.z(), want.z(), 1e-5) << i;
        }
    }
}

// The placement scales, then rotates (x, then y, then z, in degrees, turning
// x towards y for z), then translates, before the point is read as (u, v,
// height). On the flat path x = 2u, y = v, z = 0 the unit normal Dv x Du
// points down z. Values worked by hand.
TEST(GU_CreepTest, PlacementScalesThenRotatesThenTranslates)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0);
    ASSERT_NE(path, nullptr);
    const struct {
        const char *what;
        UT_Vector3 in;
        float t[3], r[3], s[3];
        UT_Vector3 want;
    } cases[] = {
        // (0.4, 0.1) turned a quarter about z is (-0.1, 0.4), moved to
        // (u, v) = (0.2, 0.6).
        {"scale, turn about z, move", UT_Vector3(0.2f, 0.1f, 0), {0.3f, 0.2f, 0}, {0, 0, 90},
         {2, 1, 1}, UT_Vector3(0.4f, 0.6f, 0)},
        // A quarter about x takes height -0.25 to v = 0.25.
        {"turn about x", UT_Vector3(0.5f, 0, -0.25f), {0, 0, 0}, {90, 0, 0}, {1, 1, 1},
         UT_Vector3(1.0f, 0.25f, 0)},
        // A quarter about y takes (-0.2, 0.5, 0.3) to u = 0.3, height 0.2.
        {"turn about y gives a height", UT_Vector3(-0.2f, 0.5f, 0.3f), {0, 0, 0}, {0, 90, 0},
         {1, 1, 1}, UT_Vector3(0.6f, 0.5f, -0.2f)},
        // Scaled before it is moved: 0.5 x 0.4 + 0.1 = 0.3 in u.
        {"scale before the move", UT_Vector3(0.4f, 0.4f, 0), {0.1f, 0.1f, 0}, {0, 0, 0},
         {0.5f, 2, 1}, UT_Vector3(0.6f, 0.9f, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail src, out;
        crPoints(src, {c.in});
        crPoints(out, {c.in});
        GU_CreepParms p;
        p.path = path;
        p.source = &src;
        for (int i = 0; i < 3; i++) {
            p.translate[i] = c.t[i];
            p.rotate[i] = c.r[i];
            p.scale[i] = c.s[i];
        }
        out.creep(p);
        const UT_Vector4 &got = out.point(0)->getPos();
        EXPECT_NEAR(got.x(), c.want.x(), 1e-5);
        EXPECT_NEAR(got.y(), c.want.y(), 1e-5);
        EXPECT_NEAR(got.z(), c.want.z(), 1e-5);
    }
}

// An interrupted cook places nothing: the walk's scope does not start, is
// closed again, and every output point keeps where it was.
TEST(GU_CreepTest, AnInterruptedCookPlacesNothing)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0);
    ASSERT_NE(path, nullptr);
    const float none[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
    GU_Detail src, out;
    crPoints(src, {UT_Vector3(0.5f, 0.5f, 0), UT_Vector3(0.25f, 0.25f, 0)});
    crPoints(out, {UT_Vector3(9, 9, 9), UT_Vector3(9, 9, 9)});
    UT_Interrupt irq;
    irq.setEnabled(1, 0);
    ASSERT_EQ(irq.opStart("cook"), 1);
    irq.interrupt(0);
    const int depth = irq.getDepth();
    GU_Detail::creepPoints(&src, &out, path, none, none, unit, &irq);
    EXPECT_EQ(irq.getDepth(), depth);
    for (unsigned i = 0; i < 2; i++)
        EXPECT_EQ(out.point(i)->getPos().x(), 9.0f) << i;
    irq.opEnd();
}

// Keep proportions on a bent path (x = 2u, y = v, z = 1.8 u (1 - u)): the
// path's lengths are the mean distances over the 10 x 10 samples from the
// edge u = 0 (v = 0) to each sample, its height included. A transcription
// of the rule in Python (sampling u, v = 0.1 .. 1.0) gives lenU = 1.16237,
// lenV = 0.55 and the placements below: a tall source fills v, a wide one
// fills u.
TEST(GU_CreepTest, KeepProportionsMeasuresABentPath)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0.6f);
    ASSERT_NE(path, nullptr);
    const struct {
        const char *what;
        UT_Vector3 corner;
        float t[3], s[3];
    } cases[] = {
        {"tall source", UT_Vector3(1, 2, 1), {0.3817072f, 0, -0.1375f},
         {0.2365855f, 0.5f, 0.275f}},
        {"wide source", UT_Vector3(4, 1, 1), {0, 0.2358249f, -0.1452963f},
         {0.25f, 0.5283501f, 0.2905926f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail src, out;
        crPoints(src, {UT_Vector3(0, 0, 0), c.corner});
        crPoints(out, {UT_Vector3(0, 0, 0), c.corner});
        GU_CreepParms p;
        p.path = path;
        p.source = &src;
        p.keepProportions = 1;
        out.creep(p);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(p.translate[i], c.t[i], 1e-5) << i;
            EXPECT_NEAR(p.scale[i], c.s[i], 1e-5) << i;
        }
    }
}

// A rational path (weights 2 and 0.5 on two of its control points): the
// height still goes along the unit normal of the path's own rates of
// change at the placed (u, v).
TEST(GU_CreepTest, RationalPathHeightFollowsItsNormal)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0.6f);
    ASSERT_NE(path, nullptr);
    auto weigh = [&](unsigned r, unsigned c, float w) {
        GEO_Point *pt = (*path)(r, c).getPt();
        UT_Vector4 p = pt->getPos();
        pt->setPos(UT_Vector4(p.x() * w, p.y() * w, p.z() * w, w));
    };
    weigh(1, 1, 2.0f);
    weigh(2, 2, 0.5f);
    path->checkRational(1);
    ASSERT_TRUE(path->isRational());
    const float none[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
    const UT_Matrix4 identity = GUcreepPlacement(none, none, unit);
    for (const UT_Vector3 &in : {UT_Vector3(0.3f, 0.4f, 0.5f), UT_Vector3(0.7f, 0.8f, -0.25f)}) {
        SCOPED_TRACE(testing::Message() << in.x() << " " << in.y());
        UT_Vector3 du = crAt(path, in.x(), in.y(), 1, 0);
        UT_Vector3 dv = crAt(path, in.x(), in.y(), 0, 1);
        du.normalize();
        dv.normalize();
        UT_Vector3 n;
        n.cross(dv, du);
        n.normalize();
        const UT_Vector3 want = crAt(path, in.x(), in.y()) + n * in.z();
        UT_Vector4 out;
        GUcreepPoint(UT_Vector4(in.x(), in.y(), in.z(), 1), out, identity, path, 0, 0);
        EXPECT_NEAR(out.x(), want.x(), 1e-5);
        EXPECT_NEAR(out.y(), want.y(), 1e-5);
        EXPECT_NEAR(out.z(), want.z(), 1e-5);
    }
}

// The bent path in closed form: P(u, v) = (2u, v, 1.8 u (1 - u)), with
// Du = (2, 0, 1.8 (1 - 2u)) and Dv = (0, 1, 0), so the unit normal
// Dv x Du is (1.8 (1 - 2u), 0, -2) normalised. Positions and carried
// vectors are worked from that form (the tip of a vector is its 0.01-long
// copy at the point, mapped and turned back into a direction of the
// vector's length), not from the path's evaluator.
TEST(GU_CreepTest, PlacedPointsAndVectorsMatchTheClosedForm)
{
    GU_Detail pathGdp;
    GEO_PrimNURBMesh *path = crPath(pathGdp, 0.6f);
    ASSERT_NE(path, nullptr);
    const struct {
        const char *what;
        UT_Vector3 in, vec;
        UT_Vector3 pos, out;
    } cases[] = {
        {"height 0.5 off the middle", UT_Vector3(0.3f, 0.4f, 0.5f), UT_Vector3(0, 0, 0),
         UT_Vector3(0.769360f, 0.4f, -0.092444f), UT_Vector3(0, 0, 0)},
        {"height 0.5 on the ridge", UT_Vector3(0.5f, 0.5f, 0.5f), UT_Vector3(0, 0, 2),
         UT_Vector3(1, 0.5f, -0.05f), UT_Vector3(0, 0, -2)},
        {"height -0.25 near the far side", UT_Vector3(0.8f, 0.2f, -0.25f), UT_Vector3(0, 0, 0),
         UT_Vector3(1.718787f, 0.2f, 0.507976f), UT_Vector3(0, 0, 0)},
        {"a normal of length 2 turns with the slope", UT_Vector3(0.3f, 0.4f, 0),
         UT_Vector3(0, 0, 2), UT_Vector3(0.6f, 0.4f, 0.378f),
         UT_Vector3(0.677439f, 0, -1.881775f)},
        {"a unit vector along x follows the slope", UT_Vector3(0.3f, 0.4f, 0),
         UT_Vector3(1, 0, 0), UT_Vector3(0.6f, 0.4f, 0.378f),
         UT_Vector3(0.943564f, 0, 0.331191f)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail src, out;
        crPoints(src, {c.in});
        const float zero[3] = {0, 0, 0};
        const int off = src.addAttribute("v", 3 * sizeof(float), 5, zero, GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        float *a = src.point(0)->getData().floatAt(off);
        a[0] = c.vec.x();
        a[1] = c.vec.y();
        a[2] = c.vec.z();
        crPoints(out, {c.in});
        GU_CreepParms p;
        p.path = path;
        p.source = &src;
        out.creep(p);
        const UT_Vector4 &got = out.point(0)->getPos();
        EXPECT_NEAR(got.x(), c.pos.x(), 1e-5);
        EXPECT_NEAR(got.y(), c.pos.y(), 1e-5);
        EXPECT_NEAR(got.z(), c.pos.z(), 1e-5);
        const int outOff = out.findAttribute("v", 3 * sizeof(float), 5, GEO_POINT_DICT);
        ASSERT_GE(outOff, 0);
        const float *v = out.point(0)->getData().floatAt(outOff);
        EXPECT_NEAR(v[0], c.out.x(), 1e-4);
        EXPECT_NEAR(v[1], c.out.y(), 1e-4);
        EXPECT_NEAR(v[2], c.out.z(), 1e-4);
    }
}
