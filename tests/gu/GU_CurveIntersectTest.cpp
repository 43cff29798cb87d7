// The parameters that the curve queries answer (crossings with another
// primitive, ray hits, nearest points and pairs) evaluate on the curve to
// the places they report, on closed NURB curves whatever their seam, knot
// range and multiplicities, with open NURB and Bezier curves as controls.
// The crossings and nearest points are checked against scipy's evaluation
// of the same curves (tests/gu/curve_isect_ref.py), the exact circles also
// against the circle itself.
#include "GU_CurveFitSupport.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimBezierCurve.h"
#include "gu/GU_PrimNURBMesh.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GuThreadErrors.h"
#include "util/UT_Budget.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class ciKind { Periodic, ClosedInterp, Open, Bezier, ClosedBezier };

struct ciCase {
    const char *name;
    ciKind kind;
    int order;
    std::vector<UT_Vector4> pts; // x, y, z, weight
    std::vector<float> knots;    // empty: the uniform knots of the build
    float seam;                  // re-seam at this fraction of the range (< 0: not)
    int circle;                  // the points lie on the unit circle
};

// n points on a circle of radius r in z = 0 from angle a0 (radians)
// stepping by da.
std::vector<UT_Vector4> ciRing(int n, float r, float a0, float da)
{
    std::vector<UT_Vector4> out;
    for (int i = 0; i < n; i++) {
        const float a = a0 + da * float(i);
        out.emplace_back(r * std::cos(a), r * std::sin(a), 0, 1);
    }
    return out;
}

// The exact rational quadratic circle of radius 1: corners of the square
// weighted sqrt(2)/2, starting at the side midpoint of angle 90° x start.
std::vector<UT_Vector4> ciCircle(int start)
{
    const float h = float(M_SQRT1_2);
    const UT_Vector4 ring[8] = {{1, 0, 0, 1},  {1, 1, 0, h},   {0, 1, 0, 1},  {-1, 1, 0, h},
                                {-1, 0, 0, 1}, {-1, -1, 0, h}, {0, -1, 0, 1}, {1, -1, 0, h}};
    std::vector<UT_Vector4> out;
    for (int i = 0; i < 8; i++)
        out.push_back(ring[(i + 2 * start) % 8]);
    return out;
}

// The first seven points of the circle: three quarters of it from angle 0.
std::vector<UT_Vector4> ciThreeQuarters()
{
    std::vector<UT_Vector4> c = ciCircle(0);
    c.resize(7);
    return c;
}

// Periodic knots with the given span lengths repeated around the loop,
// starting so that the valid range begins at start.
std::vector<float> ciPeriodicKnots(int nv, int order, float start, const std::vector<float> &steps)
{
    const int count = nv + 2 * order - 1;
    std::vector<float> k(static_cast<size_t>(count));
    // Knot order - 1 is the start; steps[j] is the span from knot j + order - 1.
    const int s = int(steps.size());
    k[size_t(order - 1)] = start;
    for (int i = order; i < count; i++)
        k[size_t(i)] = k[size_t(i - 1)] + steps[size_t(((i - order) % s + s) % s)];
    for (int i = order - 2; i >= 0; i--)
        k[size_t(i)] = k[size_t(i + 1)] - steps[size_t(((i - order + 1) % s + s) % s)];
    return k;
}

