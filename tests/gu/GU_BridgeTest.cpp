// Bridge: stations along open and closed curves, the sub-ranges, equal
// fractions pulled apart, the leaving directions (normal frame, rotation,
// flips) and second rates (binormal), the rates sized by the station
// spacing and the circular arc, the refusals, the point values carried and
// a hole's loop as an element.
#include "gu/spline/GU_Bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geo/GD_PrimPoly.h"
#include "geo/GD_Primitive.h"
#include "geo/GD_TrimLoop.h"
#include "geo/GD_TrimRegion.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_Profiles.h"
#include "geo/GEO_SplineSurface.h"
#include "geo/GEO_Point.h"
#include "geo/GEO_PrimPoly.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimNURBCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_String.h"

namespace {

class GU_BridgeTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }
};

// A polygon through the points (closed when asked).
GEO_Face *brPoly(GU_Detail &d, std::vector<UT_Vector3> pts, int closed = 0)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), closed ? 0 : 1, 1);
    for (unsigned i = 0; i < pts.size(); i++)
        p->getVertex(i).getPt()->setPos(UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
    return p;
}

// The skin of the cross-sections alone, so that its rows count stations.
GEO_Hull *brSkin(GU_Detail &d)
{
    for (unsigned i = d.numPrimitives(); i-- > 0;)
        if (auto *h = dynamic_cast<GEO_Hull *>(d.primitive(i)))
            return h;
    return nullptr;
}

}  // namespace

