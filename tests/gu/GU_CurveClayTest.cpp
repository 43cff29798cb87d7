// Curve clay: the radius, the segment and cell rules, and a 10 x 10
// bicubic pushed along z under an open profile against a numpy
// transcription (tests/gu/curveclay_ref.py); the warnings of the guard, the
// loop builder and the sampling.
#include "gu/spline/GU_CurveClay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Basis.h"
#include "geo/GB_Group.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimSplineSurface.h"
#include "tests/geo/GdTestDetail.h"
#include "tests/support/KvTestSupport.h"
#include "tests/gu/GuThreadErrors.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

namespace {

// n x n control vertices at (col, row, 0), order 4, clamped uniform knots
// over [0, n - 3].
struct ClaySurface {
    GU_Detail detail;
    GEO_PrimNURBMesh *mesh = nullptr;
    std::vector<float> knots;

    explicit ClaySurface(int n = 10)
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, n, n, GEO_HULL_QUAD, 0, 0, 1) < 0)
            return;
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++)
                (*mesh)(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(float(c), float(r), 0, 1));
        knots = {0, 0, 0, 0};
        for (int i = 1; i < n - 3; i++)
            knots.push_back(float(i));
        for (int i = 0; i < 4; i++)
            knots.push_back(float(n - 3));
        mesh->setUBasis(new GB_NURBBasis(knots.data(), int(knots.size()), 4));
        mesh->setVBasis(new GB_NURBBasis(knots.data(), int(knots.size()), 4));
    }
    UT_Vector4 cv(int r, int c) const
    {
        return (*mesh)(unsigned(r), unsigned(c)).getPt()->getPos();
    }
};

// Runs curveclay_ref.py; its records by key ("radius", "cv r c").
bool clayReference(const std::string &input, std::map<std::string, std::vector<double>> &rows)
{
    kvtest::ScratchDir scratch;
    if (!kvtest::writeFile(scratch.file("in.txt"), input))
        return false;
    const std::string cmd = "/usr/bin/python3 '" + kvtest::sourceDir() +
                            "/tests/gu/curveclay_ref.py' '" + scratch.file("in.txt") + "' '" +
                            scratch.file("out.txt") + "'";
    if (kvtest::runCommand(cmd) != 0)
        return false;
    std::string out;
    if (!kvtest::readFile(scratch.file("out.txt"), out))
        return false;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "cv") {
            int r, c;
            words >> r >> c;
            key += " " + std::to_string(r) + " " + std::to_string(c);
        }
        double x;
        while (words >> x)
            rows[key].push_back(x);
    }
    return true;
}

} // namespace

