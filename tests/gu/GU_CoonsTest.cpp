// Coons patches of polygon boundaries against numpy's bilinearly blended
// Coons surface (tests/gu/coons_ref.py), for positions and point values,
// the placed opposite boundaries, and interruption (the patch made so far
// is returned).
#include "gu/spline/GU_Skin.h"

#include "GU_CurveFitSupport.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Hull.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GU_CoonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
    void TearDown() override
    {
        gutest::stopWatchingPolls();
        UTgetErrorManager()->clearErrors();
    }
};

using Curve = std::function<UT_Vector4(float)>;

GEO_Face *coonsPoly(GU_Detail &d, const Curve &f, int n, bool reversed = false)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, n, 1, 1);
    for (int i = 0; i < n; i++) {
        const float t = float(i) / float(n - 1);
        p->getVertex(unsigned(i)).getPt()->setPos(f(reversed ? 1.0f - t : t));
    }
    return p;
}

// A curved quad: corners (0,0,0) (4,0,0) (0,2,0) (4,2,0), bulging sides.
UT_Vector4 uaAt(float t) { return UT_Vector4(4 * t, 0, std::sin(3.1416f * t), 1); }
UT_Vector4 ubAt(float t) { return UT_Vector4(4 * t, 2 + 0.5f * t * (1 - t), 0, 1); }
UT_Vector4 vaAt(float t) { return UT_Vector4(-0.7f * t * (1 - t), 2 * t, 0, 1); }
UT_Vector4 vbAt(float t) { return UT_Vector4(4, 2 * t, t * (1 - t), 1); }

void writeRows(std::ostream &os, const Curve &f, int n)
{
    for (int i = 0; i < n; i++) {
        const UT_Vector4 p = f(float(i) / float(n - 1));
        os << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
}

// The reference patch of the four boundaries laid out as given, n rows of
// m points (the Coons surface of numpy's transcription).
std::vector<std::vector<double>> coonsReference(int n, int m, const Curve &vb)
{
    std::ostringstream req;
    req << n << " " << m << "\n";
    writeRows(req, uaAt, m);
    writeRows(req, ubAt, m);
    writeRows(req, vaAt, n);
    writeRows(req, vb, n);
    return gufit::runReference(req.str(), "coons_ref.py");
}

} // namespace

TEST_F(GU_CoonsTest, FourPolygonBoundariesInAnyDirection)
{
    const int n = 3, m = 5;
    const std::vector<std::vector<double>> ref = coonsReference(n, m, vbAt);
    ASSERT_EQ(int(ref.size()), n * m);

    struct Case {
        const char *name;
        bool revUA, revUB, revVA, revVB, swapV;
    };
    const Case cases[] = {
        {"as laid out", false, false, false, false, false},
        {"uB and vB reversed", false, true, false, true, false},
        {"uA reversed, v boundaries swapped", true, false, true, false, true},
        {"everything reversed", true, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Face *ua = coonsPoly(d, uaAt, m, c.revUA);
        GEO_Face *ub = coonsPoly(d, ubAt, m, c.revUB);
        GEO_Face *va = coonsPoly(d, vaAt, n, c.revVA);
        GEO_Face *vb = coonsPoly(d, vbAt, n, c.revVB);
        if (c.swapV)
            std::swap(va, vb);
        const unsigned prims = d.numPrimitives(), points = d.numPoints();
        auto *h = dynamic_cast<GEO_Hull *>(d.coonsSurface(4, ua, va, ub, vb, nullptr));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->getTypeId(), unsigned(GEOPRIMMESH));
        ASSERT_EQ(int(h->getNumRows()), n);
        ASSERT_EQ(int(h->getNumCols()), m);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < m; j++) {
                SCOPED_TRACE(::testing::Message() << i << "," << j);
                const UT_Vector4 &p = h->getVertex(unsigned(i), unsigned(j)).getPos();
                // A reversed uA lays the patch out from its own start.
                const int col = c.revUA ? m - 1 - j : j;
                const std::vector<double> &w = ref[size_t(i * m + col)];
                EXPECT_NEAR(p.x(), w[0], 1e-5);
                EXPECT_NEAR(p.y(), w[1], 1e-5);
                EXPECT_NEAR(p.z(), w[2], 1e-5);
            }
        // Only the patch and its own points are left beside the inputs.
        EXPECT_EQ(d.numPrimitives(), prims + 1);
        EXPECT_EQ(d.numPoints(), points + unsigned(n * m));
        EXPECT_EQ(d.primitiveGroups().head(), nullptr);
    }
}