TEST_F(GU_BridgeTest, StationsOnOpenAndClosedCurves)
{
    struct Case {
        const char *name;
        int closed;
        unsigned stations;
        int wrapped;
    } cases[] = {{"two open curves: 6 stations", 0, 6, 0},
                 {"two closed curves: 5, wrapped", 1, 5, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_TrimFilletParms p(2);
        p.gordon = 0;
        p.faces[0] = brPoly(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, c.closed);
        p.faces[1] = brPoly(d, {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}, c.closed);
        ASSERT_EQ(d.trimFillet(p), 1);
        // The two curves and the skin; the cross-sections are gone.
        ASSERT_EQ(d.numPrimitives(), 3u);
        GEO_Hull *h = brSkin(d);
        ASSERT_NE(h, nullptr);
        const unsigned across = std::max(h->getNumRows(), h->getNumCols()) == c.stations
                                    ? c.stations
                                    : 0u;
        EXPECT_EQ(across, c.stations) << h->getNumRows() << " x " << h->getNumCols();
        EXPECT_EQ(h->isWrappedU() || h->isWrappedV(), c.wrapped != 0);
    }
}

TEST_F(GU_BridgeTest, EqualFractionsArePulledApartAndRangesFollowThem)
{
    GU_Detail d;
    GU_TrimFilletParms p(2);
    p.faces[0] = brPoly(d, {{0, 0, 0}, {4, 0, 0}});
    p.faces[1] = brPoly(d, {{0, 1, 1}, {4, 1, 1}});
    p.starts[0] = p.ends[0] = 0.5f;
    p.starts[1] = 0.25f;
    p.ends[1] = 0.75f;
    p.gordon = 0;
    ASSERT_EQ(d.trimFillet(p), 1);
    EXPECT_NEAR(p.starts[0], 0.4999f, 1e-6);
    EXPECT_EQ(p.ends[0], 0.5f);
    // The skin's corners: x of the first curve within [1.9996, 2], of the
    // second within [1, 3].
    GEO_Hull *h = brSkin(d);
    ASSERT_NE(h, nullptr);
    float lo0 = 1e9f, hi0 = -1e9f, lo1 = 1e9f, hi1 = -1e9f;
    for (int i = 0; i < h->getVertexCount(); i++) {
        const UT_Vector4 &q = h->getVertex(unsigned(i)).getPos();
        if (std::fabs(q.z()) < 1e-5f) {
            lo0 = std::min(lo0, q.x());
            hi0 = std::max(hi0, q.x());
        } else if (std::fabs(q.z() - 1.0f) < 1e-5f && std::fabs(q.y() - 1.0f) < 1e-5f) {
            lo1 = std::min(lo1, q.x());
            hi1 = std::max(hi1, q.x());
        }
    }
    EXPECT_NEAR(lo0, 1.9996f, 1e-4);
    EXPECT_NEAR(hi0, 2.0f, 1e-4);
    EXPECT_NEAR(lo1, 1.0f, 1e-4);
    EXPECT_NEAR(hi1, 3.0f, 1e-4);
}

namespace {

// The skin's rate across the curves (along the cross-sections) where it
// meets the point at of a curve whose tangent there is tangent: the first
// station is the skin's boundary, so the rate is the first
// cross-section's own rate at that curve.
UT_Vector3 brAcross(GEO_Hull *h, const UT_Vector3 &at, const UT_Vector3 &tangent,
                    int rate = 1)
{
    auto *s = dynamic_cast<GEO_SplineSurface *>(h);
    if (!s)
        return UT_Vector3(0, 0, 0);
    int i0, i1;
    s->getUBasis()->getValidInterval(i0, i1);
    const float us[2] = {s->getUBasis()->getKnot(i0), s->getUBasis()->getKnot(i1)};
    s->getVBasis()->getValidInterval(i0, i1);
    const float vs[2] = {s->getVBasis()->getKnot(i0), s->getVBasis()->getKnot(i1)};
    for (float u : us)
        for (float v : vs) {
            UT_Vector4 q, du, dv;
            s->evaluateSpline(u, v, q, 0, 0);
            if ((UT_Vector3(q.x(), q.y(), q.z()) - at).length() > 1e-4)
                continue;
            s->evaluateSpline(u, v, du, 1, 0);
            s->evaluateSpline(u, v, dv, 0, 1);
            const UT_Vector3 a(du.x(), du.y(), du.z()), b(dv.x(), dv.y(), dv.z());
            // The other rate runs along the curve.
            const double ca = std::fabs(a.dot(tangent)) / std::max(1e-12, double(a.length()));
            const double cb = std::fabs(b.dot(tangent)) / std::max(1e-12, double(b.length()));
            if (rate == 1)
                return ca < cb ? a : b;
            UT_Vector4 second;
            s->evaluateSpline(u, v, second, ca < cb ? rate : 0, ca < cb ? 0 : rate);
            return UT_Vector3(second.x(), second.y(), second.z());
        }
    return UT_Vector3(0, 0, 0);
}

UT_Vector3 brUnit(UT_Vector3 v)
{
    const double l = v.length();
    return l > 0 ? v * float(1.0 / l) : v;
}

} // namespace

TEST_F(GU_BridgeTest, LeavingDirectionsTurnAndFlip)
{
    // Two L-shaped polygons in the plane z = 0, the second 3 above the
    // first. At the first station of the first one the tangent T is +x;
    // the leaving direction is N = unit(face normal x T), turned about T
    // towards B = T x N by the rotation, reversed by a flip.
    struct Case {
        const char *name;
        float rotation;
        int flip;
        float n, b; // the leaving direction as n N + b B (by hand)
    } cases[] = {{"no rotation", 0.0f, 0, 1, 0},
                 {"quarter turn: onto the binormal", float(M_PI / 2), 0, 0, 1},
                 {"eighth turn", float(M_PI / 4), 0, float(M_SQRT1_2), float(M_SQRT1_2)},
                 {"flipped", 0.0f, 1, -1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GU_TrimFilletParms p(2);
        p.gordon = 0;
        p.faces[0] = brPoly(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
        p.faces[1] = brPoly(d, {{0, 3, 0}, {2, 3, 0}, {2, 5, 0}});
        p.rotations[0] = c.rotation;
        p.flips[0] = c.flip;
        const UT_Vector3 T(1, 0, 0);
        const UT_Vector3 N = brUnit(cross(p.faces[0]->computeNormal(), T));
        ASSERT_NEAR(N.length(), 1.0, 1e-6);
        const UT_Vector3 B = cross(T, N);
        const UT_Vector3 want = N * c.n + B * c.b;
        ASSERT_EQ(d.trimFillet(p), 1);
        const UT_Vector3 got = brUnit(brAcross(brSkin(d), UT_Vector3(0, 0, 0), T));
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], want[k], 1e-4) << k;
    }
}

TEST_F(GU_BridgeTest, SecondRatesFollowTheBinormal)
{
    // With curvature the cross-sections also take B = T x N times the
    // curvature scale (over |B| when normalised), sized by the spacing f:
    // at the first curve f = 3, so the second rate is 2 * 3 * B.
    for (int normalise : {0, 1}) {
        SCOPED_TRACE(normalise);
        GU_Detail d;
        GU_TrimFilletParms p(2);
        p.gordon = 0;
        p.circular = 0;
        p.useCurvature = 1;
        p.faces[0] = brPoly(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
        p.faces[1] = brPoly(d, {{0, 3, 0}, {2, 3, 0}, {2, 5, 0}});
        for (int i = 0; i < 2; i++) {
            p.normalizeTangents[size_t(i)] = 1;
            p.normalizeCurvatures[size_t(i)] = normalise;
        }
        p.curvatureScales[0] = 2;
        const UT_Vector3 T(1, 0, 0);
        const UT_Vector3 B = cross(T, brUnit(cross(p.faces[0]->computeNormal(), T)));
        ASSERT_EQ(d.trimFillet(p), 1);
        GEO_Hull *h = brSkin(d);
        const UT_Vector3 got = brAcross(h, UT_Vector3(0, 0, 0), T, 2);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], 6 * B[k], 1e-3) << k;
    }
}

