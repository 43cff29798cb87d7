// Coons patches, exact revolves and shape-preserving skins against
// OpenCASCADE's answers for the same inputs (GeomFill_BSplineCurves in the
// Coons style, Geom_SurfaceOfRevolution, and the smooth loft of
// BRepOffsetAPI_ThruSections), written by
// tests/references/ref_curve_surfaces.cpp into
// tests/references/fixtures/curve_surfaces.txt.
#include "GU_CurveFitSupport.h"
#include "geo/GB_Basis.h"
#include "geo/GEO_PrimNURBMesh.h"
#include "gu/GU_Cap.h"
#include "gu/GU_Detail.h"
#include "gu/spline/GU_Revolve.h"
#include "gu/spline/GU_Skin.h"
#include "tests/support/KvTestSupport.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const char *const CS_FIXTURE = "tests/references/fixtures/curve_surfaces.txt";

class GU_CurveSurfaceReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { UTgetErrorManager()->clearErrors(); }
    void TearDown() override { UTgetErrorManager()->clearErrors(); }
};

GU_PrimNURBCurve *csCurve(GU_Detail &d, const std::vector<UT_Vector4> &pts)
{
    const int n = int(pts.size());
    std::vector<float> knots(4, 0.0f);
    for (int i = 1; i < n - 3; i++)
        knots.push_back(float(i) / float(n - 3));
    knots.insert(knots.end(), 4, 1.0f);
    return gufit::makeCurve(d, pts, knots, 4);
}

// The point of the surface at fractions (fu, fv) of its valid ranges.
UT_Vector4 csAt(const GEO_PrimNURBMesh &s, float fu, float fv)
{
    int a, b;
    s.getUBasis()->getValidInterval(a, b);
    const float u0 = s.getUBasis()->getKnot(a), u1 = s.getUBasis()->getKnot(b);
    s.getVBasis()->getValidInterval(a, b);
    const float v0 = s.getVBasis()->getKnot(a), v1 = s.getVBasis()->getKnot(b);
    UT_Vector4 p(0, 0, 0, 1);
    s.evaluateSpline(u0 + fu * (u1 - u0), v0 + fv * (v1 - v0), p, 0, 0);
    return p;
}

UT_Vector4 csPoint(const std::vector<double> &r, size_t at)
{
    return UT_Vector4(float(r[at]), float(r[at + 1]), float(r[at + 2]), 1);
}

float csToLine(const UT_Vector4 &p, const std::vector<UT_Vector4> &line)
{
    float best = 1e30f;
    for (size_t i = 0; i + 1 < line.size(); i++) {
        const UT_Vector4 &a = line[i], &b = line[i + 1];
        const float ex = b.x() - a.x(), ey = b.y() - a.y(), ez = b.z() - a.z();
        const float len2 = ex * ex + ey * ey + ez * ez;
        float t = len2 > 0 ? ((p.x() - a.x()) * ex + (p.y() - a.y()) * ey +
                              (p.z() - a.z()) * ez) / len2
                           : 0.0f;
        t = std::min(1.0f, std::max(0.0f, t));
        best = std::min(best, gufit::dist3(p, UT_Vector4(a.x() + t * ex, a.y() + t * ey,
                                                         a.z() + t * ez, 1)));
    }
    return best;
}

} // namespace

