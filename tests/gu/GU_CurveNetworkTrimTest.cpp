// Intersection curves written out as trims: orientation signs from the two
// surfaces' normals, trim polygons (closing and skipping rules), trim
// regions with the no-regions flag, standalone loops, curves made from
// loops, and clipping against the other surface's loops. Kept areas are
// checked against shapely (tests/gu/curve_network_trim_ref.py).
#include "gu/ray/GU_CurveNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"
#include "tests/support/KvPollCounter.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_Interrupt.h"

namespace {

// A bicubic single-span NURB plane over [0, 1] x [0, 1]: P(u, v) = o + u a
// + v b.
struct Plane {
    GU_Detail detail;
    GEO_PrimNURBMesh *mesh = nullptr;

    Plane(UT_Vector3 o, UT_Vector3 a, UT_Vector3 b)
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0) {
            mesh = nullptr;
            return;
        }
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                float u = float(c) / 3, v = float(r) / 3;
                (*mesh)(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(o.x() + u * a.x() + v * b.x(), o.y() + u * a.y() + v * b.y(),
                                        o.z() + u * a.z() + v * b.z(), 1));
            }
        const float knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(knots, 8, 4));
        mesh->setVBasis(new GB_NURBBasis(knots, 8, 4));
    }
};

std::unique_ptr<GU_IsectCurve>
curveOf(const std::vector<UT_Vector4> &pts, int signA = 1, int signB = 1)
{
    auto c = std::make_unique<GU_IsectCurve>();
    for (const UT_Vector4 &p : pts)
        c->append(p);
    c->mySignA = signA;
    c->mySignB = signB;
    return c;
}

// A circle of radius r about (cx, cy) on surface A (B gets the same
// parameters), n samples, the first repeated at the end; counter-clockwise
// unless cw.
std::unique_ptr<GU_IsectCurve>
circle(float cx, float cy, float r, int n, bool cw = false)
{
    std::vector<UT_Vector4> pts;
    for (int i = 0; i <= n; i++) {
        double a = 2 * M_PI * (i % n) / n * (cw ? -1 : 1);
        float u = cx + r * float(std::cos(a)), v = cy + r * float(std::sin(a));
        pts.push_back(UT_Vector4(u, v, u, v));
    }
    return curveOf(pts);
}

std::vector<float>
polygonUs(const GD_Detail &d, unsigned prim)
{
    std::vector<float> out;
    auto *face = dynamic_cast<const GD_Face *>(d.primitive(prim));
    for (unsigned i = 0; face && face->getPoint(i); i++)
        out.push_back(face->getPoint(i)->x);
    return out;
}

double
keptFraction(GEO_Profiles *prof, int n)
{
    std::unique_ptr<GD_TrimLoop> tree(prof->buildLoopTree(0));
    if (!tree)
        return 1;
    int kept = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            kept += tree->isInsideTree((i + 0.5f) / n, (j + 0.5f) / n, 0) ? 1 : 0;
    return double(kept) / double(n) / double(n);
}

} // namespace

TEST(GU_CurveNetworkTrimTest, OrientationSignsAreOppositeAndFollowTheChord)
{
    // A is the plane z = 0, B the plane x = 0.5 with u along y and v along
    // z; they meet on the line x = 0.5, z = 0, where uB runs with y.
    Plane a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
    Plane b(UT_Vector3(0.5f, 0, 0), UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1));
    ASSERT_NE(a.mesh, nullptr);
    ASSERT_NE(b.mesh, nullptr);
    // Normals: A's is ±z and B's ±x from the rates (v × u); the chord t
    // runs along +y when uB grows. (t × nA) · nB and (t × nB) · nA have
    // opposite signs, so the two signs always differ for (1, 1).
    struct Case {
        bool reversed;
        int signA, signB;
    } cases[] = {{false, 1, 1}, {true, 1, 1}, {false, -1, 1}};
    int firstA = 0;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.reversed);
        std::vector<UT_Vector4> pts;
        for (int i = 0; i <= 4; i++) {
            float y = tc.reversed ? 1 - i / 4.0f : i / 4.0f;
            pts.push_back(UT_Vector4(0.5f, y, y, 0));
        }
        auto c = curveOf(pts);
        c->orient(a.mesh, b.mesh, tc.signA, tc.signB);
        EXPECT_EQ(c->mySignA, -c->mySignB * tc.signA * tc.signB);
        EXPECT_EQ(std::abs(c->mySignA), 1);
        if (!tc.reversed && tc.signA == 1)
            firstA = c->mySignA;
        else if (tc.reversed)
            EXPECT_EQ(c->mySignA, -firstA);
        else
            EXPECT_EQ(c->mySignA, -firstA);
    }
    // The triple product by hand from the surfaces' own rates.
    UT_Vector3 nA, nB;
    ASSERT_GE(a.mesh->evaluateSmoothNormal(0.5f, 0.5f, nA), 0);
    ASSERT_GE(b.mesh->evaluateSmoothNormal(0.5f, 0, nB), 0);
    UT_Vector3 t(0, 1, 0);
    float txnA_nB = (t.y() * nA.z() - t.z() * nA.y()) * nB.x() +
                    (t.z() * nA.x() - t.x() * nA.z()) * nB.y() +
                    (t.x() * nA.y() - t.y() * nA.x()) * nB.z();
    EXPECT_EQ(firstA, txnA_nB < 0 ? -1 : 1);
}