const std::vector<ciCase> &ciCases()
{
    const float pi = float(M_PI);
    static const std::vector<ciCase> cases = {
        {"periodic cubic, knots 0 ..", ciKind::Periodic, 4, ciRing(8, 1.1f, 0, pi / 4), {}, -1,
         0},
        {"periodic cubic, knots from 2.5 by 0.25", ciKind::Periodic, 4,
         ciRing(8, 1.1f, 0.3f, pi / 4), ciPeriodicKnots(8, 4, 2.5f, {0.25f}), -1, 0},
        {"periodic cubic, uneven knots", ciKind::Periodic, 4, ciRing(8, 1.1f, 0.1f, pi / 4),
         ciPeriodicKnots(8, 4, -1.0f, {0.5f, 1.0f, 0.7f, 1.3f, 0.6f, 0.9f, 1.1f, 0.8f}), -1, 0},
        {"periodic cubic, re-seamed at 0.37", ciKind::Periodic, 4, ciRing(8, 1.1f, 0, pi / 4),
         {}, 0.37f, 0},
        {"periodic quadratic", ciKind::Periodic, 3, ciRing(6, 1.15f, 0.4f, pi / 3), {}, -1, 0},
        {"periodic order 5", ciKind::Periodic, 5, ciRing(9, 1.2f, -0.2f, 2 * pi / 9), {}, -1, 0},
        {"closed end-interpolated cubic", ciKind::ClosedInterp, 4, ciRing(8, 1.1f, 0.2f, pi / 4),
         {}, -1, 0},
        {"closed end-interpolated cubic, knots 10 .. 11", ciKind::ClosedInterp, 4,
         ciRing(7, 1.1f, 1.0f, 2 * pi / 7),
         {10, 10, 10, 10, 10.2f, 10.45f, 10.6f, 10.8f, 11, 11, 11, 11}, -1, 0},
        {"rational circle, end-interpolated, knots 0 .. 4", ciKind::ClosedInterp, 3, ciCircle(0),
         {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}, -1, 1},
        {"rational circle from 90°, knots 0 .. 1", ciKind::ClosedInterp, 3, ciCircle(1),
         {0, 0, 0, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1, 1, 1}, -1, 1},
        {"rational circle, periodic with double knots", ciKind::Periodic, 3, ciCircle(0),
         {-1, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, -1, 1},
        {"rational circle, re-seamed at 0.6", ciKind::ClosedInterp, 3, ciCircle(0),
         {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}, 0.6f, 1},
        {"open cubic arc", ciKind::Open, 4, ciRing(8, 1.1f, -0.5f, 0.8f), {}, -1, 0},
        {"open cubic arc with a double knot", ciKind::Open, 4, ciRing(8, 1.1f, -0.5f, 0.8f),
         {0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 4, 4}, -1, 0},
        {"open rational quadratic, three quarters of a circle", ciKind::Open, 3,
         ciThreeQuarters(), {0, 0, 0, 1, 1, 2, 2, 3, 3, 3}, -1, 1},
        {"Bezier cubic arc, two spans", ciKind::Bezier, 4, ciRing(7, 1.1f, -0.3f, 0.8f), {}, -1,
         0},
        {"closed Bezier cubic", ciKind::ClosedBezier, 4, ciRing(9, 1.15f, 0.1f, 2 * pi / 9), {},
         -1, 0},
    };
    return cases;
}

// The curve of a case, made in d.
GEO_Curve *ciMake(GU_Detail &d, const ciCase &c)
{
    const int n = int(c.pts.size());
    GEO_Curve *curve = nullptr;
    if (c.kind == ciKind::Bezier || c.kind == ciKind::ClosedBezier)
        curve = GU_PrimBezierCurve::build(&d, n, c.order, c.kind == ciKind::ClosedBezier, 1);
    else
        curve = GU_PrimNURBCurve::build(&d, n, c.order, c.kind != ciKind::Open,
                                        c.kind != ciKind::Periodic, 1);
    if (!curve)
        return nullptr;
    for (int i = 0; i < n; i++)
        curve->getVertex(unsigned(i)).getPt()->setPos(c.pts[size_t(i)]);
    if (!c.knots.empty()) {
        std::vector<float> &k = curve->getBasis()->knots();
        if (k.size() != c.knots.size())
            return nullptr;
        k = c.knots;
    }
    curve->updateRational(1);
    if (c.seam >= 0) {
        auto *nurb = dynamic_cast<GU_PrimNURBCurve *>(curve);
        int a, b;
        curve->getBasis()->getValidInterval(a, b);
        const float lo = curve->getBasis()->getKnot(a), hi = curve->getBasis()->getKnot(b);
        if (!nurb)
            return nullptr;
        nurb->rotateToParameter(lo + c.seam * (hi - lo));
        if (!nurb->isClosed())
            return nullptr;
    }
    return curve;
}

// The curve's definition as the reference script reads it.
std::string ciDefinition(const GEO_Curve &curve, const ciCase &c)
{
    std::ostringstream os;
    os.precision(9);
    const bool bez = c.kind == ciKind::Bezier || c.kind == ciKind::ClosedBezier;
    os << (bez ? "bez " : "nurb ") << curve.getOrder() << ' ' << (curve.isClosed() ? 1 : 0);
    if (!bez)
        os << ' '
           << static_cast<const GB_NURBBasis *>(curve.getBasis())->getEndInterpolation();
    const std::vector<float> &k = curve.getBasis()->knots();
    os << ' ' << k.size();
    for (float x : k)
        os << ' ' << x;
    os << ' ' << curve.getVertexCount();
    for (int i = 0; i < curve.getVertexCount(); i++) {
        const UT_Vector4 p = curve.getVertex(unsigned(i)).getPos();
        os << ' ' << p.x() << ' ' << p.y() << ' ' << p.z() << ' '
           << (curve.isRational() ? p.w() : 1.0f);
    }
    os << '\n';
    return os.str();
}

UT_Vector4 ciAt(const GEO_Face &f, float u)
{
    UT_Vector4 p;
    f.evaluateAt(u, p);
    return p;
}

void ciRange(const GEO_Curve &c, float &lo, float &hi)
{
    int a, b;
    c.getBasis()->getValidInterval(a, b);
    lo = c.getBasis()->getKnot(a);
    hi = c.getBasis()->getKnot(b);
}

// The horizontal lines y = Y the curves are crossed with, away from the
// curves' turning points.
const float ciLines[] = {0.3f, -0.55f};
// The point the nearest-point queries look from, and the height of the
// line the nearest pairs are found with (above every curve).
const UT_Vector3 ciNearPoint(0.35f, 1.7f, 0.2f);
const float ciAbove = 2.0f;

// The scipy answers for one case: the crossings of each line, the point
// nearest ciNearPoint and the highest point.
struct ciReference {
    std::vector<std::vector<double>> cross;
    double nearest = 0, top = 0;
};

// The answers for every case, from one run of the script.
const std::vector<ciReference> &ciReferences()
{
    static std::vector<ciReference> refs;
    if (!refs.empty())
        return refs;
    std::string req;
    for (const ciCase &c : ciCases()) {
        GU_Detail d;
        GEO_Curve *curve = ciMake(d, c);
        if (!curve)
            return refs;
        req += ciDefinition(*curve, c);
        for (float y : ciLines)
            req += "cross " + std::to_string(y) + "\n";
        req += "near " + std::to_string(ciNearPoint.x()) + " " + std::to_string(ciNearPoint.y()) +
               " " + std::to_string(ciNearPoint.z()) + "\nfar 0 1 0\n";
    }
    const std::vector<std::vector<double>> rows = gufit::runReference(req, "curve_isect_ref.py");
    const size_t per = std::size(ciLines) + 2;
    if (rows.size() != ciCases().size() * per)
        return refs;
    for (size_t i = 0; i < ciCases().size(); i++) {
        ciReference r;
        for (size_t l = 0; l < std::size(ciLines); l++) {
            const std::vector<double> &row = rows[i * per + l];
            if (row.empty() || row.size() != size_t(row[0]) + 1)
                return refs;
            r.cross.emplace_back(row.begin() + 1, row.end());
        }
        r.nearest = rows[i * per + per - 2].at(1);
        r.top = rows[i * per + per - 1].at(1);
        refs.push_back(r);
    }
    return refs;
}

enum class ciOther { Edge, NURBLine, Plane };
const char *const ciOtherNames[] = {"polygon edge", "NURB line", "NURB plane"};

// The primitive y = line: a polygon edge, a cubic NURB line with uneven
// speed, or a bilinear NURB patch in that plane.
GEO_Primitive *ciOtherPrim(GU_Detail &d, ciOther kind, float line)
{
    switch (kind) {
    case ciOther::Edge: {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, 2, 1, 1);
        p->getVertex(0).getPt()->setPos(UT_Vector4(-3, line, 0, 1));
        p->getVertex(1).getPt()->setPos(UT_Vector4(3, line, 0, 1));
        return p;
    }
    case ciOther::NURBLine:
        return gufit::makeCurve(d,
                                {{-3, line, 0, 1}, {-2.5f, line, 0, 1}, {0.5f, line, 0, 1},
                                 {1.5f, line, 0, 1}, {3, line, 0, 1}},
                                {0, 0, 0, 0, 1, 2, 2, 2, 2}, 4);
    case ciOther::Plane: {
        GU_PrimNURBMesh *m = GU_PrimNURBMesh::build(&d, 2, 2, 2, 2);
        for (int r = 0; r < 2; r++)
            for (int c = 0; c < 2; c++)
                (*m)(unsigned(r), unsigned(c))
                    .getPt()
                    ->setPos(UT_Vector4(c ? 3.0f : -3.0f, line, r ? 1.0f : -1.0f, 1));
        return m;
    }
    }
    return nullptr;
}