TEST_F(GU_BridgeTest, RatesAreSizedByStationSpacingAndCircularArc)
{
    const std::vector<UT_Vector3> shape = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    auto at = [&](float y) {
        std::vector<UT_Vector3> v = shape;
        for (UT_Vector3 &q : v)
            q += UT_Vector3(0, y, 0);
        return v;
    };
    // The rate of change at each end of the first cross-section, with the
    // leaving directions normalised and sized (normalizeTangents).
    auto ends = [&](std::vector<float> ys, float turnLast, int circular) {
        GU_Detail d;
        GU_TrimFilletParms p(int(ys.size()));
        p.gordon = 0;
        p.circular = circular;
        for (size_t i = 0; i < ys.size(); i++) {
            p.faces[i] = brPoly(d, at(ys[i]));
            p.normalizeTangents[i] = 1;
        }
        p.rotations[ys.size() - 1] = turnLast;
        EXPECT_EQ(d.trimFillet(p), 1);
        GEO_Hull *h = brSkin(d);
        const UT_Vector3 T(1, 0, 0);
        return std::make_pair(brAcross(h, UT_Vector3(0, ys.front(), 0), T).length(),
                              brAcross(h, UT_Vector3(0, ys.back(), 0), T).length());
    };
    {
        SCOPED_TRACE("spacing: the end rows use their single neighbour");
        // Rows 1 apart, then 2: f = 1 at the first curve, 2 at the last.
        const auto e = ends({0, 1, 3}, 0.0f, 0);
        // The skin keeps the cross-sections' parameter across the curves,
        // so its rate there is the unit leaving direction times f.
        EXPECT_NEAR(e.first, 1.0, 1e-4);
        EXPECT_NEAR(e.second, 2.0, 1e-4);
        const auto two = ends({0, 3}, 0.0f, 0);
        EXPECT_NEAR(two.first, 3.0, 1e-4);
        EXPECT_NEAR(two.second, 3.0, 1e-4);
    }
    {
        SCOPED_TRACE("circular arc with two curves");
        // Leaving directions a quarter turn apart: h = pi/4 and
        // r = 2 (1 - cos h) / sin^2 h = 2 (1 - 0.70710678) / 0.5 = 1.17157288
        // (worked by hand); without the arc sizing r is 1.
        const auto arc = ends({0, 3}, float(M_PI / 2), 1);
        const auto plain = ends({0, 3}, float(M_PI / 2), 0);
        EXPECT_NEAR(arc.first / plain.first, 1.17157288, 1e-4);
        EXPECT_NEAR(arc.second / plain.second, 1.17157288, 1e-4);
    }
    {
        SCOPED_TRACE("parallel directions: h = 0, r = 1");
        const auto arc = ends({0, 3}, 0.0f, 1), plain = ends({0, 3}, 0.0f, 0);
        EXPECT_NEAR(arc.first / plain.first, 1.0, 1e-5);
    }
    {
        SCOPED_TRACE("circular has no effect with three curves");
        const auto arc = ends({0, 1, 3}, float(M_PI / 2), 1);
        const auto plain = ends({0, 1, 3}, float(M_PI / 2), 0);
        EXPECT_NEAR(arc.first / plain.first, 1.0, 1e-5);
    }
}