// The chord that decides the signs is taken at the curve's middle: from
// the point at min(n / 2, n - 2) to the one after it, passing over
// successors within 0.001 (in uB + vB) of it but never past the tail, with
// both ends clamped into the domains first. On the two planes above a
// chord along +y gives the forward signs (the hand triple product below),
// one along -y the negated ones, and a chord clamped to nothing leaves the
// given signs (both triple products are 0, neither below 0). Each curve
// runs the other way at its ends than at its chord, so a chord taken
// anywhere else gives the other answer.
TEST(GU_CurveNetworkTrimTest, OrientationUsesTheChordAtTheMiddle)
{
    Plane a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
    Plane b(UT_Vector3(0.5f, 0, 0), UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1));
    ASSERT_NE(a.mesh, nullptr);
    ASSERT_NE(b.mesh, nullptr);
    UT_Vector3 nA, nB;
    ASSERT_GE(a.mesh->evaluateSmoothNormal(0.5f, 0.5f, nA), 0);
    ASSERT_GE(b.mesh->evaluateSmoothNormal(0.5f, 0, nB), 0);
    // (t x nA) . nB for t = +y.
    const float forwardProduct = nA.z() * nB.x() - nA.x() * nB.z();
    ASSERT_NE(forwardProduct, 0.0f);
    const int forwardA = forwardProduct < 0 ? -1 : 1;
    enum Want { FORWARD, BACKWARD, GIVEN };
    struct Case {
        const char *name;
        std::vector<float> ys; // uA = 0.5, vA = uB = y, vB = 0
        Want want;
    } cases[] = {
        {"odd count: from n / 2", {0, 0.25f, 0.5f, 0.3f, 0.1f}, BACKWARD},
        {"even count: from n / 2", {0, 0.5f, 0.6f, 0.2f}, BACKWARD},
        {"two points: head to tail", {0.6f, 0.2f}, BACKWARD},
        {"a near successor is passed over", {0, 0.25f, 0.5f, 0.5005f, 0.3f}, BACKWARD},
        {"passing over stops at the tail", {0.6f, 0.55f, 0.5f, 0.5002f, 0.5004f}, FORWARD},
        {"both ends past the domain clamp to one point", {0.2f, 0.4f, 1.2f, 1.1f, 0.5f}, GIVEN},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<UT_Vector4> pts;
        for (float y : tc.ys)
            pts.push_back(UT_Vector4(0.5f, y, y, 0));
        auto c = curveOf(pts);
        c->orient(a.mesh, b.mesh, 1, 1);
        const int wantA = tc.want == GIVEN ? 1 : tc.want == FORWARD ? forwardA : -forwardA;
        const int wantB = tc.want == GIVEN ? 1 : -wantA;
        EXPECT_EQ(c->mySignA, wantA);
        EXPECT_EQ(c->mySignB, wantB);
    }
}

