// The lattice deformation: cages of several divisions against a numpy
// Bernstein sum (tests/sop/lattice_ref.py), the identity cage, the far
// corner, the extrapolation band, groups, bad divisions and point counts,
// a flat rest cage, and positions that a cook leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Point.h"
#include "gu/GU_Detail.h"
#include "tests/sop/LatticeRef.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

using Points = std::vector<UT_Vector3>;

void latticeFill(GU_Detail &d, const Points &pts)
{
    d.clear();
    for (const UT_Vector3 &p : pts)
        d.appendPoint()->setPos(UT_Vector4(p.x(), p.y(), p.z(), 1.0f));
}

// An (l + 1) x (m + 1) x (n + 1) grid over the box at origin with edges
// size, first index slowest; shear adds y to x, wobble moves every point
// by a fixed pattern.
Points latticeCage(int l, int m, int n, UT_Vector3 origin, UT_Vector3 size,
            float shear = 0.0f, float wobble = 0.0f)
{
    Points pts;
    for (int i = 0; i <= l; i++)
        for (int j = 0; j <= m; j++)
            for (int k = 0; k <= n; k++) {
                UT_Vector3 p(origin.x() + size.x() * i / l,
                             origin.y() + size.y() * j / m,
                             origin.z() + size.z() * k / n);
                p(0) += shear * p.y();
                const int s = i * 7 + j * 3 + k * 5;
                p += UT_Vector3(std::sin(float(s)), std::cos(float(s * 2)),
                                std::sin(float(s * 3 + 1))) *
                     wobble;
                pts.push_back(p);
            }
    return pts;
}

// Points spread over (and a little past) the unit cube.
Points latticeSamples()
{
    Points pts;
    for (int i = 0; i < 40; i++)
        pts.emplace_back(-0.05f + 1.1f * std::fmod(i * 0.618034f, 1.0f),
                         -0.05f + 1.1f * std::fmod(i * 0.414214f, 1.0f),
                         -0.05f + 1.1f * std::fmod(i * 0.732051f, 1.0f));
    return pts;
}

// The argument of the first error of family and code ("-" when none).
std::string latticeArgument(const char *family, int code)
{
    const int i = UTgetErrorManager()->findError(family, code);
    if (i < 0)
        return "-";
    const char *a = UTgetErrorManager()->getError(i)->getArgument();
    return a ? a : "";
}

std::string latticeMessages()
{
    UT_String s;
    UTgetErrorManager()->getErrorMessages(s);
    return s.buffer() ? s.buffer() : "";
}

struct LatticeCase {
    const char *name;
    int l, m, n;
    float shear, wobble;
};

TEST(GU_LatticeDeformTest, PositionsEqualTheBernsteinSum)
{
    const LatticeCase cases[] = {
        {"identity 1x1x1", 1, 1, 1, 0.0f, 0.0f},
        {"identity 3x2x4", 3, 2, 4, 0.0f, 0.0f},
        {"wobbled 2x2x2", 2, 2, 2, 0.0f, 0.15f},
        {"sheared rest, wobbled 3x1x2", 3, 1, 2, 0.3f, 0.1f},
        {"wobbled 5x4x3", 5, 4, 3, 0.0f, 0.2f},
    };
    std::ostringstream text;
    text.precision(9);
    for (const LatticeCase &c : cases) {
        const Points rest = latticeCage(c.l, c.m, c.n, UT_Vector3(0, 0, 0),
                                 UT_Vector3(1, 1, 1), c.shear);
        const Points def = latticeCage(c.l, c.m, c.n, UT_Vector3(0, 0, 0),
                                UT_Vector3(1, 1, 1), c.shear, c.wobble);
        text << "lattice " << c.l << " " << c.m << " " << c.n << "\n";
        for (const UT_Vector3 &p : rest)
            text << "rest " << p.x() << " " << p.y() << " " << p.z() << "\n";
        for (const UT_Vector3 &p : def)
            text << "def " << p.x() << " " << p.y() << " " << p.z() << "\n";
        for (const UT_Vector3 &p : latticeSamples())
            text << "pt " << p.x() << " " << p.y() << " " << p.z() << "\n";
        text << "end\n";
    }
    const std::vector<latticeref::Result> refs = latticeref::run(text.str());
    ASSERT_EQ(refs.size(), sizeof(cases) / sizeof(cases[0]))
        << "reference script failed";
    for (size_t ci = 0; ci < refs.size(); ci++) {
        const LatticeCase &c = cases[ci];
        SCOPED_TRACE(c.name);
        GU_Detail src, rest, def, out;
        latticeFill(src, latticeSamples());
        latticeFill(out, latticeSamples());
        latticeFill(rest, latticeCage(c.l, c.m, c.n, UT_Vector3(0, 0, 0), UT_Vector3(1, 1, 1),
                        c.shear));
        latticeFill(def, latticeCage(c.l, c.m, c.n, UT_Vector3(0, 0, 0), UT_Vector3(1, 1, 1),
                       c.shear, c.wobble));
        UTgetErrorManager()->clearErrors();
        out.latticeDeform(&src, &rest, &def, c.l, c.m, c.n, nullptr, UTgetInterrupt());
        EXPECT_EQ(UTgetErrorManager()->getSeverity(), UT_SEVERITY_NONE)
            << latticeMessages();
        const latticeref::Result &r = refs[ci];
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.rows.size(), out.numPoints());
        for (unsigned i = 0; i < out.numPoints(); i++) {
            const UT_Vector4 &p = out.point(i)->getPos();
            EXPECT_NEAR(p.x(), r.rows[i][0], 2e-5) << i;
            EXPECT_NEAR(p.y(), r.rows[i][1], 2e-5) << i;
            EXPECT_NEAR(p.z(), r.rows[i][2], 2e-5) << i;
            EXPECT_EQ(p.w(), 1.0f);
            if (c.wobble == 0.0f) {
                // An identity cage changes nothing.
                EXPECT_NEAR(p.x(), src.point(i)->getPos().x(), 2e-6) << i;
                EXPECT_NEAR(p.y(), src.point(i)->getPos().y(), 2e-6) << i;
                EXPECT_NEAR(p.z(), src.point(i)->getPos().z(), 2e-6) << i;
            }
        }
    }
}