TEST_F(GU_BridgeTest, Refusals)
{
    {
        SCOPED_TRACE("one element");
        GU_Detail d;
        GU_TrimFilletParms p(1);
        p.faces[0] = brPoly(d, {{0, 0, 0}, {1, 0, 0}});
        EXPECT_EQ(d.trimFillet(p), 0);
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
    {
        SCOPED_TRACE("an element without a face");
        GU_Detail d;
        GU_TrimFilletParms p(2);
        p.faces[0] = brPoly(d, {{0, 0, 0}, {1, 0, 0}});
        EXPECT_EQ(d.trimFillet(p), 0);
        EXPECT_EQ(d.numPrimitives(), 1u);
    }
    {
        SCOPED_TRACE("too many stations");
        GU_Detail d;
        GU_TrimFilletParms p(2);
        p.faces[0] = brPoly(d, {{0, 0, 0}, {1, 0, 0}});
        p.faces[1] = brPoly(d, {{0, 1, 0}, {1, 1, 0}});
        p.sections = 1 << 30;
        EXPECT_EQ(d.trimFillet(p), 0);
        EXPECT_EQ(d.numPrimitives(), 2u);
    }
}

TEST_F(GU_BridgeTest, PlanarBendsBridgeWithBothBuilders)
{
    for (int k = 0; k < 4; k++) {
        const int gordon = k & 1, circular = k >> 1;
        SCOPED_TRACE(k);
        GU_Detail d;
        GU_TrimFilletParms p(2);
        p.gordon = gordon;
        p.circular = circular;
        p.faces[0] = brPoly(d, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
        p.faces[1] = brPoly(d, {{0, 3, 0}, {2, 3, 0}, {2, 5, 0}});
        for (int i = 0; i < 2; i++) {
            p.frenet[size_t(i)] = 1;
            p.normalizeTangents[size_t(i)] = 1;
        }
        EXPECT_EQ(d.trimFillet(p), 1);
        EXPECT_EQ(d.numPrimitives(), 3u);
        UT_String msg;
        UTgetErrorManager()->getErrorMessages(msg);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0) << (msg.buffer() ? msg.buffer() : "");
        UTgetErrorManager()->clearErrors();
    }
}

TEST_F(GU_BridgeTest, GordonStationsOnPolygonCorners)
{
    // Two L-shaped polygons; 4 and 6 sections put a station on the corner,
    // where the cross-section runs along the next edge and meets it all the
    // way. The surface is still built and runs along both polygons.
    const std::vector<UT_Vector3> a = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    const std::vector<UT_Vector3> b = {{0, 3, 0}, {2, 3, 0}, {2, 5, 0}};
    auto toLine = [](const UT_Vector4 &p, const std::vector<UT_Vector3> &line) {
        float best = 1e30f;
        for (size_t i = 0; i + 1 < line.size(); i++) {
            const UT_Vector3 q(p.x(), p.y(), p.z()), e = line[i + 1] - line[i];
            float t = float((q - line[i]).dot(e) / e.dot(e));
            t = std::min(1.0f, std::max(0.0f, t));
            best = std::min(best, float((q - (line[i] + e * t)).length()));
        }
        return best;
    };
    for (int sections : {3, 4, 6}) {
        SCOPED_TRACE(sections);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GU_TrimFilletParms p(2);
        p.gordon = 1;
        p.sections = sections;
        p.faces[0] = brPoly(d, a);
        p.faces[1] = brPoly(d, b);
        ASSERT_EQ(d.trimFillet(p), 1);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
        ASSERT_EQ(d.numPrimitives(), 3u);
        GEO_Hull *h = brSkin(d);
        ASSERT_NE(h, nullptr);
        auto *s = dynamic_cast<GEO_SplineSurface *>(h);
        ASSERT_NE(s, nullptr);
        float u0, u1, v0, v1;
        int i0, i1;
        s->getUBasis()->getValidInterval(i0, i1);
        u0 = s->getUBasis()->getKnot(i0);
        u1 = s->getUBasis()->getKnot(i1);
        s->getVBasis()->getValidInterval(i0, i1);
        v0 = s->getVBasis()->getKnot(i0);
        v1 = s->getVBasis()->getKnot(i1);
        // One edge of the surface lies on each polygon.
        float worst[4][2] = {};
        for (int k = 0; k <= 40; k++)
            for (int e = 0; e < 4; e++) {
                const float t = float(k) / 40.0f, side = float(e & 1);
                UT_Vector4 q;
                ASSERT_GE(e < 2 ? s->evaluateSpline(u0 + t * (u1 - u0), side ? v1 : v0, q)
                                : s->evaluateSpline(side ? u1 : u0, v0 + t * (v1 - v0), q),
                          0);
                worst[e][0] = std::max(worst[e][0], toLine(q, a));
                worst[e][1] = std::max(worst[e][1], toLine(q, b));
            }
        float onA = 1e30f, onB = 1e30f;
        for (int e = 0; e < 4; e++) {
            onA = std::min(onA, worst[e][0]);
            onB = std::min(onB, worst[e][1]);
        }
        EXPECT_LT(onA, 1e-3f);
        EXPECT_LT(onB, 1e-3f);
    }
}

namespace {

// A flat bicubic NURB surface of 4 x 4 CVs whose point at unit (u, v) is
// origin + u * du + v * dv, with one straight trim profile from (u0, v0)
// to (u1, v1) in its domain.
GEO_SplineSurface *brPlane(GU_Detail &d, UT_Vector3 origin, UT_Vector3 du, UT_Vector3 dv,
                           float u0, float v0, float u1, float v1)
{
    GU_PrimNURBMesh *s = GU_PrimNURBMesh::build(&d, 4, 4, 4, 4, 0, 0, 1, 1, 4, 1);
    for (unsigned r = 0; r < 4; r++)
        for (unsigned c = 0; c < 4; c++) {
            const UT_Vector3 p = origin + du * (float(c) / 3.0f) + dv * (float(r) / 3.0f);
            s->getVertex(r, c).getPt()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1));
        }
    GU_Detail scratch;
    GEO_PrimPoly *line = GU_PrimPoly::build(&scratch, 2, 1, 1);
    line->getVertex(0).getPt()->setPos(UT_Vector4(u0, v0, 0, 1));
    line->getVertex(1).getPt()->setPos(UT_Vector4(u1, v1, 0, 1));
    s->profiles(1)->copyCurveAsProfile(*line, GEO_AXIS_X, GEO_AXIS_Y);
    return s;
}