// Where a surface has no normal at the chord's middle the triple products
// say nothing; the curve then keeps the signs it was given rather than
// taking a sign from a zero or undefined product.
TEST(GU_CurveNetworkTrimTest, FailedNormalKeepsTheGivenSigns)
{
    // Every CV at one point: no normal anywhere.
    Plane a(UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 0), UT_Vector3(0, 0, 0));
    Plane b(UT_Vector3(0.5f, 0, 0), UT_Vector3(0, 1, 0), UT_Vector3(0, 0, 1));
    auto c = curveOf({UT_Vector4(0.5f, 0, 0, 0), UT_Vector4(0.5f, 1, 1, 0)}, 7, 7);
    c->orient(a.mesh, b.mesh, -1, 1);
    EXPECT_EQ(c->mySignA, -1);
    EXPECT_EQ(c->mySignB, 1);
}

TEST(GU_CurveNetworkTrimTest, TrimPolygonsSkipNearPointsAndCloseRings)
{
    struct Case {
        const char *name;
        std::vector<float> us; // v = 0.5 everywhere unless closed
        int direction;
        std::vector<float> want; // empty: no polygon
        float tol = 1e-4f;
    } cases[] = {
        {"open keeps its last point", {0.1f, 0.5f, 0.500004f}, 1, {0.1f, 0.5f, 0.500004f}},
        {"near points skipped", {0.1f, 0.100004f, 0.5f}, 1, {0.1f, 0.5f}},
        {"walked backwards", {0.1f, 0.3f, 0.5f}, -1, {0.5f, 0.3f, 0.1f}},
        // Closed within the tolerance, and one point once the near ones go.
        {"all within 1e-5", {0.2f, 0.200002f, 0.200004f}, 1, {}},
        // Open under a finer tolerance: first and last are both written.
        {"all within 1e-5, open", {0.2f, 0.200002f, 0.200004f}, 1, {0.2f, 0.200004f}, 1e-6f},
        // Closed (its ends 1.5e-6 apart), its tail within 1e-5 of the point
        // before and so not written; that point, the last written, lies
        // 8e-6 from the first, farther than twice the tolerance: it goes.
        {"closed, last written away from the first",
         {0.5f, 0.7f, 0.9f, 0.500008f, 0.5000015f}, 1, {0.5f, 0.7f, 0.9f}, 1e-6f},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Plane a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        GD_Detail *trims = a.mesh->profiles(1);
        ASSERT_NE(trims, nullptr);
        std::vector<UT_Vector4> pts;
        for (float u : tc.us)
            pts.push_back(UT_Vector4(u, 0.5f, u, 0.5f));
        auto c = curveOf(pts);
        c->makeTrimPolygon(0, tc.direction, trims, nullptr, tc.tol);
        if (tc.want.empty()) {
            EXPECT_EQ(trims->numPrimitives(), 0u);
            continue;
        }
        ASSERT_EQ(trims->numPrimitives(), 1u);
        EXPECT_EQ(polygonUs(*trims, 0), tc.want);
    }

    // A closed ring drops its repeated first point.
    Plane a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
    GD_Detail *trims = a.mesh->profiles(1);
    auto ring = circle(0.5f, 0.5f, 0.25f, 8);
    ring->makeTrimPolygon(0, 1, trims, nullptr, 1e-4f);
    ASSERT_EQ(trims->numPrimitives(), 1u);
    auto *face = dynamic_cast<GD_Face *>(trims->primitive(0));
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->isClosed());
    EXPECT_EQ(face->getVertexCount(), 8u);
}

