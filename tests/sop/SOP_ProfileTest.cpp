// The profile operator: its parameter layout; Extract with and without
// Keep Surface and Delete Original Profile, parametrically and on the
// surface, by group; Remap into ranges; the group error; an interrupt.
// (Its loaded project, fed by a project operator, is in
// SOP_ProjectTest.cpp.)
#include "sop/SOP_Profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "geo/GEO_Face.h"
#include "geo/GEO_SplineSurface.h"
#include "gu/GU_Detail.h"
#include "tests/sop/SopProfileScene.h"
#include "tests/sop/SopReduceLoftProject.h"
#include "tests/sop/SopTestFixture.h"
#include "util/UT_Interrupt.h"

namespace {

using soptest::SopFixture;
namespace ps = profilescene;

// Surface k lies over [3k, 3k + 2] x [0, 1] at z = k + 1.
struct PfSquare {
    float u, v, s;
};
const std::vector<std::vector<PfSquare>> thePfProfiles = {
    {{0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.25f}}, {}, {{0.3f, 0.1f, 0.6f}}};

// The distance from (u, v) to the outline of the square.
double pfOutlineDistance(const PfSquare &q, double u, double v)
{
    double du = std::max({q.u - u, 0.0, u - (q.u + q.s)}),
           dv = std::max({q.v - v, 0.0, v - (q.v + q.s)});
    if (du > 0 || dv > 0)
        return std::sqrt(du * du + dv * dv);
    return std::min({u - q.u, q.u + q.s - u, v - q.v, q.v + q.s - v});
}

class SOP_ProfileTest : public SopFixture {
protected:
    SOP_Node *profileOfSurfaces()
    {
        soptest::TestGeo *a = geo(1);
        a->onCook = [](soptest::TestGeo &g) {
            GU_Detail *d = g.getOutputDetail();
            d->clear();
            GU_Detail faces;
            for (size_t k = 0; k < thePfProfiles.size(); k++) {
                GEO_PrimNURBMesh *s = ps::surface(*d, 3.0f * float(k), 0, 2, 1, float(k + 1));
                for (const PfSquare &q : thePfProfiles[k])
                    s->profiles(1)->copyCurveAsProfile(*ps::square(faces, q.u, q.v, q.s, 0), 1,
                                                       2);
            }
            // "pick" names one profile: the second of surface 0.
            GB_PrimitiveGroup *pick = d->primitiveGroups().newGroup("pick");
            pick->addEntry(d->primitive(0), d->primitive(0)->subElement(1));
        };
        SOP_Node *n = make("profile");
        n->setInput(0, a);
        return n;
    }
    // Every vertex of the faces (non-surfaces) of d, checked to lie on a
    // profile square of surface k, mapped onto the surface when onSurface.
    static void expectOnSquares(const GU_Detail &d, const std::vector<int> &surfaceOfFace,
                                bool onSurface)
    {
        size_t f = 0;
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            const GEO_Primitive *p = d.primitive(i);
            if (!dynamic_cast<const GEO_Face *>(p))
                continue;
            ASSERT_LT(f, surfaceOfFace.size());
            const int k = surfaceOfFace[f++];
            for (int j = 0; j < p->getVertexCount(); j++) {
                const UT_Vector4 &q = p->getVertex(unsigned(j)).getPos();
                double u = q.x(), v = q.y();
                if (onSurface) {
                    u = (q.x() - 3.0 * k) / 2;
                    EXPECT_NEAR(q.z(), k + 1, 1e-5);
                } else {
                    EXPECT_EQ(q.z(), 0.0f);
                }
                double best = 1e30;
                for (const PfSquare &s : thePfProfiles[size_t(k)])
                    best = std::min(best, pfOutlineDistance(s, u, v));
                EXPECT_LE(best, 1e-5) << "face " << f - 1 << " vertex " << j;
            }
        }
        EXPECT_EQ(f, surfaceOfFace.size());
    }
};

} // namespace