UT_Vector4 ciOtherAt(const GEO_Primitive &p, ciOther kind, float u, float v)
{
    if (kind == ciOther::Plane) {
        UT_Vector4 out(0, 0, 0, 1);
        static_cast<const GEO_PrimNURBMesh &>(p).evaluateSpline(u, v, out, 0, 0);
        return out;
    }
    return ciAt(static_cast<const GEO_Face &>(p), u);
}

// Is u one of the reference parameters (as the same point of the curve)?
bool ciMatches(const GEO_Curve &c, float u, const std::vector<double> &ref, float tol)
{
    for (double r : ref)
        if (gufit::dist3(ciAt(c, u), ciAt(c, float(r))) <= tol)
            return true;
    return false;
}

} // namespace

TEST(GU_CurveIntersectTest, CrossingParametersEvaluateToTheCrossings)
{
    const std::vector<ciReference> &refs = ciReferences();
    ASSERT_EQ(refs.size(), ciCases().size());
    for (size_t ci = 0; ci < ciCases().size(); ci++) {
        const ciCase &c = ciCases()[ci];
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Curve *curve = ciMake(d, c);
        ASSERT_NE(curve, nullptr);
        GU_Primitive *gu = GUprimitive(curve);
        float lo, hi;
        ciRange(*curve, lo, hi);
        for (size_t li = 0; li < std::size(ciLines); li++) {
            const float y = ciLines[li];
            const std::vector<double> &want = refs[ci].cross[li];
            ASSERT_GE(want.size(), 1u) << "the line y = " << y << " misses the curve";
            for (int ok = 0; ok < 3; ok++) {
                const ciOther kind = ciOther(ok);
                SCOPED_TRACE(::testing::Message() << ciOtherNames[ok] << " at y = " << y);
                GEO_Primitive *other = ciOtherPrim(d, kind, y);
                ASSERT_NE(other, nullptr);
                std::vector<UT_Vector4> ha, hb;
                const int n = gu->intersect(*GUprimitive(other), ha, hb, 1e-3f);
                EXPECT_GE(n, 1);
                ASSERT_EQ(ha.size(), hb.size());
                // Every hit is a crossing the reference knows, both sides
                // evaluate to it, and every reference crossing is hit.
                std::vector<int> found(want.size(), 0);
                for (size_t h = 0; h < ha.size(); h++) {
                    SCOPED_TRACE(::testing::Message() << "hit " << h << " at " << ha[h].x());
                    const float u = ha[h].x();
                    EXPECT_GE(u, lo - 1e-5f);
                    EXPECT_LE(u, hi + 1e-5f);
                    const UT_Vector4 P = ciAt(*curve, u);
                    const UT_Vector4 Q = ciOtherAt(*other, kind, hb[h].x(), hb[h].y());
                    EXPECT_NEAR(P.y(), y, 2e-3f);
                    EXPECT_LT(gufit::dist3(P, Q), 2e-3f);
                    EXPECT_TRUE(ciMatches(*curve, u, want, 2e-3f));
                    if (c.circle) {
                        EXPECT_NEAR(std::fabs(P.x()), std::sqrt(1 - y * y), 2e-3f);
                    }
                    for (size_t w = 0; w < want.size(); w++)
                        if (gufit::dist3(P, ciAt(*curve, float(want[w]))) <= 2e-3f)
                            found[w]++;
                }
                for (size_t w = 0; w < want.size(); w++)
                    EXPECT_GE(found[w], 1) << "crossing at " << want[w] << " not hit";
                d.deletePrimitive(other, 1);
            }
        }
    }
}