TEST(GU_CurveNetworkTrimTest, RegionsKeepTheAreaShapelyGives)
{
    // The unit plane's network: one circle, its regions built on surface A.
    struct Case {
        float r;
        bool cw;
        int flagAfter;
        int levelAfter;
    } cases[] = {
        {0.3f, false, 0, 0}, // keeps the inside: the boundary is no longer needed
        {0.2f, true, 1, 0},  // a hole: the caller adds the boundary
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.cw);
        Plane a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        Plane b(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        GU_CurveNetwork net;
        net.addCurve(circle(0.5f, 0.5f, tc.r, 64, tc.cw));
        net.setSurfaces(a.mesh, b.mesh);
        int flag = 1;
        EXPECT_EQ(net.buildTrims(0, 1, 1, nullptr, 1e-4f, &flag), 0);
        EXPECT_EQ(flag, tc.flagAfter);
        GEO_Profiles *prof = a.mesh->profiles(0);
        ASSERT_NE(prof, nullptr);
        EXPECT_EQ(prof->getTrimLevel(), tc.levelAfter);
        if (flag)
            prof->addDomainRegion(0, 1);
        // The network is left as it was.
        EXPECT_EQ(net.curveCount(), 1);

        std::ostringstream in;
        in.precision(9);
        in << "circle 0.5 0.5 " << tc.r << " 64\n";
        kvtest::ScratchDir scratch;
        ASSERT_TRUE(kvtest::writeFile(scratch.file("in.txt"), in.str()));
        std::string out;
        ASSERT_EQ(kvtest::runCommand("/usr/bin/python3 '" + kvtest::sourceDir() +
                                         "/tests/gu/curve_network_trim_ref.py' '" +
                                         scratch.file("in.txt") + "'",
                                     &out),
                  0);
        std::istringstream words(out);
        std::string key;
        double inside = 0, outside = 0;
        words >> key >> inside >> key >> outside;
        EXPECT_NEAR(keptFraction(prof, 300), tc.cw ? outside : inside, 0.01) << out;
    }
    // A second inside-keeping region with the flag already cleared raises
    // the level.
    Plane a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
    GU_CurveNetwork net;
    net.addCurve(circle(0.5f, 0.5f, 0.3f, 32));
    net.setSurfaces(a.mesh, a.mesh);
    int flag = 0;
    net.buildTrims(0, 1, 1, nullptr, 1e-4f, &flag);
    EXPECT_EQ(a.mesh->profiles(0)->getTrimLevel(), 1);
}

TEST(GU_CurveNetworkTrimTest, LoopsAndCurvesFromLoops)
{
    // Lengths differ on A and B: the loop's parameter length is the one
    // asked for.
    auto c = curveOf({UT_Vector4(0, 0, 0, 0), UT_Vector4(1, 0, 2, 0), UT_Vector4(1, 1, 2, 2)});
    for (int surf : {0, 1}) {
        SCOPED_TRACE(surf);
        std::unique_ptr<GD_TrimLoop> l = c->makeTrimLoop(0, 1, surf, 1e-4f);
        ASSERT_NE(l, nullptr);
        float s, e;
        l->getParameterRange(s, e);
        EXPECT_FLOAT_EQ(e - s, surf ? 4.0f : 2.0f);
        EXPECT_FALSE(l->isClosed());
        GU_IsectCurve back(1, l.get());
        ASSERT_EQ(back.entries(), 3);
        UT_Vector4 p;
        back.getPoint(p, 2);
        EXPECT_EQ(p[0], 0.0f);
        EXPECT_EQ(p[2], 1.0f);
        EXPECT_EQ(p[3], 1.0f);
    }
    // A closed curve's loop repeats its first point and is closed.
    auto ring = circle(0.5f, 0.5f, 0.25f, 8);
    std::unique_ptr<GD_TrimLoop> l = ring->makeTrimLoop(0, 1, 0, 1e-4f);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->isClosed());
    // Three points within 1e-5: no loop.
    auto dot = curveOf({UT_Vector4(0.2f, 0, 0, 0), UT_Vector4(0.200002f, 0, 0, 0),
                        UT_Vector4(0.200004f, 0, 0, 0)});
    EXPECT_EQ(dot->makeTrimLoop(0, 1, 0, 1e-4f), nullptr);
    // Spread on A but one point on B: a loop measured by its length on B
    // would run over a parameter range of length 0, which no cut or
    // evaluation along the loop can divide, so none is made; measured on A
    // it is made as usual.
    auto pole = curveOf({UT_Vector4(0, 0, 0.5f, 0.5f), UT_Vector4(1, 0, 0.5f, 0.5f),
                         UT_Vector4(1, 1, 0.5f, 0.5f)});
    EXPECT_EQ(pole->makeTrimLoop(0, 1, 1, 1e-4f), nullptr);
    EXPECT_NE(pole->makeTrimLoop(0, 1, 0, 1e-4f), nullptr);
    GU_IsectCurve empty(0, nullptr);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(GU_CurveNetworkTrimTest, ClipWithLoopsKeepsTheParts)
{
    // The other surface's loop: the square [0, 0.5] x [0, 1] (on B).
    GD_TrimPolyPiece *sq = new GD_TrimPolyPiece;
    for (auto xy : {std::pair<float, float>{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}, {0, 0}})
        sq->appendPoint(xy.first, xy.second);
    sq->u0 = 0;
    sq->length = 3;
    sq->computeBBox();
    GD_TrimLoop loops(sq);
    loops.close(0);

    // The cut is made on B (where the loops are) and the kept stretch
    // taken on A: with A's u running against B's (uA = 1 - uB), a cut
    // made on the wrong surface keeps the other half.
    struct Case {
        int keepInside;
        bool mirrored;  // uA = 1 - uB
        float uLo, uHi; // the kept part on A, head and tail
    } cases[] = {{1, false, 0.1f, 0.5f},
                 {0, false, 0.5f, 0.9f},
                 {1, true, 0.9f, 0.5f},
                 {0, true, 0.5f, 0.1f}};
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.keepInside + 2 * tc.mirrored);
        GU_CurveNetwork net;
        // From u 0.1 to 0.9 at v 0.5 on B.
        std::vector<UT_Vector4> pts;
        for (int i = 0; i <= 8; i++) {
            float u = 0.1f + 0.1f * i;
            pts.push_back(UT_Vector4(tc.mirrored ? 1 - u : u, 0.5f, u, 0.5f));
        }
        net.addCurve(curveOf(pts));
        net.clipWithLoops(0, &loops, tc.keepInside);
        ASSERT_EQ(net.curveCount(), 1);
        const GU_IsectCurve *c = nullptr;
        for (const auto &x : net.curves)
            if (x)
                c = x.get();
        UT_Vector4 h, t;
        c->getEnd(0, h);
        c->getEnd(1, t);
        EXPECT_NEAR(h[0], tc.uLo, 1e-4);
        EXPECT_NEAR(t[0], tc.uHi, 1e-4);
        // The other surface's parameters are zero now.
        EXPECT_EQ(h[2], 0.0f);
        EXPECT_EQ(t[3], 0.0f);
    }
    // Loops holding the whole curve give it back unchanged on A.
    GU_CurveNetwork net;
    net.addCurve(curveOf({UT_Vector4(0.1f, 0.2f, 0.1f, 0.2f), UT_Vector4(0.3f, 0.4f, 0.2f, 0.4f)}));
    net.clipWithLoops(0, &loops, 1);
    ASSERT_EQ(net.curveCount(), 1);
    UT_Vector4 t;
    net.curves[0]->getEnd(1, t);
    EXPECT_FLOAT_EQ(t[0], 0.3f);
    EXPECT_FLOAT_EQ(t[1], 0.4f);
    EXPECT_EQ(net.check(), 1);
}