GD_Face *brProfile(GEO_SplineSurface *s)
{
    return dynamic_cast<GD_Face *>(s->profiles(0)->primitive(0));
}

UT_Vector3 brAt(const GEO_Primitive *h, float u, float v, int du = 0, int dv = 0)
{
    UT_Vector4 p;
    h->evaluate(p, u, v, du, dv);
    return UT_Vector3(p.x(), p.y(), p.z());
}

}  // namespace

TEST_F(GU_BridgeTest, ProfilesAndLoopsAreBridgedAcrossTheirSurfaces)
{
    // A horizontal plane (z = 0, x from 0 to 1) with a profile at u = 0.9
    // and an upright plane (x = 2, z = u) with a profile at u = 0.1. Each
    // element leaves its surface along N x T with N = Sv x Su: the first
    // along +x from (0.9, v, 0), the second along +z at (2, v, 0.1), so the
    // bridge starts heading +x and arrives heading +z. Profiles give a
    // Gordon surface through their 3D curves (deleted afterwards), loops
    // the skin of the cross-sections.
    for (int asLoops : {0, 1}) {
        SCOPED_TRACE(asLoops ? "loops" : "profiles");
        GU_Detail d;
        GEO_SplineSurface *a = brPlane(d, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.9f, 0, 0.9f, 1);
        GEO_SplineSurface *b = brPlane(d, {2, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.1f, 0, 0.1f, 1);
        GU_TrimFilletParms p(2);
        p.circular = 0;
        std::unique_ptr<GD_TrimLoop> la, lb;
        if (asLoops) {
            la.reset(brProfile(a)->makeTrimLoop(0, 1));
            lb.reset(brProfile(b)->makeTrimLoop(0, 1));
            ASSERT_TRUE(la && lb);
            la->owner = a->profiles(0);
            lb->owner = b->profiles(0);
            p.loops = {la.get(), lb.get()};
        } else {
            p.profiles = {brProfile(a), brProfile(b)};
        }
        p.normalizeTangents = {1, 1};
        ASSERT_EQ(d.trimFillet(p), 1);
        ASSERT_EQ(d.numPrimitives(), 3u);
        GEO_Primitive *h = d.primitive(2);
        ASSERT_TRUE(h->getTypeId() & GEOPRIMSPLINESURFS);
        // Which unit direction runs across (from the first element to the
        // second) and which along the profiles.
        const bool acrossU = std::fabs(brAt(h, 0, 0).x() - brAt(h, 1, 0).x()) > 0.5f;
        auto at = [&](float across, float along, int d1 = 0) {
            return acrossU ? brAt(h, across, along, d1, 0) : brAt(h, along, across, 0, d1);
        };
        const float firstEnd = at(0, 0).x() < 1.5f ? 0.0f : 1.0f, lastEnd = 1.0f - firstEnd;
        for (float t : {0.0f, 0.4f, 1.0f}) {
            SCOPED_TRACE(t);
            const UT_Vector3 s = at(firstEnd, t), e = at(lastEnd, t);
            EXPECT_NEAR(s.x(), 0.9f, 2e-3);
            EXPECT_NEAR(s.z(), 0.0f, 2e-3);
            EXPECT_NEAR(e.x(), 2.0f, 2e-3);
            EXPECT_NEAR(e.z(), 0.1f, 2e-3);
            EXPECT_NEAR(s.y(), e.y(), 2e-3);
            // Leaving along +x, arriving along +z (the sign of the rate
            // follows the direction the cross-section runs).
            const float sign = firstEnd == 0.0f ? 1.0f : -1.0f;
            UT_Vector3 ls = at(firstEnd, t, 1) * sign, le = at(lastEnd, t, 1) * sign;
            ls.normalize();
            le.normalize();
            EXPECT_NEAR(ls.x(), 1.0f, 1e-2);
            EXPECT_NEAR(le.z(), 1.0f, 1e-2);
        }
    }
}

TEST_F(GU_BridgeTest, UnusableProfilesAndLoopsCountNowhere)
{
    // A loop whose detail is no surface's profiles, and a profile of one
    // vertex, leave fewer than two elements: nothing is built.
    GU_Detail d;
    GEO_SplineSurface *a = brPlane(d, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.9f, 0, 0.9f, 1);
    GEO_SplineSurface *b = brPlane(d, {2, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.1f, 0, 0.1f, 1);
    std::unique_ptr<GD_TrimLoop> orphan(brProfile(a)->makeTrimLoop(0, 1));
    ASSERT_TRUE(orphan);
    orphan->owner = nullptr;
    GD_Face *single = brProfile(b);
    single->deleteVertex(1u);
    GU_TrimFilletParms p(2);
    p.loops[0] = orphan.get();
    p.profiles[1] = single;
    EXPECT_EQ(d.trimFillet(p), 0);
    EXPECT_EQ(d.numPrimitives(), 2u);
}

TEST_F(GU_BridgeTest, CrossSectionsCarryThePointValues)
{
    // "val" is 1 along the first curve and 9 along the second: the skin of
    // the cross-sections, and the Gordon surface through the curves and the
    // cross-sections, go from one to the other with the height; a value the
    // curves do not have (0 everywhere) stays 0. One section makes the
    // network a Coons patch.
    for (int k = 0; k < 3; k++) {
        const int gordon = k > 0, sections = k == 2 ? 1 : 5;
        SCOPED_TRACE(k);
        GU_Detail d;
        const float zero[2] = {0, 0};
        const int off = d.addAttribute("val", 8, GB_ATTRIB_FLOAT, zero, GEO_POINT_DICT);
        ASSERT_GE(off, 0);
        GU_TrimFilletParms p(2);
        p.gordon = gordon;
        p.sections = sections;
        p.faces[0] = brPoly(d, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        p.faces[1] = brPoly(d, {{0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {3, 0, 2}});
        for (int f = 0; f < 2; f++)
            for (int k = 0; k < 4; k++)
                *p.faces[size_t(f)]->getVertex(unsigned(k)).getPt()->getData().floatAt(off) =
                    f ? 9.0f : 1.0f;
        ASSERT_EQ(d.trimFillet(p), 1);
        GEO_Hull *h = brSkin(d);
        ASSERT_NE(h, nullptr);
        float lo = 1e9f, hi = -1e9f, other = 0;
        for (int k = 0; k < h->getVertexCount(); k++) {
            const GEO_Point *pt = h->getVertex(unsigned(k)).getPt();
            const float v = *pt->getData().floatAt(off);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            other = std::max(other, std::fabs(*pt->getData().floatAt(off + 4)));
            // The value follows the height between the curves (z 0 .. 2).
            EXPECT_NEAR(v, 1.0f + 4.0f * pt->getPos().z(), 1e-3) << k;
        }
        EXPECT_NEAR(lo, 1.0f, 1e-4);
        EXPECT_NEAR(hi, 9.0f, 1e-4);
        EXPECT_EQ(other, 0.0f);
    }
}

TEST_F(GU_BridgeTest, NestedLoopsOfATrimTreeAreBridged)
{
    // A flat surface trimmed to a square with a square hole: the hole is a
    // loop nested in the tree the profiles build. Bridged to a polygon
    // square above it, the hole needs to know its surface like the root
    // does; every loop of the tree names the profiles it came from.
    GU_Detail d;
    GEO_SplineSurface *s = brPlane(d, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0, 0, 0);
    GEO_Profiles *prof = s->profiles(0);
    prof->clear();
    // Counter-clockwise keeps the inside, clockwise cuts it away.
    auto square = [&](float lo, float hi, bool hole) {
        GD_PrimPoly *sq = GD_PrimPoly::build(prof, 4, 1, 1);
        const float xy[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
        for (int k = 0; k < 4; k++) {
            const int at = hole ? 3 - k : k;
            sq->getPoint(k)->setPos(UT_Vector3(xy[at][0], xy[at][1], 1));
        }
        prof->newTrimRegion(0)->appendCurve(sq, 0, 4);
    };
    square(0.1f, 0.9f, false);
    square(0.4f, 0.6f, true);
    std::unique_ptr<GD_TrimLoop> tree(prof->buildLoopTree(0));
    ASSERT_TRUE(tree);
    GD_TrimLoop *nested = nullptr;
    std::vector<GD_TrimLoop *> work{tree.get()};
    int loops = 0;
    while (!work.empty()) {
        GD_TrimLoop *l = work.back();
        work.pop_back();
        loops++;
        EXPECT_EQ(l->owner, prof) << loops;
        if (l != tree.get() && l->hasPieces())
            nested = l;
        if (l->next)
            work.push_back(l->next);
        if (l->child)
            work.push_back(l->child);
    }
    EXPECT_EQ(loops, 2);
    ASSERT_NE(nested, nullptr);
    float lo[2], hi[2];
    nested->getParameterRange(lo[0], hi[0]);
    UT_Vector2 at;
    ASSERT_TRUE(nested->evaluateAt(lo[0], at));
    EXPECT_NEAR(std::max(std::fabs(at.x() - 0.5f), std::fabs(at.y() - 0.5f)), 0.1f, 1e-4);

    GU_TrimFilletParms p(2);
    p.loops[0] = nested;
    p.faces[1] = brPoly(d, {{0.4f, 0.4f, 1}, {0.6f, 0.4f, 1}, {0.6f, 0.6f, 1}, {0.4f, 0.6f, 1}},
                        1);
    const unsigned before = d.numPrimitives();
    ASSERT_EQ(d.trimFillet(p), 1);
    ASSERT_EQ(d.numPrimitives(), before + 1);
    // The bridge runs from the hole's edge (z = 0) up to the square (z = 1):
    // the cross-sections (rows of the skin) start on the hole's boundary.
    auto *h = dynamic_cast<const GEO_Hull *>(d.primitive(before));
    ASSERT_NE(h, nullptr);
    float zlo = 1e9f, zhi = -1e9f;
    for (int i = 0; i <= 8; i++)
        for (int j = 0; j <= 8; j++) {
            const UT_Vector3 q = brAt(h, float(i) / 8, float(j) / 8);
            zlo = std::min(zlo, q.z());
            zhi = std::max(zhi, q.z());
        }
    const unsigned last = h->getNumCols() - 1;
    const unsigned start = std::fabs(h->getVertex(0, 0).getPos().z()) < 1e-5f ? 0 : last;
    for (unsigned r = 0; r < h->getNumRows(); r++) {
        const UT_Vector4 q = h->getVertex(r, start).getPos();
        EXPECT_NEAR(q.z(), 0.0f, 1e-5) << r;
        EXPECT_NEAR(std::max(std::fabs(q.x() - 0.5f), std::fabs(q.y() - 0.5f)), 0.1f, 1e-4) << r;
        EXPECT_NEAR(h->getVertex(r, last - start).getPos().z(), 1.0f, 1e-5) << r;
    }
    EXPECT_NEAR(zlo, 0.0f, 1e-4);
    EXPECT_NEAR(zhi, 1.0f, 1e-4);
}