TEST_F(GU_CurveSurfaceReferenceTest, CoonsPatchMeetsGeomFillCoonsStyleWhereTheBlendsAgree)
{
    const auto ref = kvtest::loadTaggedRecords(CS_FIXTURE, "coons");
    ASSERT_EQ(ref.size(), 121u);
    GU_Detail d;
    auto *c1 = csCurve(d, {{0, 0, 0, 1}, {1, 0, 0.5f, 1}, {2, 0, -0.3f, 1}, {3, 0, 0, 1}});
    auto *c2 = csCurve(d, {{3, 0, 0, 1}, {3.4f, 0.7f, 0.2f, 1}, {3.2f, 1.4f, -0.4f, 1}, {3, 2, 0, 1}});
    auto *c3 = csCurve(d, {{3, 2, 0, 1}, {2, 2.3f, 0.6f, 1}, {1, 1.8f, 0.1f, 1}, {0, 2, 0, 1}});
    auto *c4 = csCurve(d, {{0, 2, 0, 1}, {-0.3f, 1.3f, 0.3f, 1}, {0.2f, 0.6f, -0.2f, 1}, {0, 0, 0, 1}});
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.coonsSurface(4, c1, c4, c3, c2, nullptr));
    ASSERT_NE(s, nullptr);
    // OpenCASCADE's Coons style blends the four sides with cubic Hermite
    // weights 3t^2 - 2t^3 (its samples equal that Boolean sum), ours with
    // the linear weights of the bilinearly blended patch (tests/gu/
    // coons_ref.py): the two meet on the boundaries and where both
    // parameters are 0, 1/2 or 1. The surfaces may run their parameters
    // differently: the mapping of OpenCASCADE's fractions onto ours that
    // fits best, then every sample there.
    std::vector<std::vector<double>> shared;
    auto edge = [](double f) { return f == 0.0 || f == 1.0; };
    auto node = [](double f) { return f == 0.0 || f == 0.5 || f == 1.0; };
    for (const auto &r : ref)
        if (edge(r[0]) || edge(r[1]) || (node(r[0]) && node(r[1])))
            shared.push_back(r);
    ASSERT_EQ(shared.size(), 41u);
    auto mapped = [](int m, float fu, float fv, float &a, float &b) {
        const float x = m & 1 ? 1 - fu : fu, y = m & 2 ? 1 - fv : fv;
        a = m & 4 ? y : x;
        b = m & 4 ? x : y;
    };
    int best = -1;
    float bestErr = 1e30f;
    for (int m = 0; m < 8; m++) {
        float worst = 0;
        for (const auto &r : shared) {
            float a, b;
            mapped(m, float(r[0]), float(r[1]), a, b);
            worst = std::max(worst, gufit::dist3(csAt(*s, a, b), csPoint(r, 2)));
        }
        if (worst < bestErr) {
            bestErr = worst;
            best = m;
        }
    }
    ASSERT_GE(best, 0);
    EXPECT_LT(bestErr, 1e-5f) << "mapping " << best;
}

TEST_F(GU_CurveSurfaceReferenceTest, ExactRevolveEqualsSurfaceOfRevolution)
{
    const auto ref = kvtest::loadTaggedRecords(CS_FIXTURE, "revolve");
    ASSERT_EQ(ref.size(), 125u);
    GU_Detail d;
    const float k = 0.5522847f * 2.0f;
    csCurve(d, {{2.5f, 0, 0, 1}, {2.5f, k, 0, 1}, {0.5f + k, 2, 0, 1}, {0.5f, 2, 0, 1}});
    GU_RevolveParms parms;
    parms.type = GU_REVOLVE_CLOSED;
    parms.order = 4;
    GU_CapParms caps;
    for (int i = 0; i < 4; i++)
        caps.type[i] = GU_CAP_NONE;
    ASSERT_EQ(d.revolve(parms, caps), 1);
    GEO_PrimNURBMesh *s = nullptr;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        if (auto *m = dynamic_cast<GEO_PrimNURBMesh *>(d.primitive(i)))
            s = m;
    ASSERT_NE(s, nullptr);
    float quarters = 0, anywhere = 0;
    for (const auto &r : ref) {
        const float t = float(r[0]), angle = float(r[1]);
        const UT_Vector4 want = csPoint(r, 2);
        // A quarter turn is a quarter of the columns' range, in the same
        // sense; the exact circle starts a quarter turn before the profile
        // (at C + R x axis), so the profile itself is the column at 1/4.
        const float turns = angle / float(2 * M_PI);
        if (std::fabs(turns * 4 - std::round(turns * 4)) < 1e-6f) {
            UT_Vector4 got;
            s->evaluate(got, std::fmod(turns + 0.25f, 1.0f), t, 0, 0);
            quarters = std::max(quarters, gufit::dist3(got, want));
        }
        // Every sample lies on the surface: the nearest point of the row
        // at t, searched densely and then narrowed.
        float bu = 0, bd = 1e30f;
        for (int i = 0; i <= 720; i++) {
            UT_Vector4 p;
            s->evaluate(p, float(i) / 720.0f, t, 0, 0);
            const float dd = gufit::dist3(p, want);
            if (dd < bd) {
                bd = dd;
                bu = float(i) / 720.0f;
            }
        }
        float lo = std::max(0.0f, bu - 1.0f / 720.0f), hi = std::min(1.0f, bu + 1.0f / 720.0f);
        for (int it = 0; it < 60; it++) {
            const float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            UT_Vector4 p1, p2;
            s->evaluate(p1, m1, t, 0, 0);
            s->evaluate(p2, m2, t, 0, 0);
            if (gufit::dist3(p1, want) < gufit::dist3(p2, want))
                hi = m2;
            else
                lo = m1;
        }
        UT_Vector4 p;
        s->evaluate(p, 0.5f * (lo + hi), t, 0, 0);
        anywhere = std::max(anywhere, gufit::dist3(p, want));
    }
    EXPECT_LT(quarters, 1e-5f);
    EXPECT_LT(anywhere, 1e-5f);
}

