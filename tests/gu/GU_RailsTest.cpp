// The rails: cross-section copies placed between rail pairs, against a
// numpy transcription of the placement (tests/gu/rails_ref.py); the pairs
// swept; the cycle types; the rail attributes the copies take; and the
// failures, with the bound on the points one run may place.
#include "gu/spline/GU_Rails.h"

#include "GU_CurveFitSupport.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "gu/GU_ConvertParms.h"
#include "gu/GU_Detail.h"
#include "gu/GU_PrimPoly.h"
#include "gu/GU_PrimSphere.h"
#include "tests/gu/GuPollWatch.h"
#include "util/UT_Error.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pts = std::vector<UT_Vector3>;

class GU_RailsTest : public ::testing::Test {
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

GEO_PrimPoly *railsPoly(GU_Detail &d, const Pts &pts, int closed = 0)
{
    GEO_PrimPoly *p = GU_PrimPoly::build(&d, int(pts.size()), !closed, 1);
    for (size_t i = 0; i < pts.size(); i++)
        p->getVertex(unsigned(i)).getPt()->setPos(
            UT_Vector4(pts[i].x(), pts[i].y(), pts[i].z(), 1));
    return p;
}

// A straight rail of n points along Z at (x, y).
Pts railsLine(float x, float y, int n)
{
    Pts p;
    for (int i = 0; i < n; i++)
        p.emplace_back(x, y, float(i));
    return p;
}

// The cross-section of most cases: three points across X.
const Pts theSection = {{1, 0, 0}, {0, 0.5f, 0}, {-1, 0, 0}};

// Two straight rails of n points two units apart carrying theSection, with
// a fixed up direction and the process-wide interrupt.
GU_RailParms railsStraightPair(GU_Detail &rails, GU_Detail &xsect, int n)
{
    railsPoly(rails, railsLine(1, 0, n));
    railsPoly(rails, railsLine(-1, 0, n));
    railsPoly(xsect, theSection);
    GU_RailParms parms;
    parms.rails = &rails;
    parms.xsect = &xsect;
    parms.useDirection = 1;
    parms.interrupt = UTgetInterrupt();
    return parms;
}

bool railsHasError(const char *family, int code, UT_ErrorSeverity sev = UT_SEVERITY_ERROR)
{
    UT_ErrorManager *m = UTgetErrorManager();
    for (int i = 0; i < m->getNumErrors(); i++) {
        const UT_Error *e = m->getError(i);
        if (e->getCode() == code && std::string(e->getFamily()) == family &&
            e->getSeverity() == sev)
            return true;
    }
    return false;
}

UT_Vector3 railsPos(const GU_Detail &, const GEO_Primitive *p, int v)
{
    const UT_Vector4 &q = p->getVertex(unsigned(v)).getPt()->getPos();
    return UT_Vector3(q.x(), q.y(), q.z());
}

struct PlaceCase {
    const char *name;
    Pts a, b, xs;
    int v1, v2;
    float scale, roll;
    int stretch, useDir;
    UT_Vector3 dir;
    int fix;
    int closed = 0;  // both rails closed
};

void railsRequest(std::ostringstream &os, const PlaceCase &c)
{
    os << c.a.size() << " " << c.b.size() << " " << c.xs.size() << " " << c.v1 << " " << c.v2
       << " " << c.scale << " " << c.roll << " " << c.stretch << " " << c.useDir << " "
       << c.dir.x() << " " << c.dir.y() << " " << c.dir.z() << " " << c.fix << " " << c.closed
       << "\n";
    for (const Pts *p : {&c.a, &c.b, &c.xs})
        for (const UT_Vector3 &q : *p)
            os << q.x() << " " << q.y() << " " << q.z() << "\n";
}

} // namespace

