#include "gu/spline/GU_ProjectTrack.h"

#include "geo/GB_Basis.h"
#include "geo/GD_Curve.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "geo/GEO_PrimPoly.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSplineSurface.h"
#include "gu/spline/GU_ProjectParms.h"
#include "tests/support/KvTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The plane patch z = 0 over [0, 1]², u = x and v = y; nothing is hit
// outside the patch. Su × Sv = (0, 0, 1), so the orientation is dir.z.
class PtPlanePatch : public GU_ProjectIntersector {
public:
    int sendRay(const UT_Vector3 &from, const UT_Vector3 &dir, const GU_ProjectRay &ray, float &u,
                float &v, float &orientation) override
    {
        rays++;
        if (rays == 1) {
            firstDir = dir;
            firstRay = ray;
        }
        float nearLimit = ray.nearLimit;
        if (dir.z() == 0)
            return 0;
        float t = -from.z() / dir.z();
        if (!(t >= (bothSides ? 0 : nearLimit)) || t > 1e17f)
            return 0;
        float x = from.x() + t * dir.x(), y = from.y() + t * dir.y();
        if (x < 0 || x > 1 || y < 0 || y > 1)
            return 0;
        u = x;
        v = y;
        orientation = x > flipAt ? -dir.z() : dir.z();
        return 1;
    }
    int rays = 0;
    UT_Vector3 firstDir;
    GU_ProjectRay firstRay;
    // A face lying in the plane is hit at distance 0 both ways.
    int bothSides = 0;
    // Beyond u = flipAt the surface faces the other way.
    float flipAt = 2;
};

struct PtPoint {
    float x, y;
};

struct PtCase {
    const char *name;
    std::vector<UT_Vector3> face;  // vertices of the polygon face
    int closed;
    int divisions;
    float gap;
    // The polygons expected, in the order of the detail: first and last
    // point, whether closed.
    struct Piece {
        PtPoint first, last;
        int closed;
    };
    std::vector<Piece> pieces;
};

// n + 1 points from a to b.
std::vector<UT_Vector3> ptLine(UT_Vector3 a, UT_Vector3 b, int n)
{
    std::vector<UT_Vector3> out;
    for (int k = 0; k <= n; k++) {
        float t = float(k) / float(n);
        out.push_back(a + (b - a) * t);
    }
    return out;
}

// a then b; b's first point is dropped when it repeats a's last.
std::vector<UT_Vector3> ptJoin(std::vector<UT_Vector3> a, const std::vector<UT_Vector3> &b)
{
    size_t skip = (a.back() - b.front()).length() < 1e-6f ? 1 : 0;
    a.insert(a.end(), b.begin() + long(skip), b.end());
    return a;
}

// n points of the circle of centre c and radius r at height z, from angle 0
// counter-clockwise.
std::vector<UT_Vector3> ptCircle(float cx, float cy, float r, float z, int n)
{
    std::vector<UT_Vector3> out;
    for (int k = 0; k < n; k++) {
        double a = 2 * M_PI * k / n;
        out.emplace_back(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), z);
    }
    return out;
}

struct PtRun {
    GU_Detail faceDetail, dest;
    PtPlanePatch patch;
    int completed = -1;

    void run(const PtCase &c, const UT_Vector3 &dir = UT_Vector3(0, 0, -1))
    {
        GEO_PrimPoly *face =
            GU_PrimPoly::build(&faceDetail, int(c.face.size()), c.closed ? 0 : 1, 1);
        ASSERT_NE(face, nullptr);
        for (size_t k = 0; k < c.face.size(); k++)
            face->getVertex(unsigned(k)).getPt()->setPos(
                UT_Vector4(c.face[k].x(), c.face[k].y(), c.face[k].z(), 1));
        std::vector<UT_Vector4> samples;
        ASSERT_GT(GU_ProjectTracker::sampleFace(*face, c.divisions, samples), 0);
        UT_BoundingRect domain(UT_Vector2(0, 0), UT_Vector2(1, 1));
        GU_ProjectTracker tracker(patch, *face, c.divisions, c.gap, domain, dest);
        completed = tracker.projectSamples(samples.data(), int(samples.size()), dir, c.closed);
    }
    const GEO_PrimPoly &poly(unsigned i) const
    {
        return *static_cast<const GEO_PrimPoly *>(dest.primitive(i));
    }
};

UT_Vector4 ptAt(const GEO_PrimPoly &p, unsigned i) { return p.getVertex(i).getPt()->getPos(); }

// The u at which the closed polygon's edges cross v = 1 (the edge's
// straight line, not the circle the polygon stands for): the first crossing
// going down (entering the patch) or going up (leaving it).
float ptCrossV1(const std::vector<UT_Vector3> &f, int entering)
{
    for (size_t k = 0; k < f.size(); k++) {
        const UT_Vector3 &a = f[k], &b = f[(k + 1) % f.size()];
        if (entering ? (a.y() > 1 && b.y() <= 1) : (a.y() <= 1 && b.y() > 1))
            return a.x() + (b.x() - a.x()) * (1 - a.y()) / (b.y() - a.y());
    }
    return -1;
}