// The loop under a sawtooth: (0, 0) to (1, 0), up to (1, 0.9), then left
// along teeth whose 2 teeth edges each cross v = 0.5 once, at u = (2j - 1)
// / (4 teeth) for j = 1 .. 2 teeth, back to (0, 0.9) and closed;
// counter-clockwise, so the area below the teeth is inside.
std::unique_ptr<GD_TrimLoop>
sawtoothLoop(int teeth)
{
    auto loop = std::make_unique<GD_TrimLoop>();
    loop->lineTo(0, 0);
    loop->lineTo(1, 0);
    for (int j = 2 * teeth; j >= 0; j--)
        loop->lineTo(float(j) / float(2 * teeth), j % 2 ? 0.1f : 0.9f);
    loop->close(1);
    return loop;
}

// A curve of many points along v from u 0.0001 to 0.9999 (A and B alike).
const float theLineLo = 0.0001f, theLineHi = 0.9999f;
std::unique_ptr<GU_IsectCurve>
longLine(int points, float v = 0.5f)
{
    std::vector<UT_Vector4> pts;
    for (int i = 0; i < points; i++) {
        const float u = theLineLo + (theLineHi - theLineLo) * float(i) / float(points - 1);
        pts.push_back(UT_Vector4(u, v, u, v));
    }
    return curveOf(pts);
}