TEST_F(SOP_ProfileTest, ParameterLayout)
{
    const int R = PRM_RANGE_HARD, U = PRM_RANGE_UI;
    reduceloft::expectLayout(
        SOPgetProfileTemplates(),
        {
            {"group", 0x3, 1, 0, nullptr, 0, 0, 0, 0, {"*"}},
            {"stdswitcher", 0x20000401u, 2, 8, nullptr, 0, 0, 0, 0, {}},
            {"parametric", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"smooth", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"sdivs", 0x302, 1, 10, nullptr, R, 0, U, 100, {}},
            {"tolerance", 0x202, 1, 0.001f, nullptr, R, 0, R, 1, {}},
            {"order", 0x302, 1, 4, nullptr, R | U, 2, R | U, 11, {}},
            {"csharp", 0x101, 1, 1, nullptr, 0, 0, 0, 0, {}},
            {"keepsurf", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"delprof", 0x101, 1, 0, nullptr, 0, 0, 0, 0, {}},
            {"maptype", 0x1, 1, 0, nullptr, 0, 0, 0, 0, {"unif", "chordlen"}},
            {"urange", 0x202, 2, 0.1f, nullptr, 0, 0, 0, 0, {}},
            {"vrange", 0x202, 2, 0.1f, nullptr, 0, 0, 0, 0, {}},
        });
    const PRM_Template *t = SOPgetProfileTemplates();
    EXPECT_EQ(t[1].getDefault(1)->getFloat(), 3.0f);
    EXPECT_FLOAT_EQ(t[11].getDefault(1)->getFloat(), 0.9f);
}