TEST(GU_CurveClayTest, RadiusFollowsSharpnessAndTheSmallerExtent)
{
    struct Case {
        const char *name;
        float u, v, sharp, radius;
    } cases[] = {
        {"sharpness 0: a quarter", 7, 9, 0, 1.75f},
        {"sharpness 1: a hundredth", 7, 9, 1, 0.07f},
        {"sharpness 0.25", 4, 2, 0.25f, (0.25f - 0.12f) * 2},
        {"tiny extent uses the floor", 0.001f, 5, 0, 0.005f / 4},
        {"extent at the floor", 0.005f, 5, 1, 0.005f / 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(GUclayRadius(c.u, c.v, c.sharp), c.radius, 1e-6);
    }
}

TEST(GU_CurveClayTest, CellsKeepTheStrictlyCloserAndEarlierSegment)
{
    const float r2 = 4;
    const UT_Vector4 up(0, 0, 1, 0), twice(0, 0, 2, 0);
    GU_ClayCell cell;
    EXPECT_EQ(cell.offer(4.0f, up, r2), 0) << "exactly at the radius stays";
    EXPECT_EQ(cell.valid, 0);
    EXPECT_EQ(cell.offer(0.0f, up, r2), 1) << "on a node: the full displacement";
    EXPECT_FLOAT_EQ(cell.weight, 1.0f);
    EXPECT_EQ(cell.offer(0.0f, up, r2), 0) << "a tie keeps the earlier segment";
    EXPECT_EQ(cell.offer(2.0f, twice, r2), 0) << "(1/2)^2 * 2 < 1";
    EXPECT_EQ(cell.offer(0.0f, twice, r2), 1);
    EXPECT_FLOAT_EQ(cell.disp.z(), 2.0f);

    // A u-major segment from (0, 0) to (2, 1): inside its span the
    // distance is the one across the line, past its ends the distance to
    // the nearer node.
    GU_ClayNode a, b;
    a.uv = UT_Vector2(2, 1);
    a.disp = UT_Vector4(0, 0, 1, 0);
    b.uv = UT_Vector2(0, 0);
    b.disp = UT_Vector4(0, 0, 3, 0);
    GU_ClaySegment s;
    s.set(&a, &b);
    EXPECT_EQ(s.type, GU_ClaySegment::U_MAJOR);
    EXPECT_EQ(s.a, &b) << "ordered by u";
    UT_Vector4 d;
    float d2;
    const float mid[2] = {1, 0.5f};
    s.evaluate(mid, d, d2, nullptr);
    EXPECT_NEAR(d2, 0, 1e-6);
    EXPECT_NEAR(d.z(), 2, 1e-6);
    const float past[2] = {3, 1};
    s.evaluate(past, d, d2, nullptr);
    EXPECT_NEAR(d2, 1, 1e-6);
    EXPECT_NEAR(d.z(), 1, 1e-6);
    GU_ClaySegment tiny;
    GU_ClayNode c = a;
    c.uv = UT_Vector2(2.00005f, 1);
    tiny.set(&a, &c);
    EXPECT_EQ(tiny.type, GU_ClaySegment::DEGENERATE);
    tiny.set(&a, &a);
    EXPECT_EQ(tiny.type, GU_ClaySegment::POINT);
}

// Segments whose v extent is at least their u extent (a tie included) are
// v-major and ordered by v; a point beside such a segment is measured
// across its line, one past an end to the nearer node. Worked by hand:
// (1, 3) -> (0, 1) becomes a = (0, 1), b = (1, 3), normal (-2, 1) / sqrt 5;
// from p = (0, 2.5) the distance across is 1.5 / sqrt 5 (squared 0.45),
// the foot (0.6, 2.2) lies 0.6 of the way up, so the displacement is
// 0.6 of b's.
TEST(GU_CurveClayTest, VMajorSegmentsMeasureAlongV)
{
    struct Case {
        const char *name;
        float a[2], b[2], p[2];
        int type;
        bool swapped;
        float dist2, z;
    } cases[] = {
        {"inside the span", {1, 3}, {0, 1}, {0, 2.5f}, GU_ClaySegment::V_MAJOR, true, 0.45f,
         2.4f},
        {"below the lower end", {1, 3}, {0, 1}, {0, -1}, GU_ClaySegment::V_MAJOR, true, 4, 0},
        {"above the upper end", {1, 3}, {0, 1}, {1, 5}, GU_ClaySegment::V_MAJOR, true, 4, 4},
        {"equal extents are v-major", {1, 1}, {0, 0}, {0, 1}, GU_ClaySegment::V_MAJOR, true,
         0.5f, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_ClayNode na, nb;
        na.uv = UT_Vector2(c.a[0], c.a[1]);
        na.disp = UT_Vector4(0, 0, 4, 0);
        nb.uv = UT_Vector2(c.b[0], c.b[1]);
        nb.disp = UT_Vector4(0, 0, 0, 0);
        GU_ClaySegment s;
        s.set(&na, &nb);
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.a, c.swapped ? &nb : &na) << "a has the smaller v";
        UT_Vector4 d;
        float d2;
        s.evaluate(c.p, d, d2, nullptr);
        EXPECT_NEAR(d2, c.dist2, 1e-5);
        EXPECT_NEAR(d.z(), c.z, 1e-5);
    }
}

// A rest line from x 5.5 to 12.5 at y 4, two above the flat 10 x 10
// surface (x and y from 0 to 9), sampled at divs + 1 = 8 whole steps:
// the samples at x 5.5 .. 8.5 lie over the surface, those past x 9 over
// nothing. Cast along -z the rays hit below each sample; cast along +z
// they miss and are sent again reversed, with the same hits. Samples that
// miss both ways are dropped, so four (u, v) come back, and the surface
// there is the point right below the sample.
TEST(GU_CurveClayTest, ProjectionAlongADirectionTriesBothWaysAndDropsMisses)
{
    for (float dz : {-1.0f, 1.0f}) {
        SCOPED_TRACE(dz);
        ClaySurface s;
        ASSERT_NE(s.mesh, nullptr);
        GU_Detail rest;
        auto *line = GU_PrimPoly::build(&rest, 2, 1, 1);
        ASSERT_NE(line, nullptr);
        line->getVertex(0).getPt()->setPos(UT_Vector4(5.5f, 4, 2, 1));
        line->getVertex(1).getPt()->setPos(UT_Vector4(12.5f, 4, 2, 1));
        GU_Primitive *gu = GUprimitive(s.mesh);
        ASSERT_NE(gu, nullptr);
        std::vector<UT_Vector3> uv;
        EXPECT_EQ(gu->projectFaceAlong(line, 7, UT_Vector3(0, 0, dz), uv, nullptr, nullptr), 4);
        ASSERT_EQ(uv.size(), 4u);
        for (size_t i = 0; i < uv.size(); i++) {
            SCOPED_TRACE(i);
            UT_Vector4 at;
            ASSERT_GE(s.mesh->evaluateSpline(uv[i].x(), uv[i].y(), at, 0, 0), 0);
            EXPECT_NEAR(at.x(), 5.5f + float(i), 2e-3);
            EXPECT_NEAR(at.y(), 4, 2e-3);
            EXPECT_NEAR(at.z(), 0, 1e-5);
        }
    }
}

TEST(GU_CurveClayTest, WrappedChainsBreakAtTheSeamAndOutsideTheDomain)
{
    // A surface wrapped in U: a step across the seam and the nodes outside
    // the domain box become point segments; a step with an end inside that
    // does not cross becomes an ordinary segment.
    GU_Detail d;
    GU_PrimNURBMesh *mesh = GU_PrimNURBMesh::build(&d, 6, 6, 4, 4, 1, 0);
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->isWrappedU());
    float u0, v0, u1, v1;
    mesh->unitToRealDomain(0, 0, u0, v0);
    mesh->unitToRealDomain(1, 1, u1, v1);
    const float L = u1 - u0, vm = (v0 + v1) / 2, r = 0.1f;
    ASSERT_GT(L, 1.0f);
    const float domain[4] = {u0 - r, u1 + r, v0, v1};
    using T = GU_ClaySegment::Type;
    struct Seg {
        T type;
        int a, b;
    };
    struct Case {
        const char *name;
        std::vector<UT_Vector3> uv;
        std::vector<Seg> want;
    } cases[] = {
        {"a step inside", {{u0 + 0.3f * L, vm, 0}, {u0 + 0.6f * L, vm, 0}},
         {{T::U_MAJOR, 0, 1}}},
        {"a step across the seam", {{u0 + 0.9f * L, vm, 0}, {u0 + 0.1f * L, vm, 0}},
         {{T::POINT, 0, 0}, {T::POINT, 1, 1}}},
        {"from outside to inside", {{u0 + 0.5f * L, v1 + 1, 0}, {u0 + 0.5f * L, vm, 0}},
         {{T::POINT, 0, 0}, {T::V_MAJOR, 1, 0}}},
        {"both outside", {{u0 + 0.5f * L, v1 + 1, 0}, {u0 + 0.6f * L, v1 + 2, 0}},
         {{T::POINT, 0, 0}, {T::POINT, 1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UT_Vector4> disp(c.uv.size(), UT_Vector4(0, 0, 1, 1));
        std::vector<std::unique_ptr<GU_ClayNode>> nodes;
        std::vector<GU_ClaySegment> segs;
        GUclayBuildChainWrapped(c.uv, disp, nodes, segs, domain, mesh);
        ASSERT_EQ(nodes.size(), c.uv.size());
        for (const auto &n : nodes)
            EXPECT_EQ(n->disp.w(), 0.0f);
        ASSERT_EQ(segs.size(), c.want.size());
        for (size_t k = 0; k < segs.size(); k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(segs[k].type, c.want[k].type);
            EXPECT_EQ(segs[k].a, nodes[size_t(c.want[k].a)].get());
            EXPECT_EQ(segs[k].b, nodes[size_t(c.want[k].b)].get());
        }
    }
}

TEST(GU_CurveClayTest, PushedProfileMatchesTheTranscription)
{
    struct Case {
        const char *name;
        float sharp;
        std::vector<float> profile;
    } cases[] = {
        {"soft, three vertices", 0, {1, 1, 5, 4, 6.5f, 1}},
        {"sharp diagonal", 1, {0.5f, 0.5f, 6, 6.2f}},
        {"half, along v", 0.5f, {3.3f, 0.2f, 3.3f, 6.8f}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ClaySurface s;
        ASSERT_NE(s.mesh, nullptr);
        gdPoly(*s.mesh->profiles(1), k.profile, 0);
        GU_CurveClayParms p;
        p.projType = 2;
        p.deformType = 1;
        p.deformDir = UT_Vector3(0, 0, 1);
        p.deformLen = 1.5f;
        p.divs = 12;
        p.sharp = k.sharp;
        EXPECT_EQ(s.detail.curveClay(p), 0);

        std::ostringstream in;
        in << "knots";
        for (float x : s.knots)
            in << " " << x;
        in << "\norder 4\nsize 10\nprofile";
        for (float x : k.profile)
            in << " " << x;
        in << "\ndivs 12\nsharp " << k.sharp << "\npush 0 0 1 1.5\n";
        std::map<std::string, std::vector<double>> ref;
        ASSERT_TRUE(clayReference(in.str(), ref));
        int moved = 0;
        for (int r = 0; r < 10; r++) {
            for (int c = 0; c < 10; c++) {
                const auto &want = ref["cv " + std::to_string(r) + " " + std::to_string(c)];
                ASSERT_EQ(want.size(), 3u);
                const UT_Vector4 got = s.cv(r, c);
                EXPECT_NEAR(got.x(), want[0], 1e-5) << r << " " << c;
                EXPECT_NEAR(got.y(), want[1], 1e-5) << r << " " << c;
                EXPECT_NEAR(got.z(), want[2], 1e-5) << r << " " << c;
                moved += want[2] != 0;
            }
        }
        EXPECT_GT(moved, 0);
        EXPECT_LT(moved, 100);
    }
}

// A deform face of as many vertices as its rest face pairs with it span by
// span. The deform face here is an open NURB curve of order 2 whose knots
// (0, 0, 1, 3, 4, 4) are uneven: its spans are the straight pieces between
// its CVs, and their divisions lie at equal steps along each piece, where
// equal steps over its whole parameter range would not. Both forms against
// the transcription: a profile with the deform face's k = floor(samples /
// vertices - 0.5) divisions a span, and a rest face projected straight down
// with divs / vertices divisions a span on both faces.
TEST(GU_CurveClayTest, FacesOfEqualVertexCountsPairSpanBySpan)
{
    const std::vector<float> deformCVs = {1, 1.5f, 1.2f, 3, 3, 1.8f, 5, 2.5f, 0.6f, 6.5f, 1, 1.4f};
    struct Case {
        const char *name;
        int projType, divs;
        std::vector<float> rest; // profile (u, v) pairs, or 3D rest points
        float tol;
    } cases[] = {
        {"profile", 2, 6, {1, 1, 3, 2, 5, 2, 6.5f, 1}, 1e-5f},
        {"projected", 1, 12, {1.2f, 1, 2, 3, 2.5f, 2, 5, 2.4f, 2, 6.2f, 1.3f, 2}, 1e-3f},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ClaySurface s;
        ASSERT_NE(s.mesh, nullptr);
        GU_Detail rest, deform;
        GU_PrimNURBCurve *curve = GU_PrimNURBCurve::build(&deform, 4, 2, 0, 1, 1);
        ASSERT_NE(curve, nullptr);
        const float knots[] = {0, 0, 1, 3, 4, 4};
        curve->setBasis(new GB_NURBBasis(knots, 6, 2, 1));
        for (unsigned i = 0; i < 4; i++)
            curve->getVertex(i).getPt()->setPos(UT_Vector4(
                deformCVs[3 * i], deformCVs[3 * i + 1], deformCVs[3 * i + 2], 1));
        GU_CurveClayParms p;
        p.projType = k.projType;
        p.deformType = 0;
        p.deformGdp = &deform;
        p.divs = k.divs;
        std::ostringstream in;
        if (k.projType == 2) {
            gdPoly(*s.mesh->profiles(1), k.rest, 0);
            in << "profile";
        } else {
            auto *line = GU_PrimPoly::build(&rest, 4, 1, 1);
            for (unsigned i = 0; i < 4; i++)
                line->getVertex(i).getPt()->setPos(
                    UT_Vector4(k.rest[3 * i], k.rest[3 * i + 1], k.rest[3 * i + 2], 1));
            p.restGdp = &rest;
            p.projDir = UT_Vector3(0, 0, -1);
            in << "rest";
        }
        for (float x : k.rest)
            in << " " << x;
        EXPECT_EQ(s.detail.curveClay(p), 0);

        in << "\nknots";
        for (float x : s.knots)
            in << " " << x;
        in << "\norder 4\nsize 10\ndivs " << k.divs << "\nsharp 0\ndeform";
        for (float x : deformCVs)
            in << " " << x;
        in << "\n";
        std::map<std::string, std::vector<double>> ref;
        ASSERT_TRUE(clayReference(in.str(), ref));
        int moved = 0;
        for (int r = 0; r < 10; r++)
            for (int c = 0; c < 10; c++) {
                const auto &want = ref["cv " + std::to_string(r) + " " + std::to_string(c)];
                ASSERT_EQ(want.size(), 3u);
                const UT_Vector4 got = s.cv(r, c);
                EXPECT_NEAR(got.x(), want[0], k.tol) << r << " " << c;
                EXPECT_NEAR(got.y(), want[1], k.tol) << r << " " << c;
                EXPECT_NEAR(got.z(), want[2], k.tol) << r << " " << c;
                moved += want[2] != 0;
            }
        EXPECT_GT(moved, 0);
    }
}

// A deform face of another vertex count pairs by uniform parameters: the
// profile (2, 2)-(5, 2) in divs + 1 equal steps, the three-vertex deform
// face from z 0 to z 3 at the same fractions of its range, so the
// displacement's z grows as u - 2 along the profile. With sharpness 1 (r =
// 7 / 100) only the CVs on the profile move, those of row 3 (v 2) whose
// parameters are 2, 3, 4, 5: by z 0, 1, 2, 3 (worked by hand).
TEST(GU_CurveClayTest, FacesOfOtherVertexCountsPairByUniformParameters)
{
    ClaySurface s;
    ASSERT_NE(s.mesh, nullptr);
    gdPoly(*s.mesh->profiles(1), {2, 2, 5, 2}, 0);
    GU_Detail deform;
    auto *face = GU_PrimPoly::build(&deform, 3, 1, 1);
    ASSERT_NE(face, nullptr);
    face->getVertex(0).getPt()->setPos(UT_Vector4(2, 2, 0, 1));
    face->getVertex(1).getPt()->setPos(UT_Vector4(3.5f, 2, 1.5f, 1));
    face->getVertex(2).getPt()->setPos(UT_Vector4(5, 2, 3, 1));
    GU_CurveClayParms p;
    p.deformGdp = &deform;
    p.divs = 6;
    p.sharp = 1;
    EXPECT_EQ(s.detail.curveClay(p), 0);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 10; c++) {
            const bool onProfile = r == 3 && c >= 3 && c <= 6;
            EXPECT_NEAR(s.cv(r, c).z(), onProfile ? float(c - 3) : 0.0f, 1e-5)
                << r << " " << c;
        }
}

TEST(GU_CurveClayTest, WarningsLeaveTheSurfaceAlone)
{
    struct Case {
        const char *name;
        int code;
        int individual;
        float len;
        bool deformFace;
        int divs;
    } cases[] = {
        {"zero distance", 59, 1, 0.0f, false, 10},
        {"profiles that form no loop", 58, 0, 1.0f, false, 10},
        {"no uniform divisions", 61, 1, 1.0f, true, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        UTgetErrorManager()->clearErrors();
        ClaySurface s;
        gdPoly(*s.mesh->profiles(1), {1, 1, 3, 3, 5, 1}, 0);
        GU_Detail deform;
        GU_CurveClayParms p;
        p.projType = 2;
        p.deformType = 1;
        p.deformDir = UT_Vector3(0, 0, 1);
        p.deformLen = k.len;
        p.individual = k.individual;
        p.divs = k.divs;
        if (k.deformFace) {
            // A two-vertex face against the three-vertex profile.
            auto *line = GU_PrimPoly::build(&deform, 2, 1, 1);
            line->getVertex(0).getPt()->setPos(UT_Vector4(0, 0, 1, 1));
            line->getVertex(1).getPt()->setPos(UT_Vector4(5, 0, 1, 1));
            p.deformType = 0;
            p.deformGdp = &deform;
        }
        EXPECT_EQ(s.detail.curveClay(p), 2);
        EXPECT_GE(UTgetErrorManager()->findError("GU", k.code), 0);
        for (int r = 0; r < 10; r++)
            for (int c = 0; c < 10; c++)
                EXPECT_EQ(s.cv(r, c).z(), 0.0f);
    }
    UTgetErrorManager()->clearErrors();
}

// Deform inside: a closed square profile from (2, 2) to (6, 6) pushed by
// 2 with sharpness 0.5 (r = (0.25 - 0.24 sqrt(0.5)) 7, about 0.56). The
// CV parameters (Greville abscissae of the knots 0 0 0 0 1 .. 6 7 7 7 7)
// are 0, 1/3, 1, 2, 3, 4, 5, 6, 20/3, 7: rows and columns 3 and 7 lie on
// the square's sides (distance 0, weight factor 1), 4 to 6 inside it, more
// than r from every side, and the others at least 1 outside. So, worked by
// hand: with the inside pushed, every CV of rows and columns 3 to 7 moves
// by the full displacement and no other; without it, only those on the
// sides move. Alone or joined into one loop, the one profile gives the
// same; along the normal of the flat surface the displacement is 2 along
// +z or -z.
TEST(GU_CurveClayTest, DeformInsidePushesEveryControlVertexInsideTheLoop)
{
    struct Case {
        const char *name;
        int deformType, individual, inside;
    } cases[] = {
        {"inside, individual", 1, 1, 1},
        {"inside, joined loop", 1, 0, 1},
        {"inside, along the normal", 2, 1, 1},
        {"inside, joined, along the normal", 2, 0, 1},
        {"the sides only", 1, 1, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        UTgetErrorManager()->clearErrors();
        ClaySurface s;
        ASSERT_NE(s.mesh, nullptr);
        gdPoly(*s.mesh->profiles(1), {2, 2, 6, 2, 6, 6, 2, 6}, 1);
        GU_CurveClayParms p;
        p.projType = 2;
        p.deformType = k.deformType;
        p.deformDir = UT_Vector3(0, 0, 1);
        p.deformLen = 2;
        p.sharp = 0.5f;
        p.divs = 16;
        p.individual = k.individual;
        p.deformInside = k.inside;
        EXPECT_EQ(s.detail.curveClay(p), 0);
        const float sign = s.cv(5, 5).z() < 0 ? -1.0f : 1.0f;
        for (int r = 0; r < 10; r++) {
            for (int c = 0; c < 10; c++) {
                const bool onSide = (r == 3 || r == 7) && c >= 3 && c <= 7;
                const bool onSideV = (c == 3 || c == 7) && r >= 3 && r <= 7;
                const bool within = r > 3 && r < 7 && c > 3 && c < 7;
                const bool moves = onSide || onSideV || (k.inside && within);
                const UT_Vector4 cv = s.cv(r, c);
                EXPECT_NEAR(cv.z(), moves ? 2.0f * sign : 0.0f, 1e-4) << r << " " << c;
                EXPECT_EQ(cv.x(), float(c)) << r << " " << c;
                EXPECT_EQ(cv.y(), float(r)) << r << " " << c;
            }
        }
        if (k.deformType == 1) {
            EXPECT_EQ(sign, 1.0f);
        }
    }
    UTgetErrorManager()->clearErrors();
}

// The surface's profiles pushed along z by length, with sharpness 0.5
// and the given refinement.
static GU_CurveClayParms profilesAlongZ(float length, float refine)
{
    GU_CurveClayParms p;
    p.projType = 2;
    p.deformType = 1;
    p.deformDir = UT_Vector3(0, 0, 1);
    p.deformLen = length;
    p.sharp = 0.5f;
    p.refine = refine;
    return p;
}

// Pushes the surface along z by length under the profile curve from
// (2, 2) to (5, 2), with sharpness 0.5 and the given refinement.
static void pushUnderProfile(ClaySurface &s, float length, int refine)
{
    gdPoly(*s.mesh->profiles(1), {2, 2, 5, 2}, 0);
    s.detail.curveClay(profilesAlongZ(length, float(refine)));
}

TEST(GU_CurveClayTest, RefinementAddsKnotsAndNegativeRefinementRemovesThem)
{
    ClaySurface s;
    pushUnderProfile(s, 1, 1);
    EXPECT_GT(s.mesh->getNumCols(), 10u);
    EXPECT_GT(s.mesh->getNumRows(), 10u);

    // A flat surface: every interior knot in reach of the profile can go.
    ClaySurface flat;
    pushUnderProfile(flat, 1e-3f, -1);
    EXPECT_LT(flat.mesh->getNumCols(), 10u);
}

// A 3D rest curve above the flat surface, projected onto it by the closest
// point or straight down, and pulled up to a deform curve 1.5 above it:
// both projections find the same places on a flat surface, so they move
// the same control vertices, those under the curve (rows about y = 4,
// columns 2 to 7), and leave the corners where they were.
TEST(GU_CurveClayTest, RestCurvesProjectedOntoTheSurfaceMoveTheControlVerticesUnderThem)
{
    std::vector<std::vector<float>> heights;
    for (int projType : {0, 1}) {
        SCOPED_TRACE(projType ? "along a direction" : "closest point");
        ClaySurface s;
        ASSERT_NE(s.mesh, nullptr);
        GU_Detail rest, deform;
        for (auto [gdp, z] : {std::pair<GU_Detail *, float>(&rest, 2.0f), {&deform, 3.5f}}) {
            auto *line = GU_PrimPoly::build(gdp, 2, 1, 1);
            line->getVertex(0).getPt()->setPos(UT_Vector4(3, 4, z, 1));
            line->getVertex(1).getPt()->setPos(UT_Vector4(6, 4, z, 1));
        }
        GU_CurveClayParms p;
        p.projType = projType;
        p.projDir = UT_Vector3(0, 0, -1);
        p.deformType = 0;
        p.restGdp = &rest;
        p.deformGdp = &deform;
        p.divs = 12;
        EXPECT_EQ(s.detail.curveClay(p), 0);
        std::vector<float> z;
        int moved = 0;
        for (int r = 0; r < 10; r++)
            for (int c = 0; c < 10; c++) {
                z.push_back(s.cv(r, c).z());
                if (s.cv(r, c).z() > 1e-4f) {
                    moved++;
                    EXPECT_TRUE(r >= 2 && r <= 6 && c >= 1 && c <= 8) << r << " " << c;
                }
            }
        EXPECT_GT(moved, 0);
        EXPECT_EQ(s.cv(0, 0).z(), 0.0f);
        EXPECT_EQ(s.cv(9, 9).z(), 0.0f);
        heights.push_back(z);
    }
    ASSERT_EQ(heights.size(), 2u);
    for (size_t i = 0; i < heights[0].size(); i++)
        EXPECT_NEAR(heights[0][i], heights[1][i], 1e-3) << "control vertex " << i;
}

// Refinement and unrefinement carry the float point attributes with the
// control vertices: an attribute equal to the CV's U parameter (its
// Greville abscissa) is a linear function, which inserting or removing a
// knot reproduces exactly, so every CV still holds its own U parameter
// after curve clay changed the knots.
TEST(GU_CurveClayTest, RefinementCarriesPointAttributes)
{
    for (float refine : {1.0f, -1.0f}) {
        SCOPED_TRACE(refine);
        ClaySurface s;
        ASSERT_NE(s.mesh, nullptr);
        const int a = s.detail.pointAttribs().addAttribute("a", 4, GB_ATTRIB_FLOAT, nullptr);
        ASSERT_GE(a, 0);
        std::vector<float> gu;
        s.mesh->getUGrevilles(gu);
        ASSERT_EQ(gu.size(), 10u);
        for (int r = 0; r < 10; r++)
            for (int c = 0; c < 10; c++)
                *(*s.mesh)(unsigned(r), unsigned(c)).getPt()->getData().floatAt(a) =
                    gu[size_t(c)];
        pushUnderProfile(s, 1e-3f, refine);
        ASSERT_NE(s.mesh->getNumCols(), 10u);
        s.mesh->getUGrevilles(gu);
        ASSERT_EQ(gu.size(), s.mesh->getNumCols());
        for (unsigned r = 0; r < s.mesh->getNumRows(); r++)
            for (unsigned c = 0; c < s.mesh->getNumCols(); c++)
                EXPECT_NEAR(*(*s.mesh)(r, c).getPt()->getData().floatAt(a), gu[c], 1e-4)
                    << r << " " << c;
        // Removed columns leave no stray points behind.
        EXPECT_EQ(s.detail.numPoints(), s.mesh->getNumRows() * s.mesh->getNumCols());
    }
}

// Refinement spacing: on the 10 x 10 surface (knots 0 .. 7, order 4) under
// the profile (2, 2)-(5, 2) with sharpness 0.5 and refine 1, r = (0.25 -
// 0.24 sqrt(0.5)) 7 and h = r / 2.5. The region is the nodes' box widened
// by r + 4 h and clipped to the domain; its pieces between knots are cut
// into floor(L / h) + 1 parts, and its ends are kept when at least h / 2
// from the knots around them. Values worked from those rules in Python.
TEST(GU_CurveClayTest, RefinementInsertsValuesSpacedByTheRadius)
{
    ClaySurface s;
    ASSERT_NE(s.mesh, nullptr);
    pushUnderProfile(s, 1, 1);
    const std::vector<float> inU = {0.53864f, 0.69243f, 0.84621f, 1.2f, 1.4f, 1.6f, 1.8f,
                                    2.2f, 2.4f, 2.6f, 2.8f, 3.2f, 3.4f, 3.6f, 3.8f, 4.2f,
                                    4.4f, 4.6f, 4.8f, 5.2f, 5.4f, 5.6f, 5.8f, 6.15379f,
                                    6.30757f, 6.46136f};
    const std::vector<float> inV = {0.53864f, 0.69243f, 0.84621f, 1.2f, 1.4f, 1.6f, 1.8f,
                                    2.2f, 2.4f, 2.6f, 2.8f, 3.15379f, 3.30757f, 3.46136f};
    struct Axis {
        const char *name;
        const GB_Basis *basis;
        const std::vector<float> &inserted;
    } axes[] = {{"u", s.mesh->getUBasis(), inU}, {"v", s.mesh->getVBasis(), inV}};
    for (const Axis &a : axes) {
        SCOPED_TRACE(a.name);
        ASSERT_NE(a.basis, nullptr);
        std::vector<float> want = a.inserted;
        for (int k = 0; k <= 7; k++)
            want.push_back(float(k));
        std::sort(want.begin(), want.end());
        std::vector<float> got;
        for (int i = 0; i < a.basis->getLength(); i++)
            if (got.empty() || a.basis->getKnot(i) - got.back() > 1e-5f)
                got.push_back(a.basis->getKnot(i));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], want[i], 1e-4) << i;
    }
}

// A surface whose u knots lie 1e35 apart and whose v extent is a few
// thousandths: the radius follows the small extent, so the refinement's
// spacing is about 2e-4 while a knot piece in u is 1e35 long, and the
// count of values for one piece passes every integer (and float) range.
// The insertion count is bounded before it is converted: the refinement
// stays within its cap on each axis and the surface is still sculpted.
TEST(GU_CurveClayTest, RefinementOfAVastKnotPieceStaysWithinTheCap)
{
    ClaySurface s;
    ASSERT_NE(s.mesh, nullptr);
    std::vector<float> u = s.knots, v = s.knots;
    for (float &k : u)
        k *= 1e35f;
    for (float &k : v)
        k *= 1e-3f;
    s.mesh->setUBasis(new GB_NURBBasis(u.data(), int(u.size()), 4));
    s.mesh->setVBasis(new GB_NURBBasis(v.data(), int(v.size()), 4));
    const int cols = int(s.mesh->getNumCols()), rows = int(s.mesh->getNumRows());
    gdPoly(*s.mesh->profiles(1), {2e35f, 0.002f, 5e35f, 0.002f}, 0);
    s.detail.curveClay(profilesAlongZ(1, 1));
    // At most the cap's 4096 values (and the region's two ends) an axis.
    EXPECT_LE(int(s.mesh->getNumCols()), cols + 4098);
    EXPECT_LE(int(s.mesh->getNumRows()), rows + 4098);
}

// Ten profiles sampled 20,000 times each make 200,000 chain nodes and as
// many segments, megabytes a synth asks for with a few numbers: the chains
// are weighed against the memory budget as they grow. Refused, the clay
// stops with the budget's error and leaves the surface as it was; with
// room it sculpts.
TEST(GU_CurveClayTest, ChainsAreWeighedAgainstTheMemoryBudget)
{
    struct Case {
        const char *name;
        int64_t room;
        bool refused;
    } cases[] = {{"one megabyte", int64_t(1) << 20, true},
                 {"256 megabytes", int64_t(256) << 20, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClaySurface s;
        ASSERT_NE(s.mesh, nullptr);
        for (int k = 0; k < 10; k++)
            gdPoly(*s.mesh->profiles(1), {1, 1 + 0.5f * float(k), 6, 1.2f + 0.5f * float(k)}, 0);
        GU_CurveClayParms p = profilesAlongZ(1, 0);
        p.divs = 20000;
        UTgetErrorManager()->clearErrors();
        const int64_t held = UT_MemoryBudget::getHeld();
        UT_MemoryBudget::setLimit(held + c.room);
        s.detail.curveClay(p);
        UT_MemoryBudget::setLimit(0);
        int moved = 0;
        for (int r = 0; r < 10; r++)
            for (int col = 0; col < 10; col++)
                moved += s.cv(r, col).z() != 0.0f;
        EXPECT_EQ(gutest::threadErrorNames("memory budget"), c.refused);
        if (c.refused)
            EXPECT_EQ(moved, 0);
        else
            EXPECT_GT(moved, 0);
    }
    UTgetErrorManager()->clearErrors();
}