// The far corner lands on the deformed far corner; s = 1.005 is still
// extrapolated, s = 1.02 is left alone; a group keeps its other points at
// their source positions, also positions an earlier call gave them.
TEST(GU_LatticeDeformTest, CornerBandAndGroup)
{
    GU_Detail rest, def, src, out;
    latticeFill(rest, latticeCage(2, 2, 2, UT_Vector3(-1, 0, 2), UT_Vector3(2, 4, 1)));
    Points moved = latticeCage(2, 2, 2, UT_Vector3(-1, 0, 2), UT_Vector3(2, 4, 1), 0.0f, 0.3f);
    latticeFill(def, moved);
    // The far corner, s = 1.005 and s = 1.02 along x at the box's middle.
    latticeFill(src, {UT_Vector3(1, 4, 3), UT_Vector3(-1 + 2 * 1.005f, 2, 2.5f),
               UT_Vector3(-1 + 2 * 1.02f, 2, 2.5f), UT_Vector3(0, 2, 2.5f)});
    latticeFill(out, Points(4, UT_Vector3(9, 9, 9)));
    out.latticeDeform(&src, &rest, &def, 2, 2, 2, nullptr, UTgetInterrupt());
    const UT_Vector3 &far = moved.back();
    EXPECT_NEAR(out.point(0)->getPos().x(), far.x(), 1e-5f);
    EXPECT_NEAR(out.point(0)->getPos().y(), far.y(), 1e-5f);
    EXPECT_NEAR(out.point(0)->getPos().z(), far.z(), 1e-5f);
    EXPECT_NE(out.point(1)->getPos().y(), 2.0f); // deformed
    EXPECT_EQ(out.point(2)->getPos().x(), -1 + 2 * 1.02f); // left alone
    EXPECT_EQ(out.point(2)->getPos().y(), 2.0f);
    EXPECT_NE(out.point(3)->getPos().y(), 2.0f);

    // Only point 1 in the group: point 3 goes back to its source position.
    GB_PointGroup *g = out.pointGroups().newGroup("one", 0);
    g->add(out.point(1));
    out.latticeDeform(&src, &rest, &def, 2, 2, 2, g, UTgetInterrupt());
    EXPECT_NE(out.point(1)->getPos().y(), 2.0f);
    EXPECT_EQ(out.point(3)->getPos().x(), 0.0f);
    EXPECT_EQ(out.point(3)->getPos().y(), 2.0f);
    EXPECT_EQ(out.point(3)->getPos().z(), 2.5f);
}

TEST(GU_LatticeDeformTest, BadDivisionsCountsAndFlatCages)
{
    struct Case {
        const char *name;
        int l, m, n;
        int restL, defL; // the cages' first divisions
        bool flat;
        int code;
        const char *argument;
    } cases[] = {
        {"divisions 31", 31, 1, 1, 1, 1, false, 4, "Source"},
        {"divisions 0", 1, 0, 1, 1, 1, false, 4, "Source"},
        {"negative divisions", 1, 1, -3, 1, 1, false, 4, "Source"},
        {"rest count", 2, 1, 1, 1, 2, false, 4, "Rest"},
        {"deformed count", 2, 1, 1, 2, 1, false, 4, "Deform"},
        {"flat rest", 1, 1, 1, 1, 1, true, 5, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail rest, def, src, out;
        latticeFill(rest, latticeCage(c.restL, 1, 1, UT_Vector3(0, 0, 0),
                        UT_Vector3(1, 1, c.flat ? 0.0f : 1.0f)));
        latticeFill(def, latticeCage(c.defL, 1, 1, UT_Vector3(0, 0, 0), UT_Vector3(2, 2, 2)));
        latticeFill(src, {UT_Vector3(0.5f, 0.5f, 0.5f)});
        latticeFill(out, {UT_Vector3(7, 7, 7)});
        UTgetErrorManager()->clearErrors();
        out.latticeDeform(&src, &rest, &def, c.l, c.m, c.n, nullptr, UTgetInterrupt());
        EXPECT_EQ(latticeArgument("GU", c.code), c.argument) << latticeMessages();
        // Nothing moved, not even back to the source.
        EXPECT_EQ(out.point(0)->getPos().x(), 7.0f);
        UTgetErrorManager()->clearErrors();
    }
    // Missing details are errors too, not crashes.
    GU_Detail out;
    latticeFill(out, {UT_Vector3(1, 1, 1)});
    out.latticeDeform(nullptr, nullptr, nullptr, 1, 1, 1, nullptr, UTgetInterrupt());
    EXPECT_EQ(latticeArgument("GU", 4), "Source") << latticeMessages();
    UTgetErrorManager()->clearErrors();
}

} // namespace