TEST_F(GU_CoonsTest, PointValuesFollowTheSameSum)
{
    // Every boundary point carries Cd = (x z, y^2, x + y), so the corners
    // the boundaries share agree; the patch's values are the same blended
    // sum as its positions, here of the boundaries' colours.
    auto colour = [](const UT_Vector4 &p) {
        return UT_Vector4(p.x() * p.z(), p.y() * p.y(), p.x() + p.y(), 1);
    };
    const int n = 3, m = 5;
    GU_Detail d;
    const float white[3] = {1, 1, 1};
    const int off = d.addAttribute("Cd", 12, GB_ATTRIB_FLOAT, white, GEO_POINT_DICT);
    ASSERT_GE(off, 0);
    GEO_Face *faces[4] = {coonsPoly(d, uaAt, m), coonsPoly(d, ubAt, m), coonsPoly(d, vaAt, n),
                          coonsPoly(d, vbAt, n)};
    std::ostringstream rows;
    rows.precision(9);
    rows << n << " " << m << "\n";
    for (GEO_Face *f : faces)
        for (int i = 0; i < f->getVertexCount(); i++) {
            GEO_Point *pt = f->getVertex(unsigned(i)).getPt();
            const UT_Vector4 c = colour(pt->getPos());
            float *cd = pt->getData().floatAt(off);
            cd[0] = c.x();
            cd[1] = c.y();
            cd[2] = c.z();
            rows << c.x() << " " << c.y() << " " << c.z() << "\n";
        }
    const std::vector<std::vector<double>> ref = gufit::runReference(rows.str(), "coons_ref.py");
    ASSERT_EQ(int(ref.size()), n * m);
    auto *h = dynamic_cast<GEO_Hull *>(
        d.coonsSurface(4, faces[0], faces[2], faces[1], faces[3], nullptr));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(int(h->getNumRows()), n);
    ASSERT_EQ(int(h->getNumCols()), m);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) {
            SCOPED_TRACE(::testing::Message() << i << "," << j);
            const float *cd = h->getVertex(unsigned(i), unsigned(j)).getPt()->getData().floatAt(off);
            const std::vector<double> &w = ref[size_t(i * m + j)];
            // uA ends at z = sin(3.1416), not quite the 0 where vB starts:
            // the patch's corner is their average.
            EXPECT_NEAR(cd[0], w[0], 1e-4);
            EXPECT_NEAR(cd[1], w[1], 1e-4);
            EXPECT_NEAR(cd[2], w[2], 1e-4);
        }
}

TEST_F(GU_CoonsTest, TwoBoundariesShiftTheFirstAlongTheSecond)
{
    GU_Detail d;
    const int n = 4, m = 5;
    GEO_Face *ua = coonsPoly(d, uaAt, m);
    GEO_Face *va = coonsPoly(d, vaAt, n);
    auto *h = dynamic_cast<GEO_Hull *>(d.coonsSurface(4, ua, va, nullptr, nullptr, nullptr));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(int(h->getNumRows()), n);
    ASSERT_EQ(int(h->getNumCols()), m);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) {
            SCOPED_TRACE(::testing::Message() << i << "," << j);
            const UT_Vector4 want =
                uaAt(float(j) / float(m - 1)) + vaAt(float(i) / float(n - 1)) - vaAt(0);
            EXPECT_LT(gufit::dist3(h->getVertex(unsigned(i), unsigned(j)).getPos(), want), 1e-5);
        }
}

namespace {

// The scope whose polls are counted, and the poll of it that interrupts
// (the opening of a nested scope polls too: it is the scope's first).
struct CoonsStop {
    const char *label = nullptr;
    int at = 0;
    int seen = 0;
};

CoonsStop &coonsStop()
{
    static CoonsStop stop;
    return stop;
}

void coonsStopAt(UT_Interrupt *me, int code, const char *)
{
    CoonsStop &s = coonsStop();
    const char *active = me->getActiveLabel();
    if (code == UT_INTERRUPT_POLL && s.label && active && std::string(active) == s.label &&
        ++s.seen == s.at)
        me->interrupt(0);
}

} // namespace