// The crossing of the V shape below with v = 1, worked out by hand.
const float ptV1 = 0.2f + 0.3f * (0.5f / 0.8f);
const std::vector<UT_Vector3> ptRing = ptCircle(0.5f, 0.5f, 0.3f, 1, 64);
const std::vector<UT_Vector3> ptTopRing = ptCircle(0.5f, 0.9f, 0.3f, 1, 96);

const std::vector<PtCase> &ptCases()
{
    static const std::vector<PtCase> cases = {
        {"straight across the patch, both ends on its edges",
         ptLine({-0.5f, 0.3f, 1}, {1.5f, 0.7f, 1}, 1), 0, 40, 0.1f,
         {{{0, 0.4f}, {1, 0.6f}, 0}}},
        {"straight inside: the face's own ends",
         ptLine({0.2f, 0.3f, 1}, {0.8f, 0.3f, 1}, 1), 0, 15, 0.1f,
         {{{0.2f, 0.3f}, {0.8f, 0.3f}, 0}}},
        // One division: the last sample is the middle of the closing edge.
        {"closed circle inside", ptRing, 1, 1, 0.1f,
         {{{0.8f, 0.5f},
           {(ptRing.back().x() + 0.8f) / 2, (ptRing.back().y() + 0.5f) / 2},
           1}}},
        {"leaves through v = 1 and comes back: two pieces ending on the edge",
         ptJoin(ptLine({0.2f, 0.5f, 1}, {0.5f, 1.3f, 1}, 40),
                ptLine({0.5f, 1.3f, 1}, {0.8f, 0.5f, 1}, 40)),
         0, 0, 0.1f,
         {{{0.2f, 0.5f}, {ptV1, 1}, 0}, {{1 - ptV1, 1}, {0.8f, 0.5f}, 0}}},
        {"closed circle leaving through v = 1: the first piece joins the last", ptTopRing, 1, 1,
         0.1f, {{{ptCrossV1(ptTopRing, 1), 1}, {ptCrossV1(ptTopRing, 0), 1}, 0}}},
        {"a step wider than the gap breaks the polygon",
         ptJoin(ptLine({0.2f, 0.5f, 1}, {0.4f, 0.5f, 1}, 10),
                ptLine({0.5f, 0.5f, 1}, {0.7f, 0.5f, 1}, 10)),
         0, 0, 0.04f,
         {{{0.2f, 0.5f}, {0.4f, 0.5f}, 0}, {{0.5f, 0.5f}, {0.7f, 0.5f}, 0}}},
        {"the same step within the gap keeps one polygon",
         ptJoin(ptLine({0.2f, 0.5f, 1}, {0.4f, 0.5f, 1}, 10),
                ptLine({0.5f, 0.5f, 1}, {0.7f, 0.5f, 1}, 10)),
         0, 0, 0.15f, {{{0.2f, 0.5f}, {0.7f, 0.5f}, 0}}},
        {"crossing the surface: the forward piece continues on the backward track",
         ptLine({0.2f, 0.5f, 1}, {0.8f, 0.5f, -1}, 39), 0, 0, 0.1f,
         {{{0.2f, 0.5f}, {0.8f, 0.5f}, 0}}},
        {"crossing back and forth keeps one polygon",
         ptJoin(ptLine({0.1f, 0.5f, 1}, {0.5f, 0.5f, -1}, 40),
                ptLine({0.5f, 0.5f, -1}, {0.9f, 0.5f, 1}, 40)),
         0, 0, 0.1f, {{{0.1f, 0.5f}, {0.9f, 0.5f}, 0}}},
        {"entirely outside the patch", ptLine({1.5f, 0.3f, 1}, {2.5f, 0.3f, 1}, 1), 0, 15, 0.1f,
         {}},
        // Every sample starts a polygon of one point, dropped with its point.
        {"every step beyond the gap", ptLine({0.2f, 0.3f, 1}, {0.8f, 0.3f, 1}, 1), 0, 63,
         0.001f, {}},
        // Only the corner sample hits: its one-point polygon goes, points and all.
        {"touching the patch at one sample",
         {{1.5f, 0.2f, 1}, {1.0f, 0.5f, 1}, {1.5f, 0.8f, 1}}, 0, 0, 0.1f, {}},
    };
    return cases;
}

} // namespace

TEST(GU_ProjectTracker, TracesFacesOntoThePatch)
{
    for (const PtCase &c : ptCases()) {
        SCOPED_TRACE(c.name);
        PtRun r;
        r.run(c);
        ASSERT_EQ(r.dest.numPrimitives(), c.pieces.size());
        // Dropped and merged polygons leave no points behind.
        unsigned used = 0;
        for (unsigned i = 0; i < c.pieces.size(); i++)
            used += r.poly(i).getFastVertexCount();
        EXPECT_EQ(r.dest.numPoints(), used);
        for (unsigned i = 0; i < c.pieces.size(); i++) {
            SCOPED_TRACE("piece " + std::to_string(i));
            const GEO_PrimPoly &p = r.poly(i);
            const auto &want = c.pieces[i];
            ASSERT_GE(p.getFastVertexCount(), 2u);
            EXPECT_EQ(p.isClosed(), want.closed);
            UT_Vector4 f = ptAt(p, 0), l = ptAt(p, p.getFastVertexCount() - 1);
            EXPECT_NEAR(f.x(), want.first.x, 1e-4);
            EXPECT_NEAR(f.y(), want.first.y, 1e-4);
            EXPECT_NEAR(l.x(), want.last.x, 1e-4);
            EXPECT_NEAR(l.y(), want.last.y, 1e-4);
            // Every point is a (u, v) point of the patch, and no step
            // between neighbours is as wide as the gap.
            for (unsigned k = 0; k < p.getFastVertexCount(); k++) {
                UT_Vector4 q = ptAt(p, k);
                EXPECT_EQ(q.z(), 0);
                EXPECT_EQ(q.w(), 1);
                EXPECT_TRUE(q.x() >= 0 && q.x() <= 1 && q.y() >= 0 && q.y() <= 1)
                    << q.x() << ", " << q.y();
                if (k) {
                    UT_Vector4 o = ptAt(p, k - 1);
                    EXPECT_LT(std::hypot(q.x() - o.x(), q.y() - o.y()), c.gap) << k;
                }
            }
        }
    }
}