TEST(GU_CurveIntersectTest, RayHitParametersEvaluateToTheHits)
{
    // Rays along the lines from either side: the first crossing on the
    // ray's way, at the parameter that evaluates to the hit position.
    const std::vector<ciReference> &refs = ciReferences();
    ASSERT_EQ(refs.size(), ciCases().size());
    for (size_t ci = 0; ci < ciCases().size(); ci++) {
        const ciCase &c = ciCases()[ci];
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Curve *curve = ciMake(d, c);
        ASSERT_NE(curve, nullptr);
        GU_Primitive *gu = GUprimitive(curve);
        for (size_t li = 0; li < std::size(ciLines); li++)
            for (float side : {-1.0f, 1.0f}) {
                const float y = ciLines[li];
                SCOPED_TRACE(::testing::Message() << "y = " << y << " from x = " << 3 * side);
                // The reference crossing the ray meets first.
                double first = refs[ci].cross[li].at(0);
                for (double r : refs[ci].cross[li])
                    if (side * ciAt(*curve, float(r)).x() > side * ciAt(*curve, float(first)).x())
                        first = r;
                const UT_Vector3 org(3 * side, y, 0), dir(-side, 0, 0);
                float t = -1, u = -1;
                UT_Vector3 pos;
                ASSERT_EQ(gu->intersectRay(org, dir, 100, 1e-3f, &t, &pos, nullptr, 1, &u), 1);
                const UT_Vector4 P = ciAt(*curve, u);
                EXPECT_LT(gufit::dist3(P, UT_Vector4(pos.x(), pos.y(), pos.z(), 1)), 2e-3f);
                EXPECT_LT(gufit::dist3(P, ciAt(*curve, float(first))), 2e-3f);
            }
    }
}