// An interruption inside the compatibility step is that step's failure:
// GU 23 and no patch, nothing left behind. An interruption of a filling
// loop stops it (and, the cook's interrupt staying raised, every loop
// after it): the patch is still returned, with the values made so far and
// no error of its own. Interrupted in "Computing CVs" at the poll after
// its first step, the points before it (a whole number of 256-point runs, row by row) are
// the Coons patch of numpy's transcription and the rest keep the bilinear
// surface through the corners; interrupted earlier, the combination never
// runs and the first and last rows are the bilinear surface's.
TEST_F(GU_CoonsTest, InterruptionKeepsThePatchMadeSoFar)
{
    const int n = 24, m = 30;
    const std::vector<std::vector<double>> coons = coonsReference(n, m, vbAt);
    ASSERT_EQ(int(coons.size()), n * m);
    auto bilinear = [&](int i, int j) {
        const double s = double(j) / (m - 1), t = double(i) / (n - 1);
        const UT_Vector4 c00 = uaAt(0), c01 = uaAt(1), c10 = ubAt(0), c11 = ubAt(1);
        std::vector<double> p(3);
        for (int k = 0; k < 3; k++)
            p[size_t(k)] = (1 - t) * (1 - s) * c00[k] + (1 - t) * s * c01[k] +
                           t * (1 - s) * c10[k] + t * s * c11[k];
        return p;
    };
    auto near = [](const UT_Vector4 &p, const std::vector<double> &w) {
        return std::fabs(p.x() - w[0]) < 1e-4 && std::fabs(p.y() - w[1]) < 1e-4 &&
               std::fabs(p.z() - w[2]) < 1e-4;
    };
    struct Case {
        const char *label;
        int at;
        bool patch;
    };
    const Case cases[] = {
        {"Making Faces Compatible", 1, false},
        {"Making Faces Compatible", 4, false},
        {"Building U Hull", 1, true},
        {"Building U Hull", 2, true},
        {"Building V Hull", 1, true},
        {"Building UV Hull", 1, true},
        {"Computing CVs", 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.label << " at poll " << c.at);
        UTgetErrorManager()->clearErrors();
        GU_Detail d;
        GEO_Face *ua = coonsPoly(d, uaAt, m);
        GEO_Face *ub = coonsPoly(d, ubAt, m);
        GEO_Face *va = coonsPoly(d, vaAt, n);
        GEO_Face *vb = coonsPoly(d, vbAt, n);
        const unsigned prims = d.numPrimitives(), points = d.numPoints();
        UT_Interrupt *intr = UTgetInterrupt();
        coonsStop() = CoonsStop{c.label, c.at, 0};
        intr->setEnabled(1, 0);
        intr->setCallback(coonsStopAt);
        // The cook's own operation around the patch, as in a cook: once
        // raised, the interrupt holds until it ends.
        intr->opStart("Cooking");
        auto *h = dynamic_cast<GEO_Hull *>(d.coonsSurface(4, ua, va, ub, vb, intr));
        intr->opEnd();
        const int seen = coonsStop().seen;
        gutest::stopWatchingPolls();
        ASSERT_GE(seen, c.at) << "the scope polls fewer times";
        if (!c.patch) {
            EXPECT_EQ(h, nullptr);
            EXPECT_GE(UTfindError("GU", 23), 0);
            EXPECT_EQ(d.numPrimitives(), prims);
            EXPECT_EQ(d.numPoints(), points);
            EXPECT_EQ(d.primitiveGroups().head(), nullptr);
            continue;
        }
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(UTgetErrorManager()->getSeverity(), UT_SEVERITY_NONE);
        ASSERT_EQ(int(h->getNumRows()), n);
        ASSERT_EQ(int(h->getNumCols()), m);
        // The copies and the two ruled hulls went with their points.
        EXPECT_EQ(d.numPrimitives(), prims + 1);
        EXPECT_EQ(d.numPoints(), points + unsigned(n * m));
        EXPECT_EQ(d.primitiveGroups().head(), nullptr);
        auto at = [&](int k) -> const UT_Vector4 & {
            return h->getVertex(unsigned(k / m), unsigned(k % m)).getPos();
        };
        if (std::string(c.label) == "Computing CVs") {
            int made = 0;
            while (made < n * m && near(at(made), coons[size_t(made)]))
                made++;
            EXPECT_GT(made, 0);
            EXPECT_LT(made, n * m);
            EXPECT_EQ(made % 256, 0) << made;
            for (int k = made; k < n * m; k++) {
                SCOPED_TRACE(k);
                EXPECT_TRUE(near(at(k), bilinear(k / m, k % m)));
            }
        } else {
            for (int i : {0, n - 1})
                for (int j = 0; j < m; j++) {
                    SCOPED_TRACE(::testing::Message() << i << "," << j);
                    EXPECT_TRUE(near(at(i * m + j), bilinear(i, j)));
                }
        }
    }
}