// The copies of one cross-section polygon between two rails, point for
// point as the numpy transcription places them.
TEST_F(GU_RailsTest, PlacementAsTheReference)
{
    // A bent pair of rails: a wavy rail and a straight one below it.
    Pts wavyA, wavyB;
    for (int i = 0; i < 6; i++) {
        const float z = float(i);
        wavyA.emplace_back(1.5f + 0.3f * std::sin(z), 0.2f * z, z);
        wavyB.emplace_back(-1.0f, 0.1f * std::cos(z), z + 0.2f * std::sin(z));
    }
    // Two rings of five points, one tilted and wider than the other.
    Pts ringA, ringB;
    for (int i = 0; i < 5; i++) {
        const float w = 2 * float(M_PI) * float(i) / 5;
        ringA.emplace_back(2 * std::cos(w), 0.3f * std::sin(w), 2 * std::sin(w));
        ringB.emplace_back(std::cos(w), 1.0f + 0.2f * std::cos(w), std::sin(w));
    }
    const Pts quad = {{0.5f, 0.2f, 0.1f}, {0.1f, 1.0f, 0.0f}, {-0.6f, 0.3f, -0.2f},
                      {0.0f, -0.4f, 0.3f}};
    const PlaceCase cases[] = {
        {"2 apart, default section: scale 1", railsLine(1, 0, 4), railsLine(-1, 0, 4),
         theSection, -1, -1, 1, 0, 0, 0, {0, 1, 0}, 0},
        {"4 apart: scale 2", railsLine(2, 0, 4), railsLine(-2, 0, 4), theSection, -1, -1, 1, 0,
         0, 0, {0, 1, 0}, 0},
        {"4 apart, stretch: along X only", railsLine(2, 0, 4), railsLine(-2, 0, 4), theSection,
         -1, -1, 1, 0, 1, 0, {0, 1, 0}, 0},
        {"bent rails, ruled normals, roll and scale", wavyA, wavyB, quad, 0, 2, 0.5f, 30, 0, 0,
         {0, 1, 0}, 0},
        {"bent rails, fix flipping, stretch", wavyA, wavyB, quad, 3, 1, -1.5f, -75, 1, 0,
         {0, 1, 0}, 1},
        {"fixed direction", wavyA, wavyB, quad, 1, 2, 2, 10, 0, 1, {0.3f, 0.2f, 1}, 0},
        // Closed rails: the ruled surface wraps, so the first point's
        // normal also takes the quad from the last points back to the
        // first.
        {"closed rails", ringA, ringB, quad, 0, 2, 1, 0, 0, 0, {0, 1, 0}, 0, 1},
    };
    std::ostringstream req;
    for (const PlaceCase &c : cases)
        railsRequest(req, c);
    const auto ref = gufit::runReference(req.str(), "rails_ref.py");
    size_t row = 0;
    for (const PlaceCase &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail rails, xsect, out;
        railsPoly(rails, c.a, c.closed);
        railsPoly(rails, c.b, c.closed);
        railsPoly(xsect, c.xs, 1);
        GU_RailParms parms;
        parms.rails = &rails;
        parms.xsect = &xsect;
        parms.vertex1 = c.v1;
        parms.vertex2 = c.v2;
        parms.scale = c.scale;
        parms.roll = c.roll;
        parms.stretch = c.stretch;
        parms.useDirection = c.useDir;
        parms.direction[0] = c.dir.x();
        parms.direction[1] = c.dir.y();
        parms.direction[2] = c.dir.z();
        parms.fixFlipping = c.fix;
        EXPECT_EQ(out.rails(parms), 1);
        EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
        const size_t n = std::min(c.a.size(), c.b.size());
        ASSERT_EQ(out.numPrimitives(), n);
        for (size_t i = 0; i < n; i++, row++) {
            ASSERT_LT(row, ref.size());
            const GEO_Primitive *p = out.primitive(unsigned(i));
            ASSERT_EQ(size_t(p->getVertexCount()) * 3, ref[row].size());
            for (int v = 0; v < p->getVertexCount(); v++) {
                const UT_Vector3 q = railsPos(out, p, v);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(q[k], ref[row][size_t(v * 3 + k)], 2e-5)
                        << "copy " << i << " vertex " << v;
            }
        }
        // The connection vertices land on the rails.
        if (c.v1 >= 0 && !c.stretch && c.scale == 1) {
            for (size_t i = 0; i < n; i++) {
                const UT_Vector3 q = railsPos(out, out.primitive(unsigned(i)), c.v1);
                EXPECT_NEAR((q - c.a[i]).length(), 0, 1e-5);
            }
        }
        UTgetErrorManager()->clearErrors();
    }
    EXPECT_EQ(row, ref.size());
}

