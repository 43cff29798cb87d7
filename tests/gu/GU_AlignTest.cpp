// Align: pairs meeting at the biased point, the spread over a reference
// (open and closed), and rotated frames that end in line.
#include "gu/spline/GU_Align.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "tests/support/KvTestSupport.h"

namespace {

// A flat one-span bicubic over [0, 1]^2 placed by m (ring: closed in u).
GEO_PrimNURBMesh *alPatch(GU_Detail &d, const UT_Matrix4 &m, bool ring = false)
{
    auto *mesh = dynamic_cast<GEO_PrimNURBMesh *>(d.appendPrimitive(GEOPRIMNURBSURF));
    if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0)
        return nullptr;
    const float loop[4][2] = {{1, 0}, {0, 2}, {-2, 0}, {1, 0}};
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++) {
            UT_Vector4 p(float(c) / 3, float(r) / 3, 0, 1);
            if (ring)
                p = UT_Vector4(loop[c][0], loop[c][1], float(r) / 3, 1);
            (*mesh)(r, c).getPt()->setPos(p * m);
        }
    const float k[] = {0, 0, 0, 0, 1, 1, 1, 1};
    mesh->setUBasis(new GB_NURBBasis(k, 8, 4));
    mesh->setVBasis(new GB_NURBBasis(k, 8, 4));
    return mesh;
}

UT_Matrix4 alMove(float tx, float ty, float tz, float rx = 0, float ry = 0, float rz = 0)
{
    UT_Matrix4 m;
    m.identity();
    m.xform(UT_TransformOrder(UT_TransformOrder::SRT, UT_TransformOrder::XYZ), tx, ty, tz, rx,
            ry, rz, 1, 1, 1, 0, 0, 0, 0);
    return m;
}

UT_Vector3 alAt(const GEO_Primitive *p, float u, float v)
{
    UT_Vector4 q;
    p->evaluate(q, u, v, 0, 0);
    return UT_Vector3(q.x(), q.y(), q.z());
}

void alNear(const UT_Vector3 &a, const UT_Vector3 &b, double tol = 1e-4)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}

// Every group the call makes is gone when it returns.
void alNoWorkGroups(const GU_Detail &d)
{
    for (const char *name : {"__GU_ALIGN_ALL__", "__GU_ALIGN_ALL_RPRIMS__",
                             "__GU_ALIGN_ALL_LPRIMS__"})
        EXPECT_EQ(d.primitiveGroups().find(name), nullptr) << name;
    for (const char *name : {"_align_lpts_", "_align_rpts_"})
        EXPECT_EQ(d.pointGroups().find(name), nullptr) << name;
}

} // namespace