TEST_F(SOP_ProfileTest, ExtractKeepsOrDeletesSurfacesAndProfiles)
{
    struct Case {
        const char *name;
        int keep, del, parametric;
        const char *group;
        std::vector<int> surfacesLeft;   // which of the three stay
        std::vector<unsigned> profiles;  // their profile counts
        std::vector<int> faceSurfaces;   // the surface of each new face
    } cases[] = {
        {"surfaces with profiles go", 0, 0, 0, "", {1}, {0}, {0, 0, 2}},
        {"delete profile has no effect without keep", 0, 1, 0, "", {1}, {0}, {0, 0, 2}},
        {"kept with their profiles", 1, 0, 0, "", {0, 1, 2}, {2, 0, 1}, {0, 0, 2}},
        {"kept without their profiles", 1, 1, 0, "", {0, 1, 2}, {0, 0, 0}, {0, 0, 2}},
        {"parametrically to x y", 1, 0, 1, "", {0, 1, 2}, {2, 0, 1}, {0, 0, 2}},
        {"a group of one surface", 0, 0, 0, "2", {0, 1}, {2, 0}, {2}},
        {"a group of one without profiles", 0, 0, 0, "1", {0, 1, 2}, {2, 0, 1}, {}},
        {"a group naming one profile", 1, 0, 0, "pick", {0, 1, 2}, {2, 0, 1}, {0}},
        {"one profile deleted", 1, 1, 0, "pick", {0, 1, 2}, {1, 0, 1}, {0}},
        {"one profile's surface deleted", 0, 0, 0, "pick", {1, 2}, {0, 1}, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOP_Node *n = profileOfSurfaces();
        n->setInt("smooth", 0, 0, 0);
        n->setInt("keepsurf", c.keep, 0, 0);
        n->setInt("delprof", c.del, 0, 0);
        n->setInt("parametric", c.parametric, 0, 0);
        n->setString(UT_String(c.group), "group", 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        std::vector<GEO_SplineSurface *> s = ps::surfaces(*d);
        ASSERT_EQ(s.size(), c.surfacesLeft.size());
        for (size_t i = 0; i < s.size(); i++) {
            SCOPED_TRACE(i);
            // Surface k sits at z = k + 1.
            EXPECT_EQ(int(std::lround(s[i]->getVertex(0).getPos().z())) - 1, c.surfacesLeft[i]);
            EXPECT_EQ(ps::profileCount(*s[i]), c.profiles[i]);
        }
        EXPECT_EQ(d->numPrimitives(), s.size() + c.faceSurfaces.size());
        expectOnSquares(*d, c.faceSurfaces, !c.parametric);
        // The profile named alone is the one extracted: the square at
        // (0.5, 0.5) of side 0.25.
        if (std::string(c.group) == "pick") {
            const GEO_Primitive *f = d->primitive(unsigned(s.size()));
            float lo = 1e9f;
            for (int j = 0; j < f->getVertexCount(); j++)
                lo = std::min(lo, f->getVertex(unsigned(j)).getPos().y());
            EXPECT_NEAR(lo, 0.5f, 1e-5);
            // No entry of the group names a deleted profile.
            const GB_PrimitiveGroup *pick = d->primitiveGroups().find("pick");
            ASSERT_NE(pick, nullptr);
            if (c.del) {
                EXPECT_EQ(pick->entries(), 0);
            }
        }
    }
}

// Smooth curves: fitted faces, one per profile, in the surfaces' planes;
// without Smooth Curve the fit's values are not read (an order of 1 does
// nothing).
TEST_F(SOP_ProfileTest, SmoothCurvesAreFittedOnTheSurface)
{
    SOP_Node *n = profileOfSurfaces();
    n->setInt("keepsurf", 1, 0, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    ASSERT_EQ(d->numPrimitives(), 6u);
    for (unsigned i = 3; i < 6; i++) {
        const GEO_Primitive *p = d->primitive(i);
        EXPECT_NE(p->getTypeId(), unsigned(GEOPRIMPOLY));
        const float z = i < 5 ? 1 : 3;
        for (int j = 0; j < p->getVertexCount(); j++)
            EXPECT_NEAR(p->getVertex(unsigned(j)).getPos().z(), z, 1e-5);
    }
}

TEST_F(SOP_ProfileTest, RemapFitsEachProfileIntoTheRanges)
{
    SOP_Node *n = profileOfSurfaces();
    n->setInt("stdswitcher", 1, 0, 0);
    n->setFloat("urange", 0.25f, 0, 0);
    n->setFloat("urange", 0.75f, 1, 0);
    n->setFloat("vrange", 0.5f, 0, 0);
    n->setFloat("vrange", 1, 1, 0);
    GU_Detail *d = n->getCookedGeo(ctx);
    ASSERT_NE(d, nullptr) << errors(n);
    std::vector<GEO_SplineSurface *> s = ps::surfaces(*d);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(d->numPrimitives(), 3u);
    const unsigned counts[] = {2, 0, 1};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(ps::profileCount(*s[i]), counts[i]);
        for (unsigned k = 0; k < counts[i]; k++) {
            std::vector<UT_Vector3> p = ps::profilePoints(*s[i], k);
            ASSERT_EQ(p.size(), 4u);
            float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
            for (const UT_Vector3 &q : p) {
                lo[0] = std::min(lo[0], q.x());
                hi[0] = std::max(hi[0], q.x());
                lo[1] = std::min(lo[1], q.y());
                hi[1] = std::max(hi[1], q.y());
            }
            // The domain is 0 .. 1 both ways: the box becomes the ranges.
            EXPECT_NEAR(lo[0], 0.25f, 1e-5);
            EXPECT_NEAR(hi[0], 0.75f, 1e-5);
            EXPECT_NEAR(lo[1], 0.5f, 1e-5);
            EXPECT_NEAR(hi[1], 1.0f, 1e-5);
        }
    }
}

TEST_F(SOP_ProfileTest, BadGroupAndInterrupt)
{
    SOP_Node *n = profileOfSurfaces();
    n->setString(UT_String("nosuch"), "group", 0, 0);
    EXPECT_EQ(n->getCookedGeo(ctx), nullptr);
    EXPECT_GE(n->getErrorManager().findError("SOP", SOP_ERR_BAD_GROUP), 0) << errors(n);

    // Interrupted at the first profile: that profile is extracted, the
    // surfaces collected so far are still deleted.
    SOP_Node *m = profileOfSurfaces();
    m->setInt("smooth", 0, 0, 0);
    ASSERT_NE(m->getCookedGeo(ctx), nullptr);
    m->setInt("keepsurf", 0, 0, 0);
    m->setInt("parametric", 1, 0, 0);
    UT_Interrupt *intr = UTgetInterrupt();
    intr->setEnabled(1, 0);
    static int polls;
    polls = -1;
    intr->setCallback([](UT_Interrupt *me, int code, const char *label) {
        if ((code == UT_INTERRUPT_PUSH || code == UT_INTERRUPT_START) && label &&
            std::string(label) == "Extracting Profiles")
            polls = 0;
        else if (code == UT_INTERRUPT_POLL && polls >= 0 && ++polls == 3)
            me->interrupt(0);
    });
    GU_Detail *d = m->getCookedGeo(ctx);
    intr->setCallback(nullptr);
    intr->setEnabled(0, 0);
    ASSERT_NE(d, nullptr) << errors(m);
    // Surface 0 went (its first profile extracted), 1 and 2 stay.
    EXPECT_EQ(ps::surfaces(*d).size(), 2u);
    EXPECT_EQ(d->numPrimitives(), 3u);
}

// Synth counts past the sample budget or the fit extract nothing and do
// not fail the cook.
TEST_F(SOP_ProfileTest, UntrustedCountsFailCleanly)
{
    for (int divisions : {2000000000, -7}) {
        SCOPED_TRACE(divisions);
        SOP_Node *n = profileOfSurfaces();
        n->setInt("keepsurf", 1, 0, 0);
        n->setInt("sdivs", divisions, 0, 0);
        n->setInt("order", 40, 0, 0);
        GU_Detail *d = n->getCookedGeo(ctx);
        ASSERT_NE(d, nullptr) << errors(n);
        EXPECT_EQ(ps::surfaces(*d).size(), 3u);
    }
}
