#include "gu/GU_PrimSplineSurface.h"

#include "geo/GB_Basis.h"
#include "geo/GD_Curve.h"
#include "geo/GD_PrimPoly.h"
#include "geo/GEO_Curve.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_Profiles.h"
#include "gu/GU_Detail.h"
#include "tests/geo/GdTestDetail.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_Interrupt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A bicubic of one span over the unit square: x = u, y = v, a bump in z.
struct PeSurface {
    GU_Detail detail;
    GEO_PrimNURBMesh *mesh = nullptr;
    std::unique_ptr<GU_SplineSurface> utility;
    GEO_Profiles *profiles = nullptr;

    PeSurface()
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, 4, 4, GEO_HULL_QUAD, 0, 0, 1) < 0)
            return;
        for (unsigned r = 0; r < 4; r++)
            for (unsigned c = 0; c < 4; c++)
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(float(c) / 3, float(r) / 3,
                                                         (r == 1 || r == 2) && c == 1 ? 1.0f : 0.0f,
                                                         1));
        const float k[] = {0, 0, 0, 0, 1, 1, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(k, 8, 4));
        mesh->setVBasis(new GB_NURBBasis(k, 8, 4));
        utility.reset(new GU_SplineSurface(mesh));
        profiles = mesh->profiles(1);
    }
    UT_Vector4 at(float u, float v) const
    {
        UT_Vector4 p;
        mesh->evaluateSpline(u, v, p);
        return p;
    }
};

void peExpectAt(const UT_Vector4 &got, const UT_Vector4 &want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-5);
    EXPECT_NEAR(got.y(), want.y(), 1e-5);
    EXPECT_NEAR(got.z(), want.z(), 1e-5);
}

const UT_Vector4 &peEnd(const GEO_Primitive *p, int last)
{
    return p->getVertex(unsigned(last ? p->getVertexCount() - 1 : 0)).getPt()->getPos();
}

} // namespace