TEST(GU_AlignTest, PairsMeetAtTheBiasedPoint)
{
    struct Case {
        const char *name;
        float bias;
    } cases[] = {{"midpoint", 0.5f}, {"bias 0: the left stays", 0}, {"bias 1: the right stays", 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        GEO_PrimNURBMesh *l = alPatch(d, alMove(0, 0, 0));
        GEO_PrimNURBMesh *r = alPatch(d, alMove(4, 2, 1));
        const UT_Vector3 pl = alAt(l, 1, 0.5f), pr = alAt(r, 0, 0.5f);
        GU_AlignParms p;
        p.bias = k.bias;
        p.leftU = 1;
        p.rightU = 0;
        p.rotate = 0;
        d.align(&p);
        EXPECT_EQ(p.group, nullptr);
        alNoWorkGroups(d);
        const UT_Vector3 meet = (1 - k.bias) * pl + k.bias * pr;
        alNear(alAt(l, 1, 0.5f), meet);
        alNear(alAt(r, 0, 0.5f), meet);
    }
}

TEST(GU_AlignTest, RotatedFramesEndInLine)
{
    for (float bias : {0.5f, 0.0f, 0.25f}) {
        SCOPED_TRACE(bias);
        GU_Detail d;
        GEO_PrimNURBMesh *l = alPatch(d, alMove(0, 0, 0, 10, 0, 0));
        GEO_PrimNURBMesh *r = alPatch(d, alMove(3, 1, 0, 0, 40, 25));
        GU_AlignParms p;
        p.bias = bias;
        p.leftU = 1;
        p.rightU = 0;
        d.align(&p);
        UT_Vector3 la, lb, ra, rb;
        ASSERT_TRUE(GUalignFrame(l, 1, 0.5f, &la, &lb));
        ASSERT_TRUE(GUalignFrame(r, 0, 0.5f, &ra, &rb));
        alNear(la, ra);
        alNear(lb, rb);
        alNear(alAt(l, 1, 0.5f), alAt(r, 0, 0.5f));
    }
}

TEST(GU_AlignTest, MembersSpreadOverTheReference)
{
    struct Case {
        const char *name;
        bool closed;
        std::vector<float> us;
    } cases[] = {{"open reference", false, {0, 1.0f / 3, 2.0f / 3, 1}},
                 {"closed reference", true, {0, 0.25f, 0.5f, 0.75f}}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail ref, d;
        GEO_PrimNURBMesh *target = alPatch(ref, alMove(0, 5, 0), k.closed);
        std::vector<GEO_PrimNURBMesh *> members;
        for (int i = 0; i < 4; i++)
            members.push_back(alPatch(d, alMove(float(i) * 2, 0, 0)));
        GU_AlignParms p;
        p.bias = 1;
        p.rotate = 0;
        p.leftU = p.leftV = 0.5f;
        p.rightU = 0;
        p.rightEndU = 1;
        p.rightV = p.rightEndV = 0.5f;
        p.reference = target;
        d.align(&p);
        for (size_t i = 0; i < 4; i++)
            alNear(alAt(members[i], 0.5f, 0.5f), alAt(target, k.us[i], 0.5f));
    }
    // Bias 0 leaves the members where they are.
    GU_Detail ref, d;
    GEO_PrimNURBMesh *target = alPatch(ref, alMove(0, 5, 0));
    GEO_PrimNURBMesh *a = alPatch(d, alMove(1, 0, 0)), *b = alPatch(d, alMove(3, 0, 0));
    const UT_Vector3 a0 = alAt(a, 0.5f, 0.5f), b0 = alAt(b, 0.5f, 0.5f);
    GU_AlignParms p;
    p.bias = 0;
    p.rotate = 0;
    p.reference = target;
    d.align(&p);
    alNear(alAt(a, 0.5f, 0.5f), a0);
    alNear(alAt(b, 0.5f, 0.5f), b0);
}

// The left turn is the bias's share of the x, y, z angles of the rotation
// between the frames, as scipy's Rotation computes it
// (tests/gu/align_ref.py).
TEST(GU_AlignTest, LeftTurnIsTheBiasedShareOfTheAngles)
{
    for (float bias : {1.0f, 0.5f, 0.3f}) {
        SCOPED_TRACE(bias);
        GU_Detail d;
        GEO_PrimNURBMesh *l = alPatch(d, alMove(0, 0, 0, 10, 5, 0));
        GEO_PrimNURBMesh *r = alPatch(d, alMove(3, 1, 0, 20, 40, 25));
        UT_Vector3 la, lb, ra, rb;
        ASSERT_TRUE(GUalignFrame(l, 1, 0.5f, &la, &lb));
        ASSERT_TRUE(GUalignFrame(r, 0, 0.5f, &ra, &rb));
        UT_Matrix4 lm;
        ASSERT_TRUE(GUalignRotation(l, r, bias, 1, 0.5f, 0, 0.5f, &lm, nullptr));
        std::ostringstream in;
        auto vec = [&](const char *k, const UT_Vector3 &v) {
            in << k << " " << v.x() << " " << v.y() << " " << v.z() << "\n";
        };
        in.precision(9);
        vec("la", la);
        vec("lb", lb);
        vec("ra", ra);
        vec("rb", rb);
        in << "bias " << bias << "\n";
        kvtest::ScratchDir scratch;
        ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                     "/tests/gu/align_ref.py' '" + scratch.file("in.txt") +
                                     "' '" + scratch.file("out.txt") + "'"),
                  0);
        std::string out;
        ASSERT_TRUE(kvtest::readFile(scratch.file("out.txt"), out));
        std::istringstream words(out);
        std::string key;
        words >> key;
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++) {
                double want;
                ASSERT_TRUE(words >> want);
                EXPECT_NEAR(lm(i, j), want, 1e-4) << i << " " << j;
            }
        }
    }
}