// Which rails are paired: consecutive, disjoint pairs, and the last with
// the first turned end for end; one output group per pair.
TEST_F(GU_RailsTest, PairsOfThreeRails)
{
    struct Case {
        const char *name;
        int pairs, firstAndLast;
        std::vector<std::pair<float, float>> swept;  // x of rail A and B per pair
    } cases[] = {
        {"consecutive", 0, 0, {{0, 2}, {2, 4}}},
        {"pairs", 1, 0, {{0, 2}}},
        // The last pair runs from rail 3 to rail 1 turned end for end: the
        // section's first vertex lands on rail 1.
        {"first and last", 0, 1, {{0, 2}, {2, 4}, {0, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail rails, xsect, out;
        for (float x : {0.0f, 2.0f, 4.0f})
            railsPoly(rails, railsLine(x, 0, 3));
        railsPoly(xsect, theSection);
        GU_RailParms parms;
        parms.rails = &rails;
        parms.xsect = &xsect;
        parms.pairs = c.pairs;
        parms.firstAndLast = c.firstAndLast;
        parms.createGroups = 1;
        parms.groupName = "railGroup";
        parms.useDirection = 1;
        ASSERT_EQ(out.rails(parms), 1);
        ASSERT_EQ(out.numPrimitives(), 3 * c.swept.size());
        for (size_t g = 0; g < c.swept.size(); g++) {
            const std::string name = "railGroup" + std::to_string(g + 1);
            SCOPED_TRACE(name);
            auto *group = static_cast<GB_PrimitiveGroup *>(
                out.primitiveGroups().find(name.c_str()));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->entries(), 3);
            for (int i = 0; i < 3; i++) {
                const GEO_Primitive *p = out.primitive(unsigned(3 * g + i));
                EXPECT_TRUE(group->contains(p));
                // The first vertex sits on rail A, the last on rail B.
                EXPECT_NEAR(railsPos(out, p, 0).x(), c.swept[g].first, 1e-5);
                EXPECT_NEAR(railsPos(out, p, 2).x(), c.swept[g].second, 1e-5);
                EXPECT_NEAR(railsPos(out, p, 0).z(), float(i), 1e-5);
            }
        }
        EXPECT_EQ(out.primitiveGroups().find(
                      ("railGroup" + std::to_string(c.swept.size() + 1)).c_str()),
                  nullptr);
    }
}

// Rails of different counts, connection vertices past the end, and the
// failures: each with the records it leaves and the copies it places.
TEST_F(GU_RailsTest, CountsConnectionsAndFailures)
{
    enum Kind { COUNTS, VERTICES, ONE_RAIL, SPHERE_RAIL, NO_XSECT, XSECT_SPHERE, NAN_RAIL,
                TOO_MANY, ONE_POINT };
    struct Case {
        const char *name;
        Kind kind;
        int status;
        const char *family;
        int code;  // -1: no record
        UT_ErrorSeverity severity;
        unsigned copies;
    } cases[] = {
        {"5 and 7 points: 5 copies, the ruled error stands", COUNTS, 1, "GU", 29,
         UT_SEVERITY_ERROR, 5},
        {"vertices 2 and 9 on 4: 2 and 3", VERTICES, 1, "GU", 11, UT_SEVERITY_WARNING, 4},
        {"one rail", ONE_RAIL, 0, "GU", 15, UT_SEVERITY_ERROR, 0},
        {"second primitive a sphere: nothing swept", SPHERE_RAIL, 1, nullptr, -1,
         UT_SEVERITY_NONE, 0},
        {"empty cross-section", NO_XSECT, 0, "GU", 12, UT_SEVERITY_ERROR, 0},
        {"cross-section sphere with vertices", XSECT_SPHERE, 0, "GU", 9, UT_SEVERITY_ERROR, 0},
        {"rail point not finite", NAN_RAIL, 0, "GU", 27, UT_SEVERITY_ERROR, 1},
        {"more points than a run may place", TOO_MANY, 0, "GU", 50, UT_SEVERITY_ERROR, 0},
        {"one point each: up (0, 1, 0)", ONE_POINT, 1, nullptr, -1, UT_SEVERITY_NONE, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail rails, xsect, out;
        GU_RailParms parms;
        parms.rails = &rails;
        parms.xsect = &xsect;
        const Pts square = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
        switch (c.kind) {
        case COUNTS:
            railsPoly(rails, railsLine(1, 0, 5));
            railsPoly(rails, railsLine(-1, 0, 7));
            railsPoly(xsect, theSection);
            break;
        case VERTICES:
            railsPoly(rails, railsLine(1, 0, 4));
            railsPoly(rails, railsLine(-1, 0, 4));
            railsPoly(xsect, square, 1);
            parms.vertex1 = 2;
            parms.vertex2 = 9;
            break;
        case ONE_RAIL:
            railsPoly(rails, railsLine(1, 0, 4));
            railsPoly(xsect, theSection);
            break;
        case SPHERE_RAIL: {
            railsPoly(rails, railsLine(1, 0, 4));
            GU_SphereParms sp;
            sp.detail = &rails;
            ASSERT_NE(GU_PrimSphere::build(sp, GEOPRIMSPHERE), nullptr);
            railsPoly(xsect, theSection);
            break;
        }
        case NO_XSECT:
            railsPoly(rails, railsLine(1, 0, 4));
            railsPoly(rails, railsLine(-1, 0, 4));
            break;
        case XSECT_SPHERE: {
            railsPoly(rails, railsLine(1, 0, 4));
            railsPoly(rails, railsLine(-1, 0, 4));
            railsPoly(xsect, theSection);
            GU_SphereParms sp;
            sp.detail = &xsect;
            GEO_Primitive *sphere = GU_PrimSphere::build(sp, GEOPRIMSPHERE);
            ASSERT_NE(sphere, nullptr);
            // Only the sphere (primitive 1) is a cross-section.
            GB_PrimitiveGroup *g = xsect.primitiveGroups().newGroup("sphere");
            g->add(sphere);
            parms.xsectGroup = g;
            parms.vertex1 = 0;
            parms.vertex2 = 1;
            break;
        }
        case NAN_RAIL: {
            Pts a = railsLine(1, 0, 4);
            a[1] = UT_Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 1);
            railsPoly(rails, a);
            railsPoly(rails, railsLine(-1, 0, 4));
            railsPoly(xsect, theSection);
            parms.useDirection = 1;
            break;
        }
        case TOO_MANY: {
            railsPoly(rails, railsLine(1, 0, 2200));
            railsPoly(rails, railsLine(-1, 0, 2200));
            Pts ring;
            for (int i = 0; i < 2000; i++)
                ring.emplace_back(std::cos(float(i)), std::sin(float(i)), 0);
            railsPoly(xsect, ring, 1);
            parms.useDirection = 1;
            break;
        }
        case ONE_POINT:
            railsPoly(rails, {{1, 0, 0}});
            railsPoly(rails, {{-1, 0, 0}});
            railsPoly(xsect, theSection);
            parms.direction[1] = 0;
            parms.direction[2] = 1;  // not used: the rails give none
            break;
        }
        EXPECT_EQ(out.rails(parms), c.status);
        if (c.code >= 0) {
            EXPECT_TRUE(railsHasError(c.family, c.code, c.severity))
                << UTgetErrorManager()->getNumErrors();
        } else {
            EXPECT_EQ(UTgetErrorManager()->getNumErrors(), 0);
        }
        EXPECT_EQ(out.numPrimitives(), c.copies);
        if (c.kind == XSECT_SPHERE) {
            UT_ErrorManager *m = UTgetErrorManager();
            ASSERT_EQ(m->getNumErrors(), 1);
            EXPECT_STREQ(m->getError(0)->getArgument(), "1");
        }
        if (c.kind == VERTICES) {
            // Vertex 2 (-1, 0, 0) on rail A at x = 1, vertex 3 (0, -1, 0)
            // on rail B at x = -1.
            for (unsigned i = 0; i < out.numPrimitives(); i++) {
                EXPECT_NEAR((railsPos(out, out.primitive(i), 2) - UT_Vector3(1, 0, float(i)))
                                .length(), 0, 1e-5);
                EXPECT_NEAR((railsPos(out, out.primitive(i), 3) - UT_Vector3(-1, 0, float(i)))
                                .length(), 0, 1e-5);
            }
        }
        if (c.kind == COUNTS || c.kind == ONE_POINT) {
            // Up is (0, 1, 0): the section's second point (0, 0.5, 0)
            // stays above the middle of the pair.
            for (unsigned i = 0; i < out.numPrimitives(); i++) {
                const UT_Vector3 q = railsPos(out, out.primitive(i), 1);
                EXPECT_NEAR(q.x(), 0, 1e-5);
                EXPECT_NEAR(q.y(), 0.5f, 1e-5);
            }
        }
    }
}

// "each" sweeps every cross-section primitive along the rails by its own
// connection vertices; "cycle" hands successive rail points successive
// primitives; "all" moves both as one body by the first one's vertices.
TEST_F(GU_RailsTest, CycleTypes)
{
    struct Case {
        const char *name;
        int cycle;
        std::vector<int> sourceOfCopy;  // cross-section primitive per output primitive
        unsigned copies;
    } cases[] = {
        {"all", GU_RAIL_CYCLE_ALL, {0, 1, 0, 1, 0, 1}, 6},
        {"each", GU_RAIL_CYCLE_EACH, {0, 0, 0, 1, 1, 1}, 6},
        {"cycle", GU_RAIL_CYCLE_CYCLE, {0, 1, 0}, 3},
    };
    // Primitive 0 spans x in [0, 2] (centre 1), primitive 1 spans [5, 9]
    // (centre 7) with three vertices.
    const Pts first = {{2, 0, 0}, {0, 0, 0}};
    const Pts second = {{9, 0, 0}, {7, 1, 0}, {5, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail rails, xsect, out;
        railsPoly(rails, railsLine(1, 0, 3));
        railsPoly(rails, railsLine(-1, 0, 3));
        railsPoly(xsect, first);
        railsPoly(xsect, second);
        GU_RailParms parms;
        parms.rails = &rails;
        parms.xsect = &xsect;
        parms.cycleType = c.cycle;
        parms.vertex1 = 0;
        parms.vertex2 = 1;
        parms.useDirection = 1;
        ASSERT_EQ(out.rails(parms), 1);
        ASSERT_EQ(out.numPrimitives(), c.copies);
        for (unsigned i = 0; i < out.numPrimitives(); i++) {
            SCOPED_TRACE(i);
            const GEO_Primitive *p = out.primitive(i);
            const int src = c.sourceOfCopy[i];
            ASSERT_EQ(p->getVertexCount(), src == 0 ? 2 : 3);
            // The rail point the copy sits at.
            const float z = c.cycle == GU_RAIL_CYCLE_ALL    ? float(i / 2)
                            : c.cycle == GU_RAIL_CYCLE_EACH ? float(i % 3)
                                                            : float(i);
            if (c.cycle == GU_RAIL_CYCLE_ALL && src == 1) {
                // Moved with primitive 0: its span scaled by 1 and shifted
                // by the same amount (centre 1 to x = 0).
                EXPECT_NEAR(railsPos(out, p, 0).x(), 8, 1e-5);
            } else {
                // Placed by its own vertices 0 and 1 onto the rails.
                EXPECT_NEAR(railsPos(out, p, 0).x(), 1, 1e-5);
                EXPECT_NEAR(railsPos(out, p, 1).x(), -1, 1e-5);
            }
            EXPECT_NEAR(railsPos(out, p, 0).z(), z, 1e-5);
        }
    }
}

// The copies take the rail point's texture and colour where the
// cross-section has none; cycling takes the rail's u over the section's
// own texture.
TEST_F(GU_RailsTest, RailAttributes)
{
    struct Case {
        const char *name;
        int cycle;
        bool sectionUv;
        float u, v;  // expected at rail point 2 (rail uv = (0.2, 0.7, 0.9) there)
    } cases[] = {
        {"no section uv, all", GU_RAIL_CYCLE_ALL, false, 0.2f, 0.7f},
        {"section uv kept, all", GU_RAIL_CYCLE_ALL, true, 0.5f, 0.25f},
        {"section uv, cycling takes u", GU_RAIL_CYCLE_CYCLE, true, 0.2f, 0.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail rails, xsect, out;
        railsPoly(rails, railsLine(1, 0, 3));
        railsPoly(rails, railsLine(-1, 0, 3));
        const int uv = rails.addTextureAttribute(GEO_POINT_DICT);
        const int cd = rails.addDiffuseAttribute(GEO_POINT_DICT);
        for (unsigned i = 0; i < 3; i++) {
            float *f = rails.point(i)->getData().floatAt(uv);
            f[0] = 0.1f * float(i);
            f[1] = 0.6f + 0.05f * float(i);
            f[2] = 0.9f;
            float *k = rails.point(i)->getData().floatAt(cd);
            k[0] = 0.25f * float(i);
            k[1] = 0.5f;
            k[2] = 1.0f;
        }
        railsPoly(xsect, theSection);
        if (c.sectionUv) {
            const int xuv = xsect.addTextureAttribute(GEO_POINT_DICT);
            for (unsigned i = 0; i < xsect.numPoints(); i++) {
                float *f = xsect.point(i)->getData().floatAt(xuv);
                f[0] = 0.5f;
                f[1] = 0.25f;
            }
        }
        GU_RailParms parms;
        parms.rails = &rails;
        parms.xsect = &xsect;
        parms.cycleType = c.cycle;
        parms.useDirection = 1;
        ASSERT_EQ(out.rails(parms), 1);
        ASSERT_EQ(out.numPrimitives(), 3u);
        const int ouv = out.findTextureAttribute(GEO_POINT_DICT, 0);
        const int ocd = out.findDiffuseAttribute(GEO_POINT_DICT);
        ASSERT_GE(ouv, 0);
        ASSERT_GE(ocd, 0);
        const GEO_Primitive *p = out.primitive(2);
        for (int v = 0; v < p->getVertexCount(); v++) {
            const GB_AttributeData &d = p->getVertex(unsigned(v)).getPt()->getData();
            EXPECT_NEAR(d.floatAt(ouv)[0], c.u, 1e-6);
            EXPECT_NEAR(d.floatAt(ouv)[1], c.v, 1e-6);
            EXPECT_NEAR(d.floatAt(ocd)[0], 0.5f, 1e-6);
        }
    }
}

// Curve rails are swept along their polygons; the cross-section's own
// groups come along; the inputs are left as they were.
TEST_F(GU_RailsTest, CurveRailsAndInputsUntouched)
{
    GU_Detail rails, xsect, out;
    std::vector<UT_Vector4> ctl;
    for (int i = 0; i < 4; i++)
        ctl.emplace_back(1.0f, 0.0f, float(i), 1.0f);
    gufit::makeCurve(rails, ctl, {0, 0, 0, 0, 1, 1, 1, 1}, 4);
    railsPoly(rails, railsLine(-1, 0, 40));
    railsPoly(xsect, theSection);
    GB_PrimitiveGroup *mine = xsect.primitiveGroups().newGroup("mine");
    mine->add(xsect.primitive(0));
    const unsigned railGroups = 0, xsectGroups = 1;
    GU_RailParms parms;
    parms.rails = &rails;
    parms.xsect = &xsect;
    parms.xsectGroup = mine;
    parms.useDirection = 1;
    ASSERT_EQ(out.rails(parms), 1);
    // As many copies as the curve's polygon conversion has points, the
    // last at the curve's end.
    GU_Detail converted;
    converted.merge(rails);
    GU_ConvertParms cp;
    converted.convert(cp);
    // The converted curve is the primitive that is not the 40-point rail.
    ASSERT_EQ(converted.numPrimitives(), 2u);
    unsigned n = 0;
    for (unsigned i = 0; i < 2; i++)
        if (converted.primitive(i)->getVertexCount() != 40)
            n = unsigned(converted.primitive(i)->getVertexCount());
    ASSERT_GT(n, 4u);
    ASSERT_EQ(out.numPrimitives(), n);
    EXPECT_NEAR(railsPos(out, out.primitive(n - 1), 0).z(), 3, 1e-5);
    auto *carried = static_cast<GB_PrimitiveGroup *>(out.primitiveGroups().find("mine"));
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(unsigned(carried->entries()), n);
    // Only the copies' groups: no temporary group of the run is left.
    int groups = 0;
    for (GB_Group *g = out.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        groups++;
    EXPECT_EQ(groups, 1);
    int inputGroups = 0;
    for (GB_Group *g = rails.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        inputGroups++;
    EXPECT_EQ(unsigned(inputGroups), railGroups);
    inputGroups = 0;
    for (GB_Group *g = xsect.primitiveGroups().head(); g; g = GB_GroupList::following(g))
        inputGroups++;
    EXPECT_EQ(unsigned(inputGroups), xsectGroups);
    EXPECT_EQ(rails.numPrimitives(), 2u);
}

// An interrupt stops the run part way: what was placed stays, 0 is
// answered, and a later run is whole again.
TEST_F(GU_RailsTest, InterruptStopsThePass)
{
    GU_Detail rails, xsect;
    GU_RailParms parms = railsStraightPair(rails, xsect, 600);
    for (int stopAt : {1, 4, 6}) {
        SCOPED_TRACE(stopAt);
        GU_Detail out;
        gutest::watchPolls(stopAt);
        EXPECT_EQ(out.rails(parms), 0);
        EXPECT_LT(out.numPrimitives(), 600u);
        gutest::stopWatchingPolls();
    }
    GU_Detail out;
    EXPECT_EQ(out.rails(parms), 1);
    EXPECT_EQ(out.numPrimitives(), 600u);
}

// Grouping a pair's copies asks the interrupt before each primitive: an
// interrupt at the fourth primitive leaves three in the group and ends the
// run with 0. The polls of the sweep itself are counted by a run without
// groups, whose polls all come before the grouping.
TEST_F(GU_RailsTest, InterruptWhileGrouping)
{
    GU_Detail rails, xsect;
    GU_RailParms parms = railsStraightPair(rails, xsect, 10);
    parms.groupName = "railGroup";
    int sweepPolls = 0;
    {
        GU_Detail out;
        gutest::watchPolls(0);
        EXPECT_EQ(out.rails(parms), 1);
        sweepPolls = gutest::polls();
        gutest::stopWatchingPolls();
    }
    parms.createGroups = 1;
    GU_Detail out;
    gutest::watchPolls(sweepPolls + 4);
    EXPECT_EQ(out.rails(parms), 0);
    gutest::stopWatchingPolls();
    EXPECT_EQ(out.numPrimitives(), 10u);
    auto *group = static_cast<GB_PrimitiveGroup *>(out.primitiveGroups().find("railGroup1"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->entries(), 3);
}