TEST_F(GU_CurveSurfaceReferenceTest, ShapePreservingSkinPassesTheLoftsSections)
{
    const auto sections = kvtest::loadTaggedRecords(CS_FIXTURE, "skin_section");
    const auto middles = kvtest::loadTaggedRecords(CS_FIXTURE, "skin_middle");
    ASSERT_EQ(sections.size(), 4u);
    ASSERT_EQ(middles.size(), 3u);
    GU_Detail d;
    for (int i = 0; i < 4; i++) {
        // The skin test's sections: five CVs along x at height 1.5 i.
        const float scale = 1.0f + 0.2f * float(i);
        std::vector<UT_Vector4> pts;
        for (int j = 0; j < 5; j++)
            pts.emplace_back(float(j) * scale + 0.3f * float(i * i),
                             0.4f * std::sin(float(i + j)), 1.5f * float(i) + 0.1f * float(j),
                             1.0f);
        csCurve(d, pts);
    }
    GU_SkinParms parms;
    parms.vOrder = 0;
    parms.preserveShape = 1;
    auto *s = dynamic_cast<GEO_PrimNURBMesh *>(d.applySkin(parms));
    ASSERT_NE(s, nullptr);
    // Our row through section k: the fraction of the V range where the
    // skin meets the section's middle.
    auto row = [&](float fv) {
        std::vector<UT_Vector4> line;
        for (int i = 0; i <= 400; i++)
            line.push_back(csAt(*s, float(i) / 400.0f, fv));
        return line;
    };
    std::vector<float> at;
    for (const auto &r : sections) {
        const UT_Vector4 mid = csPoint(r, 1 + 3 * 10);
        float lo = 0, hi = 1;
        float bv = 0, bd = 1e30f;
        for (int i = 0; i <= 300; i++) {
            const float dd = gufit::dist3(csAt(*s, 0.5f, float(i) / 300.0f), mid);
            if (dd < bd) {
                bd = dd;
                bv = float(i) / 300.0f;
            }
        }
        lo = std::max(0.0f, bv - 1.0f / 300.0f);
        hi = std::min(1.0f, bv + 1.0f / 300.0f);
        for (int it = 0; it < 60; it++) {
            const float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
            if (gufit::dist3(csAt(*s, 0.5f, m1), mid) < gufit::dist3(csAt(*s, 0.5f, m2), mid))
                hi = m2;
            else
                lo = m1;
        }
        at.push_back(0.5f * (lo + hi));
    }
    // Both surfaces pass through the same sections: every point of the
    // loft's iso-line through a section lies on our row there.
    for (size_t k = 0; k < 4; k++) {
        SCOPED_TRACE(::testing::Message() << "section " << k);
        const std::vector<UT_Vector4> line = row(at[k]);
        float worst = 0;
        for (size_t j = 0; j < 21; j++)
            worst = std::max(worst, csToLine(csPoint(sections[k], 1 + 3 * j), line));
        EXPECT_LT(worst, 1e-4f);
    }
    // Between the sections the two interpolations differ (a natural cubic
    // through the rows against the loft's C2 approximation); halfway they
    // stay within a few hundredths of the 1.5 section spacing.
    for (size_t k = 0; k < 3; k++) {
        SCOPED_TRACE(::testing::Message() << "between " << k << " and " << k + 1);
        const std::vector<UT_Vector4> line = row(0.5f * (at[k] + at[k + 1]));
        float worst = 0;
        for (size_t j = 0; j < 21; j++)
            worst = std::max(worst, csToLine(csPoint(middles[k], 1 + 3 * j), line));
        EXPECT_LT(worst, 0.05f);
        RecordProperty(("middle_" + std::to_string(k)).c_str(), std::to_string(worst));
    }
}