// Three members walked from the last: each pass moves the part already
// aligned as one body, so every neighbouring pair meets at the end; with a
// reference and no individual alignment the group moves as one body by the
// first member's move.
TEST(GU_AlignTest, AlignedPartsMoveAsOneBody)
{
    {
        SCOPED_TRACE("chain of three");
        GU_Detail d;
        GEO_PrimNURBMesh *m[3] = {alPatch(d, alMove(0, 0, 0)), alPatch(d, alMove(3, 2, 0)),
                                  alPatch(d, alMove(7, -1, 2))};
        const UT_Vector3 l0 = alAt(m[0], 1, 0.5f), l1 = alAt(m[1], 1, 0.5f);
        const UT_Vector3 r1 = alAt(m[1], 0, 0.5f), r2 = alAt(m[2], 0, 0.5f);
        GU_AlignParms p;
        p.leftU = 1;
        p.rightU = 0;
        p.rotate = 0;
        d.align(&p);
        alNear(alAt(m[0], 1, 0.5f), alAt(m[1], 0, 0.5f));
        alNear(alAt(m[1], 1, 0.5f), alAt(m[2], 0, 0.5f));
        // First pass: 1 and 2 meet halfway; second pass: 0 and the body of
        // 1 and 2 meet halfway between 0's point and 1's moved point.
        const UT_Vector3 t1 = 0.5f * (l1 + r2);
        const UT_Vector3 r1moved = r1 + (t1 - l1);
        const UT_Vector3 t2 = 0.5f * (l0 + r1moved);
        alNear(alAt(m[2], 0, 0.5f), t1 + (t2 - r1moved));
        alNear(alAt(m[0], 1, 0.5f), t2);
    }
    {
        // Without individual alignment the members after the first form
        // one body that meets the first member; the body is not aligned
        // within itself.
        SCOPED_TRACE("chain of three as one body");
        GU_Detail d;
        GEO_PrimNURBMesh *m[3] = {alPatch(d, alMove(0, 0, 0)), alPatch(d, alMove(3, 2, 0)),
                                  alPatch(d, alMove(7, -1, 2))};
        const UT_Vector3 l0 = alAt(m[0], 1, 0.5f), r1 = alAt(m[1], 0, 0.5f);
        const UT_Vector3 l1 = alAt(m[1], 1, 0.5f), r2 = alAt(m[2], 0, 0.5f);
        GU_AlignParms p;
        p.leftU = 1;
        p.rightU = 0;
        p.rotate = 0;
        p.individual = 0;
        d.align(&p);
        alNoWorkGroups(d);
        const UT_Vector3 t = 0.5f * (l0 + r1);
        alNear(alAt(m[0], 1, 0.5f), t);
        alNear(alAt(m[1], 0, 0.5f), t);
        alNear(alAt(m[1], 1, 0.5f), l1 + (t - r1));
        alNear(alAt(m[2], 0, 0.5f), r2 + (t - r1));
    }
    {
        SCOPED_TRACE("group as one body onto a reference");
        GU_Detail ref, d;
        GEO_PrimNURBMesh *target = alPatch(ref, alMove(0, 5, 0));
        GEO_PrimNURBMesh *a = alPatch(d, alMove(0, 0, 0));
        GEO_PrimNURBMesh *b = alPatch(d, alMove(2, 1, 0));
        const UT_Vector3 a0 = alAt(a, 0.5f, 0.5f), b0 = alAt(b, 0.5f, 0.5f);
        GU_AlignParms p;
        p.bias = 1;
        p.rotate = 0;
        p.individual = 0;
        p.rightU = 0.25f;
        p.reference = target;
        d.align(&p);
        alNoWorkGroups(d);
        const UT_Vector3 goal = alAt(target, 0.25f, 0.5f);
        alNear(alAt(a, 0.5f, 0.5f), goal);
        alNear(alAt(b, 0.5f, 0.5f), b0 + (goal - a0));
    }
}