TEST_F(GU_CoonsTest, NurbBoundariesWithDifferentKnots)
{
    // Cubic boundaries meeting at the corners (0,0,0) (3,0,0) (0,2,0)
    // (3,2,0); uB has other inner knots than uA.
    struct Bound {
        std::vector<float> knots;
        std::vector<UT_Vector4> cvs;
    };
    const Bound b[4] = {
        {{0, 0, 0, 0, 0.5f, 1, 1, 1, 1},
         {{0, 0, 0, 1}, {0.7f, -0.3f, 0.5f, 1}, {1.5f, 0.2f, -0.4f, 1}, {2.2f, 0, 0.3f, 1},
          {3, 0, 0, 1}}},
        {{0, 0, 0, 0, 0.3f, 1, 1, 1, 1},
         {{0, 2, 0, 1}, {1, 2.4f, 0.2f, 1}, {1.6f, 1.8f, 0.1f, 1}, {2.4f, 2.2f, -0.3f, 1},
          {3, 2, 0, 1}}},
        {{0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0, 1}, {-0.4f, 0.7f, 0.3f, 1}, {0.2f, 1.4f, 0, 1},
                                    {0, 2, 0, 1}}},
        {{0, 0, 0, 0, 1, 1, 1, 1}, {{3, 0, 0, 1}, {3.3f, 0.6f, -0.2f, 1}, {2.9f, 1.3f, 0.4f, 1},
                                    {3, 2, 0, 1}}},
    };
    std::ostringstream req;
    req << "nurbs\n";
    GU_Detail d;
    GEO_Face *f[4];
    for (int i = 0; i < 4; i++) {
        f[i] = gufit::makeCurve(d, b[i].cvs, b[i].knots, 4);
        for (float k : b[i].knots)
            req << k << " ";
        req << "\n" << b[i].cvs.size() << "\n";
        for (const UT_Vector4 &p : b[i].cvs)
            req << p.x() << " " << p.y() << " " << p.z() << "\n";
    }
    const int nu = 7, nv = 5;
    req << nu << " " << nv << "\n";
    const auto ref = gufit::runReference(req.str(), "coons_ref.py");
    ASSERT_EQ(int(ref.size()), nu * nv);
    auto *s = dynamic_cast<GEO_SplineSurface *>(d.coonsSurface(4, f[0], f[2], f[1], f[3], nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTypeId(), unsigned(GEOPRIMNURBSURF));
    for (int j = 0; j < nv; j++)
        for (int i = 0; i < nu; i++) {
            SCOPED_TRACE(::testing::Message() << i << "," << j);
            UT_Vector4 p;
            ASSERT_GE(s->evaluateSpline(float(i) / float(nu - 1), float(j) / float(nv - 1), p, 0, 0),
                      0);
            const std::vector<double> &w = ref[size_t(j * nu + i)];
            EXPECT_NEAR(p.x(), w[0], 1e-4);
            EXPECT_NEAR(p.y(), w[1], 1e-4);
            EXPECT_NEAR(p.z(), w[2], 1e-4);
        }
}

