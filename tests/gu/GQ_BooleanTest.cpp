// The polygon boolean: closedness, volumes and the face reversals of each
// operation on box configurations.

#include "gu/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GB_Group.h"
#include "geo/GB_GroupList.h"
#include "util/UT_ErrorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace gqtest;

namespace {

// Signed volume by the divergence theorem over fan triangles; positive for
// faces counter-clockwise seen from outside.
double
volume(const GU_Detail &d)
{
    double v = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        const UT_Vector4 &a = p->getVertex(0).getPos();
        for (int k = 1; k + 1 < p->getVertexCount(); k++) {
            const UT_Vector4 &b = p->getVertex(unsigned(k)).getPos();
            const UT_Vector4 &c = p->getVertex(unsigned(k + 1)).getPos();
            v += a.x() * (double(b.y()) * c.z() - double(b.z()) * c.y()) -
                 a.y() * (double(b.x()) * c.z() - double(b.z()) * c.x()) +
                 a.z() * (double(b.x()) * c.y() - double(b.y()) * c.x());
        }
    }
    return v / 6;
}

// Every side used exactly once in each direction (sides split by points of
// a neighbour count as broken).
bool
closedOriented(const GU_Detail &d)
{
    std::map<std::pair<const GEO_Point *, const GEO_Point *>, int> sides;
    for (unsigned i = 0; i < d.numPrimitives(); i++) {
        const GEO_Primitive *p = d.primitive(i);
        int n = p->getVertexCount();
        for (int k = 0; k < n; k++)
            sides[{p->getVertex(unsigned(k)).getPt(), p->getVertex(unsigned((k + 1) % n)).getPt()}]++;
    }
    for (auto &s : sides)
        if (s.second != 1 || sides[{s.first.second, s.first.first}] != 1)
            return false;
    return !sides.empty();
}

struct BoolCase {
    const char *name;
    int op;
    double volume; // signed: reversed objects count negative
    unsigned prims;
};

void
runBoolean(float lo, float hi, const BoolCase &c)
{
    SCOPED_TRACE(c.name);
    GU_Detail a, b, out;
    cube(a, 0, 1);
    cube(b, lo, hi);
    GQ_Detail gq(&out, nullptr, 1e-6f);
    EXPECT_EQ(gq.boolean(&a, &b, c.op, 0, nullptr, nullptr, 0, 5), 1);
    EXPECT_NEAR(volume(out), c.volume, 1e-5);
    EXPECT_TRUE(closedOriented(out));
    if (c.prims) {
        EXPECT_EQ(out.numPrimitives(), c.prims);
    }
    EXPECT_EQ(out.primitiveGroups().find("_A_"), nullptr);
    EXPECT_EQ(out.primitiveGroups().find("_deletePoly"), nullptr);
}

} // namespace

TEST(GQ_BooleanTest, CubesOnACorner)
{
    // A = [0, 1]^3, B = [0.5, 1.5]^3: they share a box of 1/8.
    const BoolCase cases[] = {
        {"union", 1, 1.875, 0},
        {"intersect", 0, -0.125, 6},
        {"A minus B", 2, 0.875, 0},
        {"B minus A", 3, 0.875, 0},
    };
    for (const BoolCase &c : cases)
        runBoolean(0.5f, 1.5f, c);
}

TEST(GQ_BooleanTest, InsideWithoutContact)
{
    const BoolCase cases[] = {
        {"union", 1, 1.0, 6},
        {"intersect", 0, -0.125, 6},
        {"A minus B: a hollow", 2, 0.875, 12},
    };
    for (const BoolCase &c : cases)
        runBoolean(0.25f, 0.75f, c);
}

TEST(GQ_BooleanTest, EdgeCurves)
{
    GU_Detail a, b, out;
    cube(a, 0, 1);
    cube(b, 0.5f, 1.5f);
    GQ_Detail gq(&out, nullptr, 1e-6f);
    EXPECT_EQ(gq.boolean(&a, &b, 4, 0, nullptr, nullptr, 0, 5), 1);
    ASSERT_EQ(out.numPrimitives(), 1u);
    EXPECT_EQ(out.primitive(0)->getVertexCount(), 6);
    EXPECT_TRUE(static_cast<GEO_PrimPoly *>(out.primitive(0))->isClosed());
    for (int v = 0; v < 6; v++) {
        const UT_Vector4 &p = out.primitive(0)->getVertex(unsigned(v)).getPos();
        // On both surfaces: one coordinate at 1 (A) and one at 0.5 (B).
        int onA = (p.x() == 1) + (p.y() == 1) + (p.z() == 1);
        int onB = (p.x() == 0.5f) + (p.y() == 0.5f) + (p.z() == 0.5f);
        EXPECT_GE(onA, 1);
        EXPECT_GE(onB, 1);
    }
}

TEST(GQ_BooleanTest, Errors)
{
    struct Case {
        const char *name;
        bool openA, sphereB;
        int code;
    } cases[] = {{"open A", true, false, GQ_ERR_A_OPEN}, {"non-polygon in B", false, true, GQ_ERR_B_NOT_POLY}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UTgetErrorManager()->clearErrors();
        GU_Detail a, b, out;
        cube(a, 0, 1);
        cube(b, 0.5f, 1.5f);
        if (c.openA)
            a.deletePrimitive(0u, 0);
        if (c.sphereB)
            b.appendPrimitive(GEOPRIMSPHERE);
        GQ_Detail gq(&out, nullptr, 1e-6f);
        EXPECT_EQ(gq.boolean(&a, &b, 1, 0, nullptr, nullptr, 0, 5), -1);
        EXPECT_GE(UTfindError("GQ", c.code), 0);
        EXPECT_EQ(out.numPrimitives(), 0u);
        UTgetErrorManager()->clearErrors();
    }
}

TEST(GQ_BooleanTest, RotatedBoxesAddUp)
{
    // B turned about two axes: the volumes of the four operations satisfy
    // inclusion-exclusion, and every result is closed.
    auto make = [](GU_Detail &b) {
        cube(b, -0.5f, 0.5f);
        double cz = std::cos(0.5), sz = std::sin(0.5), cx = std::cos(0.35), sx = std::sin(0.35);
        for (unsigned i = 0; i < b.numPoints(); i++) {
            UT_Vector4 &p = b.point(i)->getPos();
            double x = p.x() * cz - p.y() * sz, y = p.x() * sz + p.y() * cz, z = p.z();
            double y2 = y * cx - z * sx, z2 = y * sx + z * cx;
            p = UT_Vector4(float(x + 0.9), float(y2 + 0.8), float(z2 + 0.7), 1);
        }
    };
    double v[4];
    for (int op = 0; op < 4; op++) {
        SCOPED_TRACE(op);
        GU_Detail a, b, out;
        cube(a, 0, 1);
        make(b);
        GQ_Detail gq(&out, nullptr, 1e-6f);
        ASSERT_EQ(gq.boolean(&a, &b, op, 0, nullptr, nullptr, 0, 5), 1);
        EXPECT_TRUE(closedOriented(out));
        v[op] = volume(out);
    }
    double inter = -v[0];
    EXPECT_GT(inter, 0.01);
    EXPECT_NEAR(v[1] + inter, 2.0, 1e-4);
    EXPECT_NEAR(v[2] + inter, 1.0, 1e-4);
    EXPECT_NEAR(v[3] + inter, 1.0, 1e-4);
}