// Every vertex of every traced polygon, and the count of completed ones,
// against tests/gu/project_track_ref.py, a transcription of the tracking
// rules (two tracks, refinement by halving, joins across the tracks,
// carrying ends onto the domain's edge) run on the same patch.
TEST(GU_ProjectTracker, TracingMatchesTheTranscription)
{
    struct Extra {
        PtCase c;
        UT_Vector3 dir;
        float flipAt;
        int bothSides;
    };
    std::vector<Extra> all;
    for (const PtCase &c : ptCases())
        all.push_back({c, UT_Vector3(0, 0, -1), 2, 0});
    // The turn lies off every sample and halving point, where float and
    // double could fall on different sides of it.
    all.push_back({{"turn at u = 0.503", ptLine({0.2f, 0.3f, 1}, {0.8f, 0.3f, 1}, 1), 0, 14, 0.1f,
                    {}},
                   UT_Vector3(0, 0, -1), 0.503f, 0});
    all.push_back({{"lying in the plane", ptLine({-0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, 1), 0, 40,
                    0.1f, {}},
                   UT_Vector3(0, 0, -1), 2, 1});
    all.push_back({{"slanted rays across a turn, closed", ptCircle(0.5f, 0.5f, 0.35f, 0.5f, 48), 1,
                    2, 0.08f, {}},
                   UT_Vector3(0.3f, 0.2f, -0.9327379f), 0.6f, 0});
    all.push_back({{"crossing twice below the patch edge",
                    ptJoin(ptLine({-0.2f, 0.4f, 1}, {0.6f, 0.4f, -1}, 30),
                           ptLine({0.6f, 0.4f, -1}, {1.3f, 0.6f, 1}, 30)),
                    0, 1, 0.1f, {}},
                   UT_Vector3(0, 0, -1), 2, 0});
    // Faces lying in the plane part of the way, hit both ways there: the
    // tracks start together and one of them runs on, or they start apart
    // and end together.
    all.push_back({{"in the plane, then above: the backward piece ends",
                    ptJoin(ptLine({-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, 20),
                           ptLine({0.5f, 0.5f, 0}, {1.5f, 0.6f, 0.5f}, 20)),
                    0, 0, 0.1f, {}},
                   UT_Vector3(0, 0, -1), 2, 1});
    all.push_back({{"in the plane, then below: the forward piece ends",
                    ptJoin(ptLine({-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, 20),
                           ptLine({0.5f, 0.5f, 0}, {1.5f, 0.6f, -0.5f}, 20)),
                    0, 0, 0.1f, {}},
                   UT_Vector3(0, 0, -1), 2, 1});
    all.push_back({{"above, then into the plane: both end together apart from the start",
                    ptJoin(ptLine({-0.5f, 0.5f, 0.5f}, {0.4f, 0.5f, 0}, 18),
                           ptLine({0.4f, 0.5f, 0}, {1.5f, 0.5f, 0}, 22)),
                    0, 0, 0.1f, {}},
                   UT_Vector3(0, 0, -1), 2, 1});
    all.push_back({{"below the patch, edge to edge",
                    ptLine({-0.5f, 0.3f, -1}, {1.5f, 0.7f, -1}, 1), 0, 40, 0.1f, {}},
                   UT_Vector3(0, 0, -1), 2, 0});
    // A piece that begins at the face's first sample keeps that start,
    // however near the edge it lies; only its far end reaches the edge.
    for (float z : {1.0f, -1.0f})
        all.push_back({{z > 0 ? "above, starting near the edge" : "below, starting near the edge",
                        ptLine({0.03f, 0.3f, z}, {1.5f, 0.5f, z}, 1), 0, 40, 0.1f, {}},
                       UT_Vector3(0, 0, -1), 2, 0});
    for (float sign : {1.0f, -1.0f}) {
        // A closed face that starts on one side, crosses once and ends on
        // the other: its first piece goes on along the other track.
        std::vector<UT_Vector3> tilted = ptCircle(0.5f, 0.5f, 0.3f, 0, 48);
        for (size_t k = 0; k < tilted.size(); k++)
            tilted[k].z() = sign * 0.3f * std::sin(float(2 * M_PI * double(k) / 48) + 0.05f);
        all.push_back({{sign > 0 ? "closed, tilted, starting above" : "closed, tilted, starting below",
                        tilted, 1, 0, 0.1f, {}},
                       UT_Vector3(0, 0, -1), 2, 0});
    }
    std::ostringstream in;
    in.precision(9);
    std::vector<std::unique_ptr<PtRun>> runs;
    for (const Extra &e : all) {
        runs.push_back(std::make_unique<PtRun>());
        PtRun &r = *runs.back();
        r.patch.flipAt = e.flipAt;
        r.patch.bothSides = e.bothSides;
        r.run(e.c, e.dir);
        in << "case " << e.c.closed << " " << e.c.divisions << " " << e.c.gap << " "
           << e.dir.x() << " " << e.dir.y() << " " << e.dir.z() << " " << e.flipAt << " "
           << e.bothSides << " " << e.c.face.size();
        for (const UT_Vector3 &q : e.c.face)
            in << " " << q.x() << " " << q.y() << " " << q.z();
        in << "\n";
    }
    const auto ref = kvtest::runReference("tests/gu/project_track_ref.py", in.str());
    ASSERT_FALSE(ref.empty());
    for (size_t i = 0; i < all.size(); i++) {
        SCOPED_TRACE(all[i].c.name);
        const PtRun &r = *runs[i];
        const auto found = ref.find("case " + std::to_string(i));
        ASSERT_NE(found, ref.end());
        ASSERT_EQ(found->second.size(), 2u);
        ASSERT_EQ(r.dest.numPrimitives(), unsigned(found->second[0]));
        EXPECT_EQ(r.completed, int(found->second[1]));
        for (unsigned k = 0; k < r.dest.numPrimitives(); k++) {
            SCOPED_TRACE("piece " + std::to_string(k));
            const auto piece = ref.find("poly " + std::to_string(i) + "." + std::to_string(k));
            ASSERT_NE(piece, ref.end());
            const std::vector<double> &want = piece->second;
            ASSERT_GE(want.size(), 2u);
            const GEO_PrimPoly &p = r.poly(k);
            EXPECT_EQ(p.isClosed(), int(want[0]));
            const unsigned n = unsigned(want[1]);
            ASSERT_EQ(want.size(), 2 + 2 * size_t(n));
            ASSERT_EQ(p.getFastVertexCount(), n);
            for (unsigned j = 0; j < n; j++) {
                UT_Vector4 q = ptAt(p, j);
                EXPECT_NEAR(q.x(), want[2 + 2 * j], 1e-5) << j;
                EXPECT_NEAR(q.y(), want[3 + 2 * j], 1e-5) << j;
            }
        }
    }
}

// A face lying in the surface is hit both ways from one sample on: the two
// tracks start together and end together, so the forward piece is run
// backwards into the backward one, and the piece closes on itself.
TEST(GU_ProjectTracker, TracksStartingTogetherFoldIntoOnePolygon)
{
    PtCase c{"lying in the plane", ptLine({-0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, 1), 0, 40, 0.1f, {}};
    PtRun r;
    r.patch.bothSides = 1;
    r.run(c);
    ASSERT_EQ(r.dest.numPrimitives(), 1u);
    const GEO_PrimPoly &p = r.poly(0);
    EXPECT_TRUE(p.isClosed());
    unsigned n = p.getFastVertexCount();
    ASSERT_EQ(n % 2, 1u);
    // Out along v = 0.5 from near u = 1 to near u = 0 and back.
    EXPECT_GT(ptAt(p, 0).x(), 0.99f);
    EXPECT_LT(ptAt(p, n / 2).x(), 0.01f);
    for (unsigned k = 0; k < n; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ptAt(p, k).x(), ptAt(p, n - 1 - k).x());
        EXPECT_NEAR(ptAt(p, k).y(), 0.5f, 1e-6);
    }
}

// Where the surface turns to face the other way the track breaks, though
// the hits stay close; each piece is refined up to the turn.
TEST(GU_ProjectTracker, OrientationChangeBreaksThePolygon)
{
    PtCase c{"turn at u = 0.5", ptLine({0.2f, 0.3f, 1}, {0.8f, 0.3f, 1}, 1), 0, 14, 0.1f, {}};
    PtRun r;
    r.patch.flipAt = 0.5f;
    r.run(c);
    ASSERT_EQ(r.dest.numPrimitives(), 2u);
    const GEO_PrimPoly &a = r.poly(0), &b = r.poly(1);
    EXPECT_EQ(r.completed, 1);
    EXPECT_NEAR(ptAt(a, 0).x(), 0.2f, 1e-6);
    // Samples are 0.04 apart; four halvings bring the ends within 0.0025.
    EXPECT_NEAR(ptAt(a, a.getFastVertexCount() - 1).x(), 0.5f, 0.0025f);
    EXPECT_LE(ptAt(a, a.getFastVertexCount() - 1).x(), 0.5f);
    EXPECT_NEAR(ptAt(b, 0).x(), 0.5f, 0.0025f);
    EXPECT_GT(ptAt(b, 0).x(), 0.5f);
    EXPECT_NEAR(ptAt(b, b.getFastVertexCount() - 1).x(), 0.8f, 1e-6);
}

// Consecutive equal samples are traced once: one ray each way per distinct
// sample along an unbroken piece (nothing to refine).
TEST(GU_ProjectTracker, RepeatedSampleSendsOneRayPair)
{
    PtCase c{"repeat", {{0.2f, 0.5f, 1}, {0.3f, 0.5f, 1}, {0.3f, 0.5f, 1}, {0.4f, 0.5f, 1}}, 0, 0,
             0.2f, {}};
    PtRun r;
    r.run(c);
    EXPECT_EQ(r.patch.rays, 6);
    ASSERT_EQ(r.dest.numPrimitives(), 1u);
    EXPECT_EQ(r.poly(0).getFastVertexCount(), 3u);
}

// An end is carried along its last segment onto the domain's edge only when
// the edge is closer than the tolerance, and never further than 0.05.
TEST(GU_ProjectTracker, ExtendsEndsToTheDomainEdge)
{
    struct Row {
        const char *name;
        PtPoint a, b;  // the polygon a -> b
        float tol;
        int atStart;
        int added;
        PtPoint end;  // the end point afterwards
    };
    const Row rows[] = {
        {"end within tol of u = 1", {0.5f, 0.5f}, {0.97f, 0.5f}, 0.04f, 0, 1, {1, 0.5f}},
        {"end beyond tol", {0.5f, 0.5f}, {0.95f, 0.5f}, 0.04f, 0, 0, {0.95f, 0.5f}},
        {"tol above 0.05 acts as 0.05", {0.5f, 0.5f}, {0.9f, 0.5f}, 0.2f, 0, 0, {0.9f, 0.5f}},
        {"start along a slanted segment onto v = 0", {0.6f, 0.2f}, {0.59f, 0.02f}, 0.1f, 1, 0,
         {0.6f, 0.2f}},
        {"start run backwards onto v = 0", {0.59f, 0.02f}, {0.6f, 0.2f}, 0.1f, 1, 1,
         {0.59f - 0.01f * (0.02f / 0.18f), 0}},
        {"end already on the edge", {0.5f, 0.5f}, {1, 0.5f}, 0.04f, 0, 0, {1, 0.5f}},
    };
    UT_BoundingRect domain(UT_Vector2(0, 0), UT_Vector2(1, 1));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GU_Detail d;
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 2, 1, 1);
        p->getVertex(0).getPt()->setPos(UT_Vector4(row.a.x, row.a.y, 0, 1));
        p->getVertex(1).getPt()->setPos(UT_Vector4(row.b.x, row.b.y, 0, 1));
        EXPECT_EQ(GU_ProjectTracker::extendToDomainBoundary(*p, row.tol, row.atStart, domain),
                  row.added);
        ASSERT_EQ(p->getFastVertexCount(), 2u + unsigned(row.added));
        UT_Vector4 e = ptAt(*p, row.atStart ? 0 : p->getFastVertexCount() - 1);
        EXPECT_NEAR(e.x(), row.end.x, 1e-5);
        EXPECT_NEAR(e.y(), row.end.y, 1e-5);
        EXPECT_EQ(e.z(), 0);
        EXPECT_EQ(e.w(), 1);
    }
}

// The ends between two samples are refined at the face's own parameters: a
// NURB curve's valid interval begins at knot order - 1, not at 0, and its
// parameters are its knot values. A straight line from x = -0.5 to 1.5 at
// y = 0.5 crosses the patch's edges between samples; halving toward each
// crossing brings the ends within 0.05 of u = 0 and u = 1, where they are
// carried onto the edge. The same line as a polygon and as NURB curves of
// orders 2 and 4 (control points spaced so that the parameter runs evenly
// along x) must trace alike.
TEST(GU_ProjectTracker, RefinesEndsAtTheFacesOwnParameters)
{
    struct Row {
        const char *name;
        int order;  // 0: a polygon face
    };
    const Row rows[] = {{"polygon", 0}, {"linear NURB curve", 2}, {"cubic NURB curve", 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        GU_Detail faceDetail, dest;
        GEO_Face *face = nullptr;
        std::vector<float> xs;
        if (!row.order) {
            face = GU_PrimPoly::build(&faceDetail, 2, 1, 1);
            xs = {-0.5f, 1.5f};
        } else {
            // Cubic: four control points at thirds give x linear in the
            // single span's parameter.
            int n = row.order == 2 ? 2 : 4;
            face = GU_PrimNURBCurve::build(&faceDetail, n, row.order, 0, 1, 1);
            for (int k = 0; k < n; k++)
                xs.push_back(-0.5f + 2.0f * float(k) / float(n - 1));
        }
        ASSERT_NE(face, nullptr);
        for (unsigned k = 0; k < xs.size(); k++)
            face->getVertex(k).getPt()->setPos(UT_Vector4(xs[k], 0.5f, 1, 1));
        const int divisions = 6;
        std::vector<UT_Vector4> samples;
        ASSERT_EQ(GU_ProjectTracker::sampleFace(*face, divisions, samples), divisions + 2);
        PtPlanePatch patch;
        UT_BoundingRect domain(UT_Vector2(0, 0), UT_Vector2(1, 1));
        GU_ProjectTracker tracker(patch, *face, divisions, 0.5f, domain, dest);
        tracker.projectSamples(samples.data(), int(samples.size()), UT_Vector3(0, 0, -1), 0);
        ASSERT_EQ(dest.numPrimitives(), 1u);
        const auto &p = *static_cast<const GEO_PrimPoly *>(dest.primitive(0));
        ASSERT_GE(p.getFastVertexCount(), 2u);
        UT_Vector4 f = ptAt(p, 0), l = ptAt(p, p.getFastVertexCount() - 1);
        EXPECT_NEAR(std::min(f.x(), l.x()), 0, 1e-5);
        EXPECT_NEAR(std::max(f.x(), l.x()), 1, 1e-5);
        EXPECT_NEAR(f.y(), 0.5f, 1e-5);
        EXPECT_NEAR(l.y(), 0.5f, 1e-5);
    }
}

// Sampling bounds the work before reserving: a division count from a synth
// that would need more samples than a conversion may make is refused.
TEST(GU_ProjectTracker, SamplingRefusesHugeDivisions)
{
    GU_Detail d;
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, 3, 1, 1);
    std::vector<UT_Vector4> samples;
    EXPECT_EQ(GU_ProjectTracker::sampleFace(*p, 2000000000, samples), -1);
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(GU_ProjectTracker::sampleFace(*p, -1, samples), -1);
    EXPECT_EQ(GU_ProjectTracker::sampleFace(*p, 3, samples), 9);
}

namespace {

// A flat bilinear NURB surface over [0, 1]² in z = 0, the surface the
// plane patch stands for, and a polygon face to trace onto it.
struct PtSurface {
    GU_Detail detail, polygons;
    GEO_PrimNURBMesh *mesh = nullptr;
    std::unique_ptr<GU_SplineSurface> utility;
    PtPlanePatch patch;

    PtSurface()
    {
        mesh = dynamic_cast<GEO_PrimNURBMesh *>(detail.appendPrimitive(GEOPRIMNURBSURF));
        if (!mesh || GU_SplineSurface::buildGrid(mesh, 2, 2, GEO_HULL_QUAD, 0, 0, 1) < 0)
            return;
        for (unsigned r = 0; r < 2; r++)
            for (unsigned c = 0; c < 2; c++)
                (*mesh)(r, c).getPt()->setPos(UT_Vector4(float(c), float(r), 0, 1));
        const float k[] = {0, 0, 1, 1};
        mesh->setUBasis(new GB_NURBBasis(k, 4, 2));
        mesh->setVBasis(new GB_NURBBasis(k, 4, 2));
        utility.reset(new GU_SplineSurface(mesh));
    }
    GEO_PrimPoly *face(const std::vector<UT_Vector3> &pts, int closed)
    {
        GEO_PrimPoly *p = GU_PrimPoly::build(&detail, int(pts.size()), closed ? 0 : 1, 1);
        for (size_t i = 0; i < pts.size(); i++)
            p->getVertex(unsigned(i)).getPt()->setPos(
                UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
        return p;
    }
};

} // namespace

// The surface side: the gap is the tolerance times the domain's diagonal,
// the direction is made unit length (or is the face's normal), and minimum
// distance is not a tracing.
TEST(GU_ProjectTracker, SurfaceTracesAFaceWithAGivenIntersector)
{
    // A 0.06 step among 0.02 steps: within 0.05 × √2 = 0.071, beyond
    // 0.04 × √2 = 0.057 (an unscaled gap would break at 0.05).
    const std::vector<UT_Vector3> stepped =
        ptJoin(ptLine({0.2f, 0.5f, 1}, {0.4f, 0.5f, 1}, 10),
               ptLine({0.46f, 0.5f, 1}, {0.66f, 0.5f, 1}, 10));
    struct Row {
        const char *name;
        std::vector<UT_Vector3> face;
        int closed;
        UT_Vector3 direction;
        int useFaceNormal;
        float gapTolerance;
        int side;
        int result;
        UT_Vector3 firstDir;
    };
    const std::vector<Row> rows = {
        {"step within the scaled gap", stepped, 0, {0, 0, -5}, 0, 0.05f, 0, 1, {0, 0, -1}},
        {"step beyond the scaled gap", stepped, 0, {0, 0, -1}, 0, 0.04f, 1, 2, {0, 0, -1}},
        {"counter-clockwise square: its normal points down",
         {{0.2f, 0.2f, 1}, {0.8f, 0.2f, 1}, {0.8f, 0.8f, 1}, {0.2f, 0.8f, 1}}, 1, {0, 0, 1}, 1,
         0.2f, 0, 1, {0, 0, -1}},
        {"minimum distance", stepped, 0, {0, 0, -1}, 0, 0.05f, 2, -1, {0, 0, 0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PtSurface s;
        ASSERT_TRUE(s.utility);
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.direction = row.direction;
        p.useFaceNormal = row.useFaceNormal;
        p.gapTolerance = row.gapTolerance;
        p.side = row.side;
        p.divisions = row.closed ? 7 : 0;
        GEO_PrimPoly *f = s.face(row.face, row.closed);
        EXPECT_EQ(s.utility->traceFace(*f, p, &s.patch, nullptr, s.polygons), row.result);
        if (row.result < 0)
            continue;
        EXPECT_EQ(s.polygons.numPrimitives(), unsigned(row.result));
        EXPECT_NEAR(s.patch.firstDir.x(), row.firstDir.x(), 1e-6);
        EXPECT_NEAR(s.patch.firstDir.y(), row.firstDir.y(), 1e-6);
        EXPECT_NEAR(s.patch.firstDir.z(), row.firstDir.z(), 1e-6);
    }
}

// Every ray of a tracing carries the side (farthest only for side 1; other
// values act as nearest), the tolerance (at least 0.003 unless accurate)
// and the option words.
TEST(GU_ProjectTracker, RaysCarryTheSideToleranceAndOptions)
{
    struct Row {
        int side, accurate;
        float tolerance;
        int farthest;
        float used;
    };
    const Row rows[] = {
        {GU_PROJECT_NEAREST, 0, 0.001f, 0, 0.003f}, {GU_PROJECT_FARTHEST, 0, 0.01f, 1, 0.01f},
        {GU_PROJECT_FARTHEST, 1, 0.001f, 1, 0.001f}, {5, 0, 0.002f, 0, 0.003f},
        {-1, 1, 0.02f, 0, 0.02f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("side " + std::to_string(row.side) + " accurate " +
                     std::to_string(row.accurate));
        PtSurface s;
        ASSERT_TRUE(s.utility);
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.direction = UT_Vector3(0, 0, -1);
        p.side = row.side;
        p.accurate = row.accurate;
        p.rayTolerance = row.tolerance;
        p.rayOption = 7;
        p.divisions = 63;  // steps of 0.0094, within the gap of 0.01 × √2
        GEO_PrimPoly *f = s.face(ptLine({0.2f, 0.5f, 1}, {0.8f, 0.5f, 1}, 1), 0);
        EXPECT_EQ(s.utility->traceFace(*f, p, &s.patch, nullptr, s.polygons), 1);
        EXPECT_EQ(s.patch.firstRay.farthest, row.farthest);
        EXPECT_FLOAT_EQ(s.patch.firstRay.tolerance, row.used);
        EXPECT_EQ(s.patch.firstRay.option, 7);
        EXPECT_EQ(s.patch.firstRay.accurate, row.accurate);
        EXPECT_EQ(s.patch.firstRay.nearLimit, 0);
    }
}

namespace {

// Closest points of the unit square in z = 0 (u = x, v = y, clamped), or
// of the unit sphere about the origin (u the longitude over 2π from +x,
// v the angle from +z over π).
class PtNearest : public GU_ProjectNearest {
public:
    int closestPoint(const UT_Vector3 &p, float maxDist, float &u, float &v) override
    {
        calls++;
        lastMaxDist = maxDist;
        if (sphere) {
            float len = p.length();
            if (!(len > 0))
                return 0;
            double a = std::atan2(double(p.y()), double(p.x()));
            u = float((a < 0 ? a + 2 * M_PI : a) / (2 * M_PI));
            v = float(std::acos(double(p.z()) / len) / M_PI);
            return 1;
        }
        u = std::min(std::max(p.x(), 0.0f), 1.0f);
        v = std::min(std::max(p.y(), 0.0f), 1.0f);
        return 1;
    }
    int sphere = 0;
    int calls = 0;
    float lastMaxDist = 0;
};

} // namespace

// By minimum distance every sample goes to its closest surface point; a
// step of the gap tolerance (unscaled) or more ends the piece, a piece of
// one point goes with its point, ends left by a break reach the domain's
// edge when it is near, and around a closed face the last piece runs on
// into the first.
TEST(GU_ProjectTracker, MinimumDistanceTracesClosestPoints)
{
    const float ringV = float(std::acos(0.5 / std::sqrt(4.25)) / M_PI);
    // 64 points of the circle of radius 2 at z = 0.5, starting half a step
    // past longitude π so that no sample lies on the seam.
    std::vector<UT_Vector3> ring;
    for (int k = 0; k < 64; k++) {
        double a = M_PI + 2 * M_PI * (k + 0.5) / 64;
        ring.emplace_back(float(2 * std::cos(a)), float(2 * std::sin(a)), 0.5f);
    }
    struct Piece {
        PtPoint first, last;
        int closed;
        unsigned vertices;
    };
    struct Row {
        const char *name;
        std::vector<UT_Vector3> face;
        int closed, divisions, sphere;
        std::vector<Piece> pieces;
    };
    const std::vector<Row> rows = {
        {"open line above the square", ptLine({0.2f, 0.3f, 1}, {0.8f, 0.3f, 1}, 1), 0, 29, 0,
         {{{0.2f, 0.3f}, {0.8f, 0.3f}, 0, 31}}},
        {"closed circle above the square: one loop", ptCircle(0.5f, 0.5f, 0.3f, 1, 64), 1, 0, 0,
         {{{0.8f, 0.5f}, {0.5f + 0.3f * std::cos(float(2 * M_PI * 63 / 64)),
                          0.5f + 0.3f * std::sin(float(2 * M_PI * 63 / 64))},
           1, 64}}},
        {"ring around the sphere across its seam: one piece from edge to edge", ring, 1, 0, 1,
         {{{0, ringV}, {1, ringV}, 0, 66}}},
        {"a jump breaks the piece and a lone point goes",
         ptJoin(ptJoin(ptLine({0.2f, 0.5f, 1}, {0.4f, 0.5f, 1}, 10), {{0.9f, 0.9f, -1}}),
                ptLine({0.5f, 0.2f, 2}, {0.7f, 0.2f, 2}, 10)),
         0, 0, 0, {{{0.2f, 0.5f}, {0.4f, 0.5f}, 0, 11}, {{0.5f, 0.2f}, {0.7f, 0.2f}, 0, 11}}},
        {"a piece broken near the edge is carried onto it",
         ptJoin(ptLine({0.5f, 0.5f, 1}, {0.98f, 0.5f, 1}, 24),
                ptLine({0.2f, 0.2f, 1}, {0.3f, 0.2f, 1}, 5)),
         0, 0, 0, {{{0.5f, 0.5f}, {1, 0.5f}, 0, 26}, {{0.2f, 0.2f}, {0.3f, 0.2f}, 0, 6}}},
        {"closed face of two samples: no loop", {{0.4f, 0.5f, 1}, {0.42f, 0.5f, 1}}, 1, 0, 0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PtSurface s;
        ASSERT_TRUE(s.utility);
        PtNearest nearest;
        nearest.sphere = row.sphere;
        GU_ProjectParms p;
        p.method = GU_PROJECT_ALONG_VECTOR;
        p.side = GU_PROJECT_MINIMUM_DISTANCE;
        p.gapTolerance = 0.05f;
        p.divisions = row.divisions;
        GEO_PrimPoly *f = s.face(row.face, row.closed);
        ASSERT_EQ(s.utility->traceFace(*f, p, &s.patch, &nearest, s.polygons),
                  int(row.pieces.size()));
        EXPECT_EQ(s.patch.rays, 0);
        EXPECT_GT(nearest.calls, 0);
        EXPECT_EQ(nearest.lastMaxDist, 1e17f);
        unsigned points = 0;
        for (unsigned i = 0; i < row.pieces.size(); i++) {
            SCOPED_TRACE("piece " + std::to_string(i));
            const auto &p = *static_cast<const GEO_PrimPoly *>(s.polygons.primitive(i));
            const Piece &want = row.pieces[i];
            ASSERT_EQ(p.getFastVertexCount(), want.vertices);
            EXPECT_EQ(p.isClosed(), want.closed);
            UT_Vector4 a = ptAt(p, 0), b = ptAt(p, want.vertices - 1);
            EXPECT_NEAR(a.x(), want.first.x, 1e-5);
            EXPECT_NEAR(a.y(), want.first.y, 1e-5);
            EXPECT_NEAR(b.x(), want.last.x, 1e-5);
            EXPECT_NEAR(b.y(), want.last.y, 1e-5);
            for (unsigned k = 1; k < want.vertices; k++) {
                UT_Vector4 q = ptAt(p, k), o = ptAt(p, k - 1);
                EXPECT_LT(std::hypot(q.x() - o.x(), q.y() - o.y()), 0.05f)
                    << k;
                EXPECT_EQ(q.z(), 0);
                EXPECT_EQ(q.w(), 1);
            }
            points += want.vertices;
        }
        // Lone points and dropped pieces leave no points behind.
        EXPECT_EQ(s.polygons.numPoints(), points);
    }
}

// The minimum-distance tracing answers -1 without samples; through
// projectFace its loop becomes one closed profile.
TEST(GU_ProjectTracker, MinimumDistanceProfiles)
{
    PtNearest nearest;
    GU_Detail dest;
    UT_BoundingRect domain(UT_Vector2(0, 0), UT_Vector2(1, 1));
    UT_Vector4 one(0.5f, 0.5f, 1, 1);
    EXPECT_EQ(GU_ProjectTracker::projectMinimumDistance(nearest, &one, 0, 0, 0.05f, domain, dest),
              -1);
    EXPECT_EQ(GU_ProjectTracker::projectMinimumDistance(nearest, nullptr, 4, 0, 0.05f, domain,
                                                        dest),
              -1);
    UT_Vector4 two[] = {{0.2f, 0.5f, 1, 1}, {0.21f, 0.5f, 1, 1}};
    EXPECT_EQ(GU_ProjectTracker::projectMinimumDistance(nearest, two, 2, 0, 0.05f, domain, dest),
              2);

    PtSurface s;
    ASSERT_TRUE(s.utility);
    GU_ProjectParms p;
    p.method = GU_PROJECT_ALONG_VECTOR;
    p.side = GU_PROJECT_MINIMUM_DISTANCE;
    p.gapTolerance = 0.05f;
    p.divisions = 0;
    GEO_PrimPoly *f = s.face(ptCircle(0.5f, 0.5f, 0.3f, 1, 64), 1);
    ASSERT_EQ(s.utility->projectFace(f, p, nullptr, &nearest), 0);
    ASSERT_TRUE(s.mesh->hasProfiles());
    ASSERT_EQ(s.mesh->getProfiles()->numProfileCurves(), 1u);
    const auto *c = static_cast<const GD_Face *>(s.mesh->getProfiles()->primitive(0));
    EXPECT_TRUE(c->isClosed());
    EXPECT_TRUE(dynamic_cast<const GD_PrimNURBCurve *>(c));
}