// The user transform acts in the primitive's own frame: on a turned patch
// a move along the transform's x and z goes along the patch's u direction
// and its normal, and a quarter turn about z carries the u direction onto
// the v direction, both about the chosen point.
TEST(GU_AlignTest, UserTransformActsInTheLocalFrame)
{
    const UT_Matrix4 place = alMove(1, 2, 3, 30, 40, 50);
    const UT_Vector4 ex = UT_Vector4(1, 0, 0, 0) * place, ey = UT_Vector4(0, 1, 0, 0) * place,
                     ez = UT_Vector4(0, 0, 1, 0) * place;
    const UT_Vector3 a(ex.x(), ex.y(), ex.z()), b(ey.x(), ey.y(), ey.z()),
        n(ez.x(), ez.y(), ez.z());
    struct Case {
        const char *name;
        UT_Matrix4 local;
        // Where the patch's point at unit (1, 0.5) ends, from the chosen
        // point P at (0.5, 0.5) and the unit directions.
        UT_Vector3 (*want)(const UT_Vector3 &P, const UT_Vector3 &a, const UT_Vector3 &b,
                           const UT_Vector3 &n);
    } cases[] = {
        {"move along x and z", alMove(0.5f, 0, 0.25f),
         [](const UT_Vector3 &P, const UT_Vector3 &a, const UT_Vector3 &, const UT_Vector3 &n) {
             return P + 0.5f * a + 0.5f * a + 0.25f * n;
         }},
        {"quarter turn about z", alMove(0, 0, 0, 0, 0, 90),
         [](const UT_Vector3 &P, const UT_Vector3 &, const UT_Vector3 &b, const UT_Vector3 &) {
             return P + 0.5f * b;
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        GU_Detail d;
        GEO_PrimNURBMesh *m = alPatch(d, place);
        ASSERT_NE(m, nullptr);
        const UT_Vector3 P = alAt(m, 0.5f, 0.5f);
        GU_AlignParms p;
        p.translate = 0;
        p.rotate = 0;
        p.transform = k.local;
        d.align(&p);
        alNear(alAt(m, 1, 0.5f), k.want(P, a, b, n));
    }
}

// Open polygons have no V direction, so no frame: with rotation and a user
// transform asked for, they are only moved to meet (halfway at bias 0.5).
TEST(GU_AlignTest, CurvesWithoutAFrameAreOnlyMoved)
{
    GU_Detail d;
    const float pts[2][2][3] = {{{0, 0, 0}, {1, 0, 0}}, {{3, 2, 1}, {3, 4, 1}}};
    GEO_Primitive *c[2];
    for (int k = 0; k < 2; k++) {
        GEO_PrimPoly *poly = GU_PrimPoly::build(&d, 2, 1);
        ASSERT_NE(poly, nullptr);
        for (unsigned i = 0; i < 2; i++)
            poly->getVertex(i).getPt()->setPos(
                UT_Vector4(pts[k][i][0], pts[k][i][1], pts[k][i][2], 1));
        c[k] = poly;
    }
    GU_AlignParms p;
    p.leftU = 1;
    p.rightU = 0;
    p.transform = alMove(5, 0, 0, 0, 0, 90);
    d.align(&p);
    alNoWorkGroups(d);
    // Left end (1,0,0) and right start (3,2,1) meet at (2,1,0.5); each
    // curve keeps its own direction and length.
    alNear(alAt(c[0], 0, 0), UT_Vector3(1, 1, 0.5f));
    alNear(alAt(c[0], 1, 0), UT_Vector3(2, 1, 0.5f));
    alNear(alAt(c[1], 0, 0), UT_Vector3(2, 1, 0.5f));
    alNear(alAt(c[1], 1, 0), UT_Vector3(2, 3, 0.5f));
}

// The frame at a point of a sheared patch (rates of change along U (1, 0, 0)
// and along V (1, 1, 0)): each direction is replaced by the normalised
// half-sum of itself and the other turned a right angle about N, so both
// give way by the same angle: U to -22.5 degrees, V to 67.5 degrees.
// Worked by hand: a + b x N = (1 + 1/sqrt2, -1/sqrt2, 0),
// b + N x a = (1/sqrt2, 1 + 1/sqrt2, 0).
TEST(GU_AlignTest, FrameSharesTheSkewSymmetrically)
{
    GU_Detail d;
    UT_Matrix4 shear;
    shear.identity();
    shear(1, 0) = 1;
    GEO_PrimNURBMesh *m = alPatch(d, shear);
    ASSERT_NE(m, nullptr);
    UT_Vector3 a, b;
    ASSERT_TRUE(GUalignFrame(m, 0.3f, 0.6f, &a, &b));
    const double c = std::cos(M_PI / 8), s = std::sin(M_PI / 8);
    alNear(a, UT_Vector3(float(c), float(-s), 0));
    alNear(b, UT_Vector3(float(s), float(c), 0));
}