// A long curve across 600 teeth edges, each edge's box meeting the curve's:
// cut at every crossing, the parts below the teeth kept, one about each
// tooth's peak and one at each end (301 parts), their ends at the
// crossings worked above.
TEST(GU_CurveNetworkTrimTest, ClipWithLoopsCutsALongCurveAtEveryTooth)
{
    const int teeth = 300;
    std::unique_ptr<GD_TrimLoop> loops = sawtoothLoop(teeth);
    GU_CurveNetwork net;
    net.addCurve(longLine(1000));
    EXPECT_EQ(net.clipWithLoops(0, loops.get(), 1), 1);
    ASSERT_EQ(net.curveCount(), teeth + 1);
    std::vector<std::pair<float, float>> parts;
    for (const auto &c : net.curves) {
        if (!c)
            continue;
        UT_Vector4 h, t;
        c->getEnd(0, h);
        c->getEnd(1, t);
        parts.emplace_back(std::min(h[0], t[0]), std::max(h[0], t[0]));
    }
    std::sort(parts.begin(), parts.end());
    ASSERT_EQ(parts.size(), size_t(teeth + 1));
    for (int k = 0; k <= teeth; k++) {
        SCOPED_TRACE(k);
        const float lo = k == 0 ? theLineLo : float(4 * k - 1) / float(4 * teeth);
        const float hi = k == teeth ? theLineHi : float(4 * k + 1) / float(4 * teeth);
        EXPECT_NEAR(parts[size_t(k)].first, lo, 1e-4);
        EXPECT_NEAR(parts[size_t(k)].second, hi, 1e-4);
    }
}

// The circle about (0.5, 0.5) of radius 0.3 as four cubic quarter arcs
// (each passes through its axis points exactly), counter-clockwise.
std::unique_ptr<GD_TrimLoop>
cubicCircle()
{
    const float c = 0.5f, r = 0.3f, k = 0.5523f * r;
    const float arcs[4][8] = {{c + r, c, c + r, c + k, c + k, c + r, c, c + r},
                              {c, c + r, c - k, c + r, c - r, c + k, c - r, c},
                              {c - r, c, c - r, c - k, c - k, c - r, c, c - r},
                              {c, c - r, c + k, c - r, c + r, c - k, c + r, c}};
    auto loop = std::make_unique<GD_TrimLoop>();
    for (int q = 0; q < 4; q++) {
        auto *p = new GD_TrimBezierPiece;
        p->setSize(4, float(q), 1.0f, 0);
        for (int i = 0; i < 4; i++)
            p->points[size_t(i)] = UT_Vector3(arcs[q][2 * i], arcs[q][2 * i + 1], 1);
        p->computeBBox();
        loop->appendPiece(p);
    }
    loop->close(0);
    return loop;
}

// Long curves along v = 0.5 through a circle of cubic arcs: the curves'
// loops are polygon pieces of many straight segments, each searched
// against the arcs whose boxes it meets (1200 segment searches a curve).
// Charged the whole split-and-solve of a curved pair each, the first curve
// spent the budget and every curve was kept whole; each search is charged
// what it looks at, and every curve keeps the chord from u 0.2 to 0.8.
TEST(GU_CurveNetworkTrimTest, ClipWithLoopsCutsLongCurvesAtCurvedLoops)
{
    std::unique_ptr<GD_TrimLoop> loops = cubicCircle();
    const int curves = 8;
    GU_CurveNetwork net;
    for (int c = 0; c < curves; c++)
        net.addCurve(longLine(1000));
    EXPECT_EQ(net.clipWithLoops(0, loops.get(), 1), 1);
    ASSERT_EQ(net.curveCount(), curves);
    for (const auto &c : net.curves) {
        if (!c)
            continue;
        UT_Vector4 h, t;
        c->getEnd(0, h);
        c->getEnd(1, t);
        EXPECT_NEAR(std::min(h[0], t[0]), 0.2f, 1e-4);
        EXPECT_NEAR(std::max(h[0], t[0]), 0.8f, 1e-4);
    }
}

// Loops whose 8000 edges all meet the boxes of 32 long curves: every curve
// compared each of its 1000 points with every edge and tested a point of
// each of its 8000 parts against every edge, billions of steps with no
// bound (6 seconds; the inside tests grow with the square of the edges). The clip has a tree build's work budget; a curve it
// cannot afford is kept whole, as if no loop crossed it.
TEST(GU_CurveNetworkTrimTest, ClipWithLoopsPastItsBudgetKeepsCurvesWhole)
{
    const int teeth = 4000, curves = 32;
    std::unique_ptr<GD_TrimLoop> loops = sawtoothLoop(teeth);
    GU_CurveNetwork net;
    for (int c = 0; c < curves; c++)
        net.addCurve(longLine(1000, 0.3f + 0.4f * float(c) / float(curves)));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(net.clipWithLoops(0, loops.get(), 1), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 2.0 * kvtest::slowBuildFactor());
    ASSERT_EQ(net.curveCount(), curves);
    for (const auto &c : net.curves) {
        if (!c)
            continue;
        UT_Vector4 h, t;
        c->getEnd(0, h);
        c->getEnd(1, t);
        EXPECT_NEAR(std::min(h[0], t[0]), theLineLo, 1e-5);
        EXPECT_NEAR(std::max(h[0], t[0]), theLineHi, 1e-5);
    }
}