TEST(GU_CurveIntersectTest, NearestParametersEvaluateToTheNearestPlaces)
{
    // The point nearest a point off the curve, and the pair nearest a line
    // above the curve (a polygon edge and a NURB line): the curve's highest
    // point, the line's point straight above it.
    const std::vector<ciReference> &refs = ciReferences();
    ASSERT_EQ(refs.size(), ciCases().size());
    for (size_t ci = 0; ci < ciCases().size(); ci++) {
        const ciCase &c = ciCases()[ci];
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Curve *curve = ciMake(d, c);
        ASSERT_NE(curve, nullptr);
        GU_Primitive *gu = GUprimitive(curve);
        const UT_Vector4 p(ciNearPoint.x(), ciNearPoint.y(), ciNearPoint.z(), 1);
        const UT_Vector4 near = ciAt(*curve, float(refs[ci].nearest));
        float dist = -1, u = -1;
        ASSERT_NE(gu->minimumDistanceToPoint(ciNearPoint, 10, &dist, &u), 0);
        EXPECT_NEAR(dist, gufit::dist3(near, p), 1e-4f);
        EXPECT_NEAR(gufit::dist3(ciAt(*curve, u), p), dist, 1e-4f);
        EXPECT_LT(gufit::dist3(ciAt(*curve, u), near), 2e-3f);

        const UT_Vector4 top = ciAt(*curve, float(refs[ci].top));
        for (ciOther kind : {ciOther::Edge, ciOther::NURBLine}) {
            SCOPED_TRACE(ciOtherNames[int(kind)]);
            GEO_Primitive *other = ciOtherPrim(d, kind, ciAbove);
            float pairDist = -1, u1 = -1, u2 = -1;
            ASSERT_NE(gu->minimumDistance(GUprimitive(other), 10, &pairDist, &u1, nullptr, &u2),
                      0);
            const UT_Vector4 P = ciAt(*curve, u1), Q = ciOtherAt(*other, kind, u2, 0);
            // The pair's distance is refined within one span pair: a top
            // just across a span's end from the pair first found is met to
            // within 1e-3, and its place along the flat top to the square
            // root of that. The parameters evaluate to the distance given.
            EXPECT_NEAR(pairDist, ciAbove - top.y(), 1e-3f);
            EXPECT_NEAR(gufit::dist3(P, Q), pairDist, 1e-4f);
            EXPECT_LT(gufit::dist3(P, top), 5e-2f);
            EXPECT_NEAR(Q.x(), P.x(), 5e-2f);
            d.deletePrimitive(other, 1);
        }
    }
}