TEST_F(GU_CoonsTest, RationalBoundaryKeepsItsCircle)
{
    // uA is the rational quadratic quarter circle of radius 2 about the
    // origin from (2, 0) to (0, 2); the other sides are straight lines to
    // the point (3, 3). The patch is rational and its first row is the
    // exact arc; all-weight-1 boundaries give a non-rational patch.
    for (int weighted : {1, 0}) {
        SCOPED_TRACE(weighted);
        GU_Detail d;
        const float w = weighted ? 0.70710677f : 1.0f;
        auto *ua = gufit::makeCurve(d, {{2, 0, 0, 1}, {2, 2, 0, w}, {0, 2, 0, 1}}, {0, 0, 0, 1, 1, 1}, 3);
        auto *va = gufit::makeCurve(d, {{2, 0, 0, 1}, {2.5f, 1.5f, 0, 1}, {3, 3, 0, 1}}, {0, 0, 0, 1, 1, 1}, 3);
        auto *vb = gufit::makeCurve(d, {{0, 2, 0, 1}, {1.5f, 2.5f, 0, 1}, {3, 3, 0, 1}},
                                    {0, 0, 0, 1, 1, 1}, 3);
        auto *s =
            dynamic_cast<GEO_SplineSurface *>(d.coonsSurface(4, ua, va, nullptr, vb, nullptr));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->isRational() != 0, weighted != 0);
        float worst = 0;
        for (int k = 0; k <= 20; k++) {
            UT_Vector4 p, q;
            ASSERT_GE(s->evaluateSpline(float(k) / 20.0f, 0.0f, p, 0, 0), 0);
            ua->evaluate(q, float(k) / 20.0f, 0, 0, 0);
            worst = std::max(worst, gufit::dist3(p, q));
            if (weighted) {
                EXPECT_NEAR(std::sqrt(p.x() * p.x() + p.y() * p.y()), 2.0f, 1e-5f) << k;
            }
        }
        EXPECT_LT(worst, 1e-5f);
    }
}

// The operations a patch of NURB boundaries runs, in order, whether the
// boundaries of a direction share their knots or not: the ruled hull of
// each direction, the bilinear hull, and their sum (the compatibility step
// before them may run operations of its own).
namespace {
std::vector<std::string> &coonsLabels()
{
    static std::vector<std::string> labels;
    return labels;
}
} // namespace

TEST_F(GU_CoonsTest, NurbPatchBuildsItsThreeHulls)
{
    const std::vector<float> k = {0, 0, 0, 0, 0.3f, 0.7f, 1, 1, 1, 1};
    const std::vector<float> other = {0, 0, 0, 0, 0.5f, 0.6f, 1, 1, 1, 1};
    for (bool same : {true, false}) {
        SCOPED_TRACE(same ? "shared knots" : "other knots");
        GU_Detail d;
        auto *ua = gufit::makeCurve(
            d, {{0, 0, 0, 1}, {1, 0, 0.5f, 1}, {2, 0, -0.2f, 1}, {3, 0, 0.4f, 1}, {4, 0, 0, 1}, {5, 0, 0, 1}},
            k, 4);
        auto *ub = gufit::makeCurve(
            d, {{0, 4, 0, 1}, {1, 4, 0.2f, 1}, {2, 4.5f, 0, 1}, {3, 4, 0.1f, 1}, {4, 4, 0.3f, 1}, {5, 4, 0, 1}},
            same ? k : other, 4);
        auto *va = gufit::makeCurve(
            d, {{0, 0, 0, 1}, {0.1f, 1, 0, 1}, {0, 2, 0.3f, 1}, {-0.2f, 3, 0, 1}, {0, 3.5f, 0.1f, 1}, {0, 4, 0, 1}},
            k, 4);
        auto *vb = gufit::makeCurve(
            d, {{5, 0, 0, 1}, {5.1f, 1, 0.2f, 1}, {5, 2, 0, 1}, {5.2f, 3, 0, 1}, {5, 3.5f, 0, 1}, {5, 4, 0, 1}},
            k, 4);
        coonsLabels().clear();
        UT_Interrupt *intr = UTgetInterrupt();
        intr->setEnabled(1, 0);
        intr->setCallback([](UT_Interrupt *, int code, const char *label) {
            if ((code == UT_INTERRUPT_START || code == UT_INTERRUPT_PUSH) && label)
                coonsLabels().push_back(label);
        });
        GEO_Primitive *s = d.coonsSurface(4, ua, va, ub, vb, intr);
        gutest::stopWatchingPolls();
        ASSERT_NE(s, nullptr);
        std::vector<std::string> own;
        for (const std::string &l : coonsLabels())
            if (l == "Building U Hull" || l == "Building V Hull" || l == "Building UV Hull" ||
                l == "Computing CVs")
                own.push_back(l);
        EXPECT_EQ(own, (std::vector<std::string>{"Building U Hull", "Building V Hull",
                                                 "Building UV Hull", "Computing CVs"}));
    }
}

