// Wireframe tubes and joint spheres over the quad-edge structure.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_TransformPrim.h"

#include <gtest/gtest.h>

using namespace gqtest;

namespace {

int
countType(const GU_Detail &d, unsigned type)
{
    int n = 0;
    for (unsigned i = 0; i < d.numPrimitives(); i++)
        n += d.primitive(i)->getTypeId() == type;
    return n;
}

} // namespace

TEST(GQ_WireframeTest, TubesAndSpheres)
{
    struct Case {
        const char *name;
        int mesh; // 0 cube, 1 open polyline, 2 triangle and polyline sharing a point
        int round;
        int tubes, spheres;
    } cases[] = {
        {"cube", 0, 0, 12, 0},   {"cube, round", 0, 1, 12, 8},
        {"polyline", 1, 1, 3, 4}, {"shared point", 2, 1, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.mesh == 0) {
            cube(d);
        } else {
            auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {3, 3, 3}, {4, 4, 4}});
            if (c.mesh == 1) {
                poly(d, p, {0, 1, 2, 3}, false);
            } else {
                poly(d, p, {0, 1, 2});
                poly(d, p, {2, 3, 4}, false);
            }
        }
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.makeWireframe(0.1f, c.round, 1);
        EXPECT_EQ(countType(d, GEOPRIMTUBE), c.tubes);
        EXPECT_EQ(countType(d, GEOPRIMSPHERE), c.spheres);
    }
}

TEST(GQ_WireframeTest, TubeSpansItsEdge)
{
    GU_Detail d;
    auto p = addPoints(d, {{1, 2, 3}, {1, 2, 7}});
    GQ_Detail::addEdgeTube(&d, 0.5f, 0, p[0], p[1]->getPos(), 0);
    auto *t = dynamic_cast<GEO_PrimTube *>(d.primitive(0));
    ASSERT_TRUE(t);
    UT_Vector3 y = t->getYAxis(), x = t->getXAxis(), z = t->getZAxis();
    EXPECT_FLOAT_EQ(y.z(), 4.0f);
    EXPECT_NEAR(std::sqrt(x.length2()), 0.5, 1e-6);
    EXPECT_NEAR(std::sqrt(z.length2()), 0.5, 1e-6);
    EXPECT_NEAR(dot(x, y), 0.0, 1e-6);
    EXPECT_NEAR(dot(z, y), 0.0, 1e-6);
    const UT_Vector4 &c = t->getVertex(0).getPos();
    EXPECT_FLOAT_EQ(c.z(), 5.0f);
    EXPECT_FLOAT_EQ(c.x(), 1.0f);
}

TEST(GQ_WireframeTest, ParticlesGetRodsAlongTheirVelocity)
{
    struct Case {
        const char *name;
        bool velocity;
        int renderType;
        int round;
        int tubes, spheres;
    } cases[] = {
        {"line", true, 2, 0, 2, 0},
        {"sphere, round", true, 0, 1, 2, 2},
        {"capped: none", true, 4, 1, 0, 0},
        {"no velocity", false, 2, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = addPoints(d, {{0, 0, 0}, {2, 0, 0}});
        int v = c.velocity ? d.addVelocityAttribute(0) : -1;
        auto *part = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
        for (GEO_Point *pt : p) {
            part->appendParticle(pt);
            if (v >= 0) {
                float *f = pt->getData().floatAt(v);
                f[0] = 0, f[1] = 30, f[2] = 0;
            }
        }
        part->getRenderAttribs().type = c.renderType;
        part->getRenderAttribs().blur = 0.1f;
        GQ_Detail gq(&d, nullptr, 1e-6f);
        gq.makeWireframe(0.25f, c.round, 0);
        EXPECT_EQ(countType(d, GEOPRIMTUBE), c.tubes);
        EXPECT_EQ(countType(d, GEOPRIMSPHERE), c.spheres);
        if (!c.tubes)
            continue;
        // Each rod runs from the particle 3 units back along y: its centre
        // point lies half way.
        auto *t = dynamic_cast<GEO_PrimTube *>(d.primitive(1));
        ASSERT_TRUE(t);
        EXPECT_NEAR(t->getVertex(0).getPos().y(), -1.5f, 1e-5);
        EXPECT_NEAR(std::fabs(t->getYAxis().y()), 3.0f, 1e-5);
    }
}
