// Wireframe tubes and joint spheres over the quad-edge structure.

#include "gu/poly/GQ_Detail.h"

#include "GQ_TestMeshes.h"
#include "geo/GEO_PrimPart.h"
#include "geo/GEO_TransformPrim.h"
#include "util/UT_Interrupt.h"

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

// Interrupts the wireframe at its n-th poll (1 the first).
int theStopAtPoll = 0;
void stopAtPoll(UT_Interrupt *me, int code, const char *)
{
    const char *active = me->getActiveLabel();
    if (code == UT_INTERRUPT_POLL && active && std::string(active) == "Making Wireframe" &&
        --theStopAtPoll == 0)
        me->interrupt(0);
}

} // namespace

// An interrupt ends the whole operation, the primitives made so far
// staying; one that stops the opening keeps anything from being made. Run
// inside the caller's own operation (as a cook's), the opening polls once;
// then the loops poll at indices whose low 8 bits are 0, the vertex and
// particle loops included: a 600-point polyline makes its tubes for
// vertices 1 to 255 before the poll at vertex 256 (the third poll, after
// the opening's and the primitive loop's), and a system of 600 particles
// its rods for particles 0 to 255 before the poll at particle 256 (the
// fourth).
TEST(GQ_WireframeTest, AnInterruptEndsTheWireframe)
{
    struct Case {
        const char *name;
        int mesh; // 0 cube, 1 long polyline, 2 large particle system
        int stopAt;
        int tubes, spheres;
    } cases[] = {
        {"the opening", 0, 1, 0, 0},
        {"the sphere loop's first poll", 0, 2, 0, 0},
        {"the edge loop's first poll", 0, 3, 0, 8},
        {"inside a long polyline", 1, 3, 255, 0},
        {"inside a large particle system", 2, 4, 256, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        if (c.mesh == 0) {
            cube(d);
        } else {
            std::vector<UT_Vector3> pos;
            for (int i = 0; i < 600; i++)
                pos.push_back(UT_Vector3(float(i), float(i % 2), 0));
            auto p = addPoints(d, pos);
            if (c.mesh == 1) {
                std::vector<int> idx;
                for (int i = 0; i < 600; i++)
                    idx.push_back(i);
                poly(d, p, idx, false);
            } else {
                const int v = d.addVelocityAttribute(0);
                auto *part = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
                for (GEO_Point *pt : p) {
                    part->appendParticle(pt);
                    pt->getData().floatAt(v)[1] = 1;
                }
                part->getRenderAttribs().type = 2;
            }
        }
        UT_Interrupt own;
        own.setEnabled(1, 0);
        own.setCallback(stopAtPoll);
        {
            GQ_Detail gq(&d, nullptr, 1e-6f, &own);
            ASSERT_TRUE(own.opStart("Cooking"));
            theStopAtPoll = c.stopAt;
            gq.makeWireframe(0.1f, c.mesh == 0, 0);
            theStopAtPoll = 0;
            EXPECT_EQ(own.getDepth(), 1);
            own.opEnd();
        }
        EXPECT_EQ(countType(d, GEOPRIMTUBE), c.tubes);
        EXPECT_EQ(countType(d, GEOPRIMSPHERE), c.spheres);
    }
}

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

// A tube's stored axes: x and z are the radius along the rotation that
// turns +y onto the edge (a mirror in z straight down), y the edge itself,
// the centre its midpoint. Worked by hand: along +z the rotation is a
// quarter turn about x (y to z, z to -y).
TEST(GQ_WireframeTest, TubeSpansItsEdge)
{
    struct Case {
        const char *name;
        UT_Vector3 from, to;
        UT_Vector3 x, y, z, centre;
    } cases[] = {
        {"up", {0, 0, 0}, {0, 2, 0}, {0.5f, 0, 0}, {0, 2, 0}, {0, 0, 0.5f}, {0, 1, 0}},
        {"down", {0, 0, 0}, {0, -2, 0}, {0.5f, 0, 0}, {0, -2, 0}, {0, 0, -0.5f}, {0, -1, 0}},
        {"along z", {1, 2, 3}, {1, 2, 7}, {0.5f, 0, 0}, {0, 0, 4}, {0, -0.5f, 0}, {1, 2, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = addPoints(d, {{c.from.x(), c.from.y(), c.from.z()},
                               {c.to.x(), c.to.y(), c.to.z()}});
        GU_Detail::addEdgeTube(&d, 0.5f, 0, p[0], p[1]->getPos(), 0);
        auto *t = dynamic_cast<GEO_PrimTube *>(d.primitive(0));
        ASSERT_TRUE(t);
        const UT_Vector4 &centre = t->getVertex(0).getPos();
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(t->getXAxis()[i], c.x[i], 1e-6) << i;
            EXPECT_NEAR(t->getYAxis()[i], c.y[i], 1e-6) << i;
            EXPECT_NEAR(t->getZAxis()[i], c.z[i], 1e-6) << i;
            EXPECT_NEAR(centre[i], c.centre[i], 1e-6) << i;
        }
    }
}

// End caps close the tube; the centre point takes the start point's values
// only when asked.
TEST(GQ_WireframeTest, EdgeTubeCapsAndValues)
{
    for (int copy : {0, 1}) {
        SCOPED_TRACE(copy);
        GU_Detail d;
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}});
        const int v = d.addVelocityAttribute(0);
        float *f = p[0]->getData().floatAt(v);
        f[0] = 7, f[1] = 8, f[2] = 9;
        auto *t = dynamic_cast<GEO_PrimTube *>(
            GU_Detail::addEdgeTube(&d, 0.25f, 1, p[0], p[1]->getPos(), copy));
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->isClosed());
        const float *c = t->getVertex(0).getPt()->getData().floatAt(v);
        EXPECT_EQ(c[0], copy ? 7.0f : 0.0f);
        EXPECT_EQ(c[2], copy ? 9.0f : 0.0f);
    }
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