// A straight profile of constant v is the piece of the v isoparm between
// its ends, running the profile's way, and the whole isoparm when it spans
// the domain.
TEST(GU_ProfileExtractTest, StraightProfilesArePiecesOfIsoparms)
{
    struct Case {
        const char *name;
        float u0, v0, u1, v1;
        int vertices;  // 0: a piece (not the whole isoparm)
    } cases[] = {
        {"forward", 0.2f, 0.5f, 0.8f, 0.5f, 0},
        {"backward", 0.8f, 0.5f, 0.2f, 0.5f, 0},
        {"constant u", 0.3f, 0.1f, 0.3f, 0.9f, 0},
        {"spanning the domain", -0.5f, 0.5f, 1.5f, 0.5f, 4},
        {"spanning backwards", 1, 0.25f, 0, 0.25f, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeSurface s;
        ASSERT_TRUE(s.profiles);
        GD_PrimPoly *prof = gdPoly(*s.profiles, {c.u0, c.v0, c.u1, c.v1}, 0);
        unsigned before = s.detail.numPrimitives(), points = s.detail.numPoints();
        GEO_Primitive *curve = s.utility->extractProfile(prof, 0, 0, 0.01f, 0, 4, 0, UTgetInterrupt());
        ASSERT_TRUE(curve);
        // Only the result stays: the full isoparm of a piece is gone.
        EXPECT_EQ(s.detail.numPrimitives(), before + 1);
        EXPECT_EQ(s.detail.numPoints(), points + unsigned(curve->getVertexCount()));
        if (c.vertices) {
            EXPECT_EQ(curve->getVertexCount(), c.vertices);
        }
        float a0 = std::min(std::max(c.u0, 0.0f), 1.0f), b0 = std::min(std::max(c.u1, 0.0f), 1.0f);
        peExpectAt(peEnd(curve, 0), s.at(a0, std::min(std::max(c.v0, 0.0f), 1.0f)));
        peExpectAt(peEnd(curve, 1), s.at(b0, std::min(std::max(c.v1, 0.0f), 1.0f)));
        // Halfway along its knots it is the surface halfway along the line.
        auto *gc = dynamic_cast<GEO_Curve *>(curve);
        ASSERT_TRUE(gc);
        const std::vector<float> &k = gc->getBasis()->knots();
        UT_Vector4 mid;
        ASSERT_EQ(gc->evaluateAt(0.5f * (k.front() + k.back()), mid), 0);
        peExpectAt(mid, s.at(0.5f * (a0 + b0), 0.5f * (std::min(std::max(c.v0, 0.0f), 1.0f) +
                                                      std::min(std::max(c.v1, 0.0f), 1.0f))));
    }
}

// General profiles are clipped to the domain: each piece ends exactly on
// the boundary; a closed profile inside gives one closed curve; without
// fitting the pieces are order-2 Bezier curves through the surface points.
TEST(GU_ProfileExtractTest, ProfilesAreClippedToTheDomain)
{
    struct Case {
        const char *name;
        std::vector<float> uv;
        int closed, firstOnly, fit;
        int curves, closedResult;
        std::vector<std::vector<float>> ends;  // per curve: first (u, v), last (u, v)
    } cases[] = {
        {"leaves and comes back", {0.2f, 0.5f, 1.5f, 0.5f, 1.5f, 0.7f, 0.3f, 0.7f}, 0, 0, 0, 2, 0,
         {{0.2f, 0.5f, 1, 0.5f}, {1, 0.7f, 0.3f, 0.7f}}},
        {"first piece only", {0.2f, 0.5f, 1.5f, 0.5f, 1.5f, 0.7f, 0.3f, 0.7f}, 0, 1, 0, 1, 0,
         {{0.2f, 0.5f, 1, 0.5f}}},
        {"enters from below", {0.5f, -1, 0.5f, 0.5f, 0.6f, 0.6f}, 0, 0, 0, 1, 0,
         {{0.5f, 0, 0.6f, 0.6f}}},
        // The run of a closed profile that starts inside ends on its first
        // sample again: the last vertex is (0.3, 0.3), not (0.3, 0.7).
        {"closed inside", {0.3f, 0.3f, 0.7f, 0.3f, 0.7f, 0.7f, 0.3f, 0.7f}, 1, 0, 0, 1, 1,
         {{0.3f, 0.3f, 0.3f, 0.3f}}},
        // The piece after the re-entry and the piece from the start are
        // reversed and joined into one.
        {"closed across the side", {0.5f, 0.4f, 1.5f, 0.4f, 1.5f, 0.6f, 0.5f, 0.6f}, 1, 0, 0, 1,
         0, {{1, 0.4f, 1, 0.6f}}},
        {"fitted", {0.1f, 0.2f, 0.4f, 0.3f, 0.6f, 0.6f, 0.9f, 0.8f}, 0, 0, 1, 1, 0,
         {{0.1f, 0.2f, 0.9f, 0.8f}}},
        {"wholly outside", {1.5f, 0.2f, 2, 0.5f, 1.7f, 0.9f}, 0, 0, 0, 0, 0, {}},
        // Cast forward from the first sample, which lies on the near edge,
        // the ray would hit that edge at once and the piece would be lost.
        {"starts on an edge, leaves across the far one", {0, 0.5f, 1.5f, 0.5f, 1.5f, 0.7f}, 0, 0, 0,
         1, 0,
         {{0, 0.5f, 1, 0.5f}}},
        {"a sample that is not a number", {NAN, 0.5f, 0.3f, 0.5f, 0.6f, 0.6f, NAN, 0.7f}, 0, 0, 0,
         1, 0, {{0.3f, 0.5f, 0.6f, 0.6f}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeSurface s;
        ASSERT_TRUE(s.profiles);
        GD_PrimPoly *prof = gdPoly(*s.profiles, c.uv, c.closed);
        unsigned before = s.detail.numPrimitives();
        GEO_Primitive *first =
            s.utility->extractProfile(prof, c.fit, 4, 0.001f, 0, 4, c.firstOnly, UTgetInterrupt());
        ASSERT_EQ(s.detail.numPrimitives(), before + unsigned(c.curves));
        if (!c.curves) {
            EXPECT_EQ(first, nullptr);
            continue;
        }
        ASSERT_EQ(first, s.detail.primitive(before));
        for (int i = 0; i < c.curves; i++) {
            SCOPED_TRACE(i);
            auto *curve = dynamic_cast<GEO_Curve *>(s.detail.primitive(before + unsigned(i)));
            ASSERT_TRUE(curve);
            EXPECT_EQ(curve->isClosed(), c.closedResult);
            if (!c.fit) {
                EXPECT_EQ(curve->getTypeId(), unsigned(GEOPRIMBEZCURVE));
                EXPECT_EQ(curve->getBasis()->getOrder(), 2);
            } else {
                EXPECT_EQ(curve->getTypeId(), unsigned(GEOPRIMNURBCURVE));
            }
            const std::vector<float> &e = c.ends[size_t(i)];
            peExpectAt(peEnd(curve, 0), s.at(e[0], e[1]));
            peExpectAt(peEnd(curve, 1), s.at(e[2], e[3]));
        }
    }
}

// Refusals: a primitive that is not one of the surface's profiles.
TEST(GU_ProfileExtractTest, ForeignPrimitivesAreRefused)
{
    PeSurface s, other;
    ASSERT_TRUE(s.profiles && other.profiles);
    GD_PrimPoly *foreign = gdPoly(*other.profiles, {0.2f, 0.5f, 0.8f, 0.5f}, 0);
    EXPECT_EQ(s.utility->extractProfile(foreign, 0, 0, 0.01f, 0, 4, 0, UTgetInterrupt()), nullptr);
    EXPECT_EQ(s.utility->profileToFace(foreign, 0), nullptr);
    EXPECT_EQ(s.detail.numPrimitives(), 1u);
}

// A profile copied as a face: u, v become x, y at the given z; a NURB
// profile keeps its knots and weights.
TEST(GU_ProfileExtractTest, ProfileToFaceKeepsTheCurve)
{
    PeSurface s;
    ASSERT_TRUE(s.profiles);
    GD_PrimNURBCurve *nurb = GD_PrimNURBCurve::build(s.profiles, 5, 3, 0, 1, 1);
    ASSERT_TRUE(nurb);
    nurb->getBasis()->knots() = {0, 0, 0, 0.3f, 0.45f, 1, 1, 1};
    const float pts[5][3] = {{0.1f, 0.1f, 1}, {0.4f, 0.2f, 2}, {0.6f, 0.5f, 1}, {0.7f, 0.8f, 0.5f},
                             {0.9f, 0.9f, 1}};
    for (unsigned i = 0; i < 5; i++)
        nurb->getPoint(i)->setPos(UT_Vector3(pts[i][0], pts[i][1], pts[i][2]));
    nurb->setRational(1);
    GD_PrimPoly *poly = gdPoly(*s.profiles, {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f}, 1);
    for (float z : {0.0f, 2.5f}) {
        SCOPED_TRACE(z);
        auto *face = dynamic_cast<GEO_Curve *>(s.utility->profileToFace(nurb, z));
        ASSERT_TRUE(face);
        EXPECT_EQ(face->getTypeId(), unsigned(GEOPRIMNURBCURVE));
        EXPECT_EQ(face->getBasis()->knots(), nurb->getBasis()->knots());
        EXPECT_EQ(face->getBasis()->getOrder(), 3);
        EXPECT_TRUE(face->isRational());
        for (unsigned i = 0; i < 5; i++) {
            const UT_Vector4 &p = face->getVertex(i).getPt()->getPos();
            EXPECT_EQ(p.x(), pts[i][0]);
            EXPECT_EQ(p.y(), pts[i][1]);
            EXPECT_EQ(p.z(), z);
            EXPECT_EQ(p.w(), pts[i][2]);
        }
        GEO_Primitive *tri = s.utility->profileToFace(poly, z);
        ASSERT_TRUE(tri);
        EXPECT_EQ(tri->getTypeId(), unsigned(GEOPRIMPOLY));
        EXPECT_EQ(tri->getVertexCount(), 3);
        EXPECT_EQ(tri->getVertex(2).getPt()->getPos().y(), 0.9f);
    }
}

// A straight profile whose piece cannot be cut (it lies beyond the domain,
// so its clamped ends meet) gives nothing and leaves the full isoparm of
// constant v = 0.5 in the detail: x = u, y = 0.5 across the surface.
TEST(GU_ProfileExtractTest, FailedPieceKeepsTheFullIsoparm)
{
    PeSurface s;
    ASSERT_TRUE(s.profiles);
    GD_PrimPoly *prof = gdPoly(*s.profiles, {1.5f, 0.5f, 2, 0.5f}, 0);
    unsigned prims = s.detail.numPrimitives();
    GEO_Primitive *made = s.utility->extractProfile(prof, 0, 0, 0.01f, 0, 4, 0, UTgetInterrupt());
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(s.detail.numPrimitives(), prims + 1);
    const GEO_Primitive *iso = s.detail.primitive(prims);
    peExpectAt(peEnd(iso, 0), s.at(0, 0.5f));
    peExpectAt(peEnd(iso, 1), s.at(1, 0.5f));
    EXPECT_NEAR(peEnd(iso, 0).x(), 0, 1e-5);
    EXPECT_NEAR(peEnd(iso, 1).x(), 1, 1e-5);
    EXPECT_NEAR(peEnd(iso, 1).y(), 0.5, 1e-5);
}

// The walk polls the interrupt once after sampling, once for each piece it
// opens, once before making a piece that leaves the domain, and once at its
// end (also when only the first piece was asked for). Starting its
// operation inside the caller's polls once more.
TEST(GU_ProfileExtractTest, PollsOfTheWalk)
{
    struct Case {
        const char *name;
        std::vector<float> uv;
        int closed, firstOnly, polls;
    } cases[] = {
        {"open, wholly inside", {0.2f, 0.2f, 0.5f, 0.6f, 0.8f, 0.3f}, 0, 0, 4},
        {"closed, wholly inside", {0.3f, 0.3f, 0.7f, 0.3f, 0.7f, 0.7f}, 1, 0, 4},
        {"leaves and comes back", {0.2f, 0.5f, 1.5f, 0.5f, 1.5f, 0.7f, 0.3f, 0.7f}, 0, 0, 6},
        {"first piece only", {0.2f, 0.5f, 1.5f, 0.5f, 1.5f, 0.7f, 0.3f, 0.7f}, 0, 1, 5},
        {"wholly outside", {1.5f, 0.2f, 2, 0.5f, 1.7f, 0.9f}, 0, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PeSurface s;
        ASSERT_TRUE(s.profiles);
        GD_PrimPoly *prof = gdPoly(*s.profiles, c.uv, c.closed);
        GEO_Primitive *made = nullptr;
        const int polls = gutest::pollsOf(0, [&](UT_Interrupt *intr) {
            made = s.utility->extractProfile(prof, 0, 0, 0.01f, 0, 4, c.firstOnly, intr);
        });
        EXPECT_EQ(polls, c.polls);
        EXPECT_EQ(made != nullptr, std::string(c.name) != "wholly outside");
    }
}