// Curves are trimmed to the domain [0, 1] x [0, 1] of surface A: a curve
// that leaves it ends where it crosses the edge, one that enters and
// leaves keeps the stretch between its first two crossings, one inside
// stays as it is and one that misses the domain goes. Surface B's
// parameters (2u + 1, 3v) follow the cut. Crossings worked by hand.
TEST(GU_CurveNetworkTrimTest, ClipToDomainEndsCurvesAtTheDomainEdge)
{
    using UV = std::vector<std::pair<float, float>>;
    struct Case {
        const char *name;
        UV in;
        UV want; // empty: the curve goes
    } cases[] = {
        {"leaves through u = 1", {{0.5f, 0.5f}, {1.5f, 0.5f}}, {{0.5f, 0.5f}, {1, 0.5f}}},
        {"enters at u = 0, leaves at u = 1",
         {{-0.5f, 0.25f}, {0.5f, 0.25f}, {1.5f, 0.25f}},
         {{0, 0.25f}, {0.5f, 0.25f}, {1, 0.25f}}},
        // (0.7, 0.3) to (0.9, -0.1) meets v = 0 three quarters along.
        {"leaves through v = 0 on its second span",
         {{0.5f, 0.5f}, {0.7f, 0.3f}, {0.9f, -0.1f}},
         {{0.5f, 0.5f}, {0.7f, 0.3f}, {0.85f, 0}}},
        {"inside", {{0.2f, 0.2f}, {0.8f, 0.8f}}, {{0.2f, 0.2f}, {0.8f, 0.8f}}},
        {"outside", {{1.5f, 1.5f}, {2, 2}}, {}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        Plane a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        GD_Detail *trims = a.mesh->profiles(1);
        ASSERT_NE(trims, nullptr);
        std::vector<UT_Vector4> pts;
        for (auto [u, v] : tc.in)
            pts.push_back(UT_Vector4(u, v, 2 * u + 1, 3 * v));
        GU_CurveNetwork net;
        net.addCurve(curveOf(pts));
        net.clipToDomain(0, *trims, 1e-4f);
        EXPECT_EQ(trims->numPrimitives(), 0u);
        EXPECT_EQ(trims->numPoints(), 0u);
        if (tc.want.empty()) {
            EXPECT_EQ(net.curveCount(), 0);
            continue;
        }
        ASSERT_EQ(net.curveCount(), 1);
        const GU_IsectCurve *c = nullptr;
        for (auto &p : net.curves)
            if (p)
                c = p.get();
        ASSERT_EQ(c->entries(), int(tc.want.size()));
        for (size_t i = 0; i < tc.want.size(); i++) {
            const auto [u, v] = tc.want[i];
            const UT_Vector4 &p = c->points()[i];
            EXPECT_NEAR(p[0], u, 1e-5f) << i;
            EXPECT_NEAR(p[1], v, 1e-5f) << i;
            EXPECT_NEAR(p[2], 2 * u + 1, 1e-5f) << i;
            EXPECT_NEAR(p[3], 3 * v, 1e-5f) << i;
        }
    }
}

TEST(GU_CurveNetworkTrimTest, PolylinesOfACurve)
{
    Plane a(UT_Vector3(0, 0, 0), UT_Vector3(2, 0, 0), UT_Vector3(0, 2, 0));
    Plane b(UT_Vector3(0, 0, 1), UT_Vector3(1, 0, 0), UT_Vector3(0, 0, 1));
    struct Case {
        float tol;
        int used;
    } cases[] = {
        {0.01f, 5},
        {0.2f, 3}, // steps of 0.5 on A: only every other point and the tail
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.tol);
        GU_Detail out;
        std::vector<UT_Vector4> pts;
        for (int i = 0; i <= 4; i++)
            pts.push_back(UT_Vector4(i / 4.0f, 0.5f, i / 4.0f, 1.5f)); // vB clamped to 1
        auto c = curveOf(pts);
        GEO_Primitive *onA = nullptr, *uvA = nullptr, *onB = nullptr, *uvB = nullptr;
        GEO_Primitive *first = c->buildCurves(&out, 0, a.mesh, b.mesh, tc.tol, &onA, &uvA, &onB, &uvB);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(uvB, nullptr);
        EXPECT_EQ(out.numPrimitives(), 5u);
        auto *f = dynamic_cast<GEO_Face *>(first);
        auto *b4 = dynamic_cast<GEO_Face *>(onB);
        auto *u5 = dynamic_cast<GEO_Face *>(uvB);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(int(f->getVertexCount()), tc.used);
        // The tail on A at (1, 0.5): (2, 1, 0); on B at (1, 1): (1, 0, 2).
        const UT_Vector4 &t = f->getVertex(unsigned(tc.used - 1)).getPt()->getPos();
        EXPECT_NEAR(t.x(), 2, 1e-5);
        EXPECT_NEAR(t.y(), 1, 1e-5);
        const UT_Vector4 &tb = b4->getVertex(unsigned(tc.used - 1)).getPt()->getPos();
        EXPECT_NEAR(tb.x(), 1, 1e-5);
        EXPECT_NEAR(tb.z(), 2, 1e-5);
        EXPECT_FLOAT_EQ(u5->getVertex(unsigned(tc.used - 1)).getPt()->getPos().y(), 1.0f);
    }
}