// With a current group the open polygons and particle systems outside it
// make nothing; the ones inside still do. Zero radius still makes every
// primitive, each sphere's axes being the radius on the three axes.
TEST(GQ_WireframeTest, CurrentGroupAndZeroRadius)
{
    struct Case {
        const char *name;
        float radius;
        bool openInGroup;
        int tubes, spheres;
    } cases[] = {
        // triangle: 3 tubes, 3 spheres; the in-group polyline 2 tubes and
        // a sphere on each of its 2 points that have no record.
        {"open polyline in the group", 0.5f, true, 5, 5},
        {"only the triangle", 0.5f, false, 3, 3},
        {"zero radius", 0.0f, true, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GU_Detail d;
        auto p = addPoints(d, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 6, 6}});
        GB_PrimitiveGroup *g = d.primitiveGroups().newGroup("grp", 1);
        ASSERT_TRUE(g);
        g->add(poly(d, p, {0, 1, 2}));
        GEO_PrimPoly *open = poly(d, p, {2, 3, 4}, false);
        if (c.openInGroup)
            g->add(open);
        poly(d, p, {3, 4, 0}, false); // outside the group
        poly(d, p, {3, 4, 1, 0});     // closed, outside the group
        const int v = d.addVelocityAttribute(0);
        auto *part = static_cast<GEO_PrimPart *>(d.appendPrimitive(GEOPRIMPART));
        part->appendParticle(p[4]);
        p[4]->getData().floatAt(v)[1] = 1;
        GQ_Detail gq(&d, g, 1e-6f);
        gq.makeWireframe(c.radius, 1, 0);
        EXPECT_EQ(countType(d, GEOPRIMTUBE), c.tubes);
        EXPECT_EQ(countType(d, GEOPRIMSPHERE), c.spheres);
        for (unsigned i = 0; i < d.numPrimitives(); i++) {
            auto *s = dynamic_cast<GEO_PrimSphere *>(d.primitive(i));
            if (!s)
                continue;
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++)
                    EXPECT_EQ(s->getTransform()(a, b), a == b ? c.radius : 0.0f);
        }
    }
}

// The structure's own tube and sphere makers: every edge of a triangle
// spans from its origin to the origin of the next edge round the face, so
// the three tubes together cover the three sides once each; a point
// record's sphere sits on its point.
TEST(GQ_WireframeTest, EdgeTubeAndPointSphereOfTheStructure)
{
    GU_Detail d;
    auto p = addPoints(d, {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}});
    poly(d, p, {0, 1, 2});
    GQ_Detail gq(&d, nullptr, 1e-6f);
    const unsigned before = d.numPrimitives();
    // Sides by their midpoints and squared lengths, worked by hand.
    std::vector<std::pair<UT_Vector3, float>> sides = {
        {{1, 0, 0}, 4}, {{1, 2, 0}, 20}, {{0, 2, 0}, 16}};
    int made = 0;
    for (int i = 0; i < gq.edgeSlots(); i++) {
        GQ_QuarterEdge *e = gq.edge(i);
        if (!e)
            continue;
        auto *t = dynamic_cast<GEO_PrimTube *>(gq.edgeTube(e, 0.5f, 1));
        ASSERT_TRUE(t);
        made++;
        const UT_Vector4 &c = t->getVertex(0).getPos();
        const UT_Vector3 y = t->getYAxis();
        const float len2 = y.x() * y.x() + y.y() * y.y() + y.z() * y.z();
        bool found = false;
        for (auto &s : sides)
            if (std::fabs(c.x() - s.first.x()) < 1e-5f && std::fabs(c.y() - s.first.y()) < 1e-5f &&
                std::fabs(len2 - s.second) < 1e-4f) {
                s.second = -1; // each side once
                found = true;
            }
        EXPECT_TRUE(found) << "edge slot " << i;
    }
    EXPECT_EQ(made, 3);
    EXPECT_EQ(gq.edgeTube(nullptr, 0.5f, 0), nullptr);

    GQ_PointRecord *rec = gq.recordOf(p[2]);
    ASSERT_TRUE(rec);
    auto *s = dynamic_cast<GEO_PrimSphere *>(gq.pointSphere(rec, 0.75f));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getVertex(0).getPt(), p[2]);
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            EXPECT_EQ(s->getTransform()(a, b), a == b ? 0.75f : 0.0f);
    EXPECT_EQ(gq.pointSphere(nullptr, 1.0f), nullptr);
    EXPECT_EQ(d.numPrimitives(), before + 4);
}