// A copy of the boundary (0,0,0) (1,1,0) (2,0,0) placed at the end (0,2,0)
// of the side (0,0,0)-(0,2,0): fitted onto the chord from there to the
// opposite side's end (the chord (2,0,0) turned onto it, scaled by the
// lengths' ratio; the middle point by numpy's Rodrigues rotation about
// x cross chord), only moved when the chords point opposite ways, and
// collapsed onto the side's end when the opposite chord has no length.
TEST_F(GU_CoonsTest, OppositeBoundaryIsPlacedOnTheSides)
{
    auto line = [](GU_Detail &d, std::vector<UT_Vector4> pts) {
        GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), 1, 1);
        for (size_t i = 0; i < pts.size(); i++)
            p->getVertex(unsigned(i)).getPt()->setPos(pts[i]);
        return p;
    };
    struct Case {
        const char *what;
        bool opposite;
        UT_Vector4 oppositeEnd;
        UT_Vector4 want[3];
    };
    const Case cases[] = {
        {"no opposite side: moved", false, {}, {{0, 2, 0, 1}, {1, 3, 0, 1}, {2, 2, 0, 1}}},
        {"turned and scaled",
         true,
         {2, 3, 1, 1},
         {{0, 2, 0, 1}, {0.5f, 3.6123724f, 0.3876276f, 1}, {2, 3, 1, 1}}},
        {"opposite chords: moved", true, {-1, 2, 0, 1}, {{0, 2, 0, 1}, {1, 3, 0, 1}, {2, 2, 0, 1}}},
        {"no opposite chord: one point", true, {0, 2, 0, 1}, {{0, 2, 0, 1}, {0, 2, 0, 1}, {0, 2, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GU_Detail d;
        GEO_Face *boundary = line(d, {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}});
        GEO_Face *side = line(d, {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 2, 0, 1}});
        GEO_Face *opposite =
            c.opposite ? line(d, {{2, 0, 0, 1}, {2, 1, 0.5f, 1}, c.oppositeEnd}) : nullptr;
        GB_PrimitiveGroup *group = d.primitiveGroups().newGroup("placed", 1);
        group->add(side);
        auto *copy = dynamic_cast<GEO_Face *>(boundary->copy());
        ASSERT_NE(copy, nullptr);
        d.buildOppositeBoundary(boundary, side, copy, opposite, group);
        EXPECT_EQ(group->entries(), 1);
        EXPECT_TRUE(group->contains(copy));
        for (unsigned i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            EXPECT_LT(gufit::dist3(copy->getVertex(i).getPos(), c.want[i]), 1e-5f);
            EXPECT_LT(gufit::dist3(boundary->getVertex(i).getPos(),
                                   UT_Vector4(float(i), float(i == 1), 0, 1)),
                      1e-6f);
        }
    }
}