// A network of 600 small counter-clockwise circles apart from each other:
// the regions poll the interrupt before the first curve and every 256th,
// and the nesting of their loops that decides the flag polls it as well.
// Unstopped, the circles keep their insides (the flag is cleared, or the
// level raised when it was clear). Stopped at any poll, the build ends
// there with -1: the curves before the stop are written, and neither the
// flag nor the trim level changes.
TEST(GU_CurveNetworkTrimTest, ManyCurvesPollTheInterruptAndAStopChangesNoFlagOrLevel)
{
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    intr->setCallback(kvtest::countingInterrupt);
    struct Run {
        int status, flag, level;
        unsigned polygons;
    };
    auto build = [&](int flagBefore, int stopAt) {
        Plane a(UT_Vector3(0, 0, 0), UT_Vector3(1, 0, 0), UT_Vector3(0, 1, 0));
        GU_CurveNetwork net;
        for (int i = 0; i < 600; i++)
            net.addCurve(circle((float(i % 25) + 0.5f) / 25, (float(i / 25) + 0.5f) / 25, 0.01f, 8));
        net.setSurfaces(a.mesh, a.mesh);
        kvtest::pollCount = 0;
        kvtest::stopAtPoll = stopAt;
        int depth = -1, flag = flagBefore;
        intr->opStart("trims", 0, 0, &depth);
        Run r;
        r.status = net.buildTrims(0, 1, 1, nullptr, 1e-4f, &flag, intr);
        intr->opEnd(depth);
        r.flag = flag;
        r.level = a.mesh->profiles(0)->getTrimLevel();
        r.polygons = a.mesh->profiles(0)->numPrimitives();
        return r;
    };
    for (int flagBefore : {1, 0}) {
        SCOPED_TRACE(flagBefore);
        const Run whole = build(flagBefore, 0);
        const int polls = kvtest::pollCount;
        EXPECT_EQ(whole.status, 0);
        EXPECT_EQ(whole.flag, 0);
        EXPECT_EQ(whole.level, flagBefore ? 0 : 1);
        EXPECT_EQ(whole.polygons, 600u);
        // Three polls over the curves; the rest are the nesting's.
        ASSERT_GT(polls, 3);

        struct Stop {
            int at;
            unsigned polygons;
        } stops[] = {{1, 0}, {2, 256}, {3, 512}, {4, 600}, {polls, 600}};
        for (const Stop &s : stops) {
            SCOPED_TRACE(s.at);
            const Run r = build(flagBefore, s.at);
            EXPECT_EQ(r.status, -1);
            EXPECT_EQ(r.flag, flagBefore);
            EXPECT_EQ(r.level, 0);
            EXPECT_EQ(r.polygons, s.polygons);
            // Nothing asks again once stopped.
            EXPECT_EQ(kvtest::pollCount, s.at);
        }
    }
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
}