// A query whose tree cannot be built (the synth's memory budget refuses its
// leaves) fails with the budget's error: the crossing query answers -1 (its
// error result) and the nearest-pair query finds nothing, instead of an
// empty tree answering "no crossing". With room both find the crossing.
TEST(GU_CurveIntersectTest, RefusedTreesFailTheQueriesWithTheBudgetsError)
{
    struct LimitGuard {
        ~LimitGuard()
        {
            UT_MemoryBudget::setLimit(0);
            UTgetErrorManager()->clearErrors();
        }
    } guard;
    auto budgetError = [] { return gutest::threadErrorNames("memory budget"); };
    const ciCase *arc = nullptr;
    for (const ciCase &c : ciCases())
        if (std::string(c.name) == "open cubic arc")
            arc = &c;
    ASSERT_NE(arc, nullptr);
    GU_Detail d;
    GEO_Curve *curve = ciMake(d, *arc);
    ASSERT_NE(curve, nullptr);
    GU_Primitive *gu = GUprimitive(curve);
    const struct {
        const char *name;
        bool room;
    } limits[] = {{"no room", false}, {"room", true}};
    for (const auto &l : limits) {
        SCOPED_TRACE(l.name);
        for (int ok = 0; ok < 3; ok++) {
            const ciOther kind = ciOther(ok);
            SCOPED_TRACE(ciOtherNames[ok]);
            GEO_Primitive *other = ciOtherPrim(d, kind, ciLines[0]);
            ASSERT_NE(other, nullptr);
            UTgetErrorManager()->clearErrors();
            UT_MemoryBudget::setLimit(l.room ? 0 : UT_MemoryBudget::getHeld() + 16);
            std::vector<UT_Vector4> ha, hb;
            const int n = gu->intersect(*GUprimitive(other), ha, hb, 1e-3f);
            // The nearest pair of a curve and a surface has no leaf pairing:
            // the pair query is asked of the faces only.
            float dist = kind == ciOther::Plane ? 0 : -1;
            const int near = kind == ciOther::Plane
                                 ? (l.room ? 1 : 0)
                                 : gu->minimumDistance(GUprimitive(other), 10, &dist);
            // The polygon's own query runs its edge runs against the curve.
            std::vector<UT_Vector4> pa, pb;
            const int back = kind == ciOther::Edge
                                 ? GUprimitive(other)->intersect(*gu, pa, pb, 1e-3f)
                                 : (l.room ? 1 : -1);
            UT_MemoryBudget::setLimit(0);
            if (l.room) {
                EXPECT_GE(n, 1);
                EXPECT_EQ(near, 1);
                EXPECT_NEAR(dist, 0, 1e-3f);
                EXPECT_GE(back, 1);
                EXPECT_FALSE(budgetError());
            } else {
                EXPECT_EQ(n, -1);
                EXPECT_TRUE(ha.empty());
                EXPECT_EQ(near, 0);
                EXPECT_EQ(back, -1);
                EXPECT_TRUE(budgetError());
            }
            d.deletePrimitive(other, 1);
        }
    }
}