// Two or three boundaries in any direction are turned to meet at their
// corners: the patch is the one of the boundaries as laid out, whose
// missing v boundary is vA moved to the end of uA (numpy's Coons surface).
TEST_F(GU_CoonsTest, TwoOrThreeBoundariesInAnyDirection)
{
    const int n = 3, m = 5;
    auto vbAt = [](float t) { return vaAt(t) + UT_Vector4(4, 0, 0, 0); };
    const std::vector<std::vector<double>> ref = coonsReference(n, m, vbAt);
    ASSERT_EQ(int(ref.size()), n * m);
    struct Case {
        const char *name;
        bool withUB, revUA, revUB, revVA, swapU;
    };
    const Case cases[] = {
        {"uA, vA reversed", false, false, false, true, false},
        {"uA reversed, vA", false, true, false, false, false},
        {"both reversed", false, true, false, true, false},
        {"uA reversed, uB, vA", true, true, false, false, false},
        {"uB reversed", true, false, true, false, false},
        {"u boundaries swapped", true, false, false, false, true},
        {"u boundaries swapped, lower reversed", true, true, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        GEO_Face *ua = coonsPoly(d, uaAt, m, c.revUA);
        GEO_Face *ub = c.withUB ? coonsPoly(d, ubAt, m, c.revUB) : nullptr;
        GEO_Face *va = coonsPoly(d, vaAt, n, c.revVA);
        if (c.swapU)
            std::swap(ua, ub);
        auto *h = dynamic_cast<GEO_Hull *>(d.coonsSurface(4, ua, va, ub, nullptr, nullptr));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(int(h->getNumRows()), n);
        ASSERT_EQ(int(h->getNumCols()), m);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < m; j++) {
                SCOPED_TRACE(::testing::Message() << i << "," << j);
                const UT_Vector4 &p = h->getVertex(unsigned(i), unsigned(j)).getPos();
                // Without uB the patch is uA shifted along vA.
                const UT_Vector4 shifted =
                    uaAt(float(j) / float(m - 1)) + vaAt(float(i) / float(n - 1)) - vaAt(0);
                const std::vector<double> &w = ref[size_t(i * m + j)];
                const UT_Vector4 want =
                    c.withUB ? UT_Vector4(float(w[0]), float(w[1]), float(w[2]), 1) : shifted;
                EXPECT_LT(gufit::dist3(p, want), 1e-4f);
            }
    }
}

// The patch works in groups of its own: a group of the detail under one of
// the working groups' names (a file or a Group operator may name groups
// anything) is neither emptied, taken nor destroyed, and the patch is the
// one made without it.
TEST_F(GU_CoonsTest, GroupsOfTheWorkingNamesAreLeftAlone)
{
    const int n = 3, m = 5;
    const std::vector<std::vector<double>> ref = coonsReference(n, m, vbAt);
    ASSERT_EQ(int(ref.size()), n * m);
    for (const char *name :
         {"__coons_ufaces__", "__coons_vfaces__", "__coons_ucfaces__", "__coons_vcfaces__"}) {
        SCOPED_TRACE(name);
        GU_Detail d;
        GEO_Face *ua = coonsPoly(d, uaAt, m);
        GEO_Face *ub = coonsPoly(d, ubAt, m);
        GEO_Face *va = coonsPoly(d, vaAt, n);
        GEO_Face *vb = coonsPoly(d, vbAt, n);
        // The user's group holds a boundary and a primitive of its own.
        GEO_Face *own = coonsPoly(d, uaAt, 2);
        GB_PrimitiveGroup *user = d.primitiveGroups().newGroup(name, 0);
        user->add(ua);
        user->add(own);
        const unsigned prims = d.numPrimitives();
        auto *h = dynamic_cast<GEO_Hull *>(d.coonsSurface(4, ua, va, ub, vb, nullptr));
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(int(h->getNumRows()), n);
        ASSERT_EQ(int(h->getNumCols()), m);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < m; j++) {
                const UT_Vector4 &p = h->getVertex(unsigned(i), unsigned(j)).getPos();
                const std::vector<double> &w = ref[size_t(i * m + j)];
                EXPECT_NEAR(p.x(), w[0], 1e-5);
                EXPECT_NEAR(p.y(), w[1], 1e-5);
                EXPECT_NEAR(p.z(), w[2], 1e-5);
            }
        EXPECT_EQ(d.numPrimitives(), prims + 1);
        ASSERT_EQ(d.primitiveGroups().find(name), user);
        EXPECT_FALSE(user->isInternal());
        EXPECT_EQ(user->entries(), 2);
        EXPECT_TRUE(user->contains(ua));
        EXPECT_TRUE(user->contains(own));
        EXPECT_EQ(GB_GroupList::following(d.primitiveGroups().head()), nullptr);
    }
}
