// The sphere operator's warm cooks allocate nothing: a sphere whose radius
// moves with the frame, in its forms, and one that takes the bounding
// sphere of a grid whose size moves, by the box and by the accurate bounds.
#include <algorithm>
#include <cmath>
#include <string>

#include "gu/GU_Detail.h"
#include "tests/sop/SopGenRef.h"
#include "tests/sop/SopTestFixture.h"
#include "tests/sop/SopWarmAllocs.h"
#include "tests/support/KvAllocCounter.h"

namespace {

using SOP_SphereAllocTest = soptest::SopFixture;

// The distance of point i of d from the origin.
double distanceOf(const GU_Detail &d, unsigned i)
{
    const UT_Vector4 &p = d.point(i)->getPos();
    return std::sqrt(double(p.x()) * p.x() + double(p.y()) * p.y() + double(p.z()) * p.z());
}

// The largest and the smallest distance of a point of d from the origin.
double farthest(const GU_Detail &d)
{
    double worst = 0;
    for (unsigned i = 0; i < d.numPoints(); i++)
        worst = std::max(worst, distanceOf(d, i));
    return worst;
}
double nearest(const GU_Detail &d)
{
    double best = d.numPoints() ? distanceOf(d, 0) : 0;
    for (unsigned i = 0; i < d.numPoints(); i++)
        best = std::min(best, distanceOf(d, i));
    return best;
}

// The radius of every axis moves with the frame (24 a second).
bool moveRadius(SOP_Node *n)
{
    for (int i = 0; i < 3; i++)
        if (!sopgentest::setExpression(n, "rad", i, "1.5+0.5*sin($T*90)"))
            return false;
    return true;
}
double radiusAt(int frame)
{
    return 1.5 + 0.5 * std::sin(frame / 24.0 * 90 * M_PI / 180);
}

TEST_F(SOP_SphereAllocTest, WarmFramesOfAMovingRadiusAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    // The polygon form at frequency 3: the icosahedron's faces cut into
    // 9 triangles each, the points they share merged: 10 f^2 + 2 points
    // and 20 f^2 triangles, every point on the sphere.
    struct Case {
        const char *what;
        int type, upole, texture;
        unsigned points, primitives; // 0: not counted
    } cases[] = {
        {"mesh with texture", 2, 0, 1, 0, 0},
        {"mesh with unique pole points", 2, 1, 1, 0, 0},
        {"mesh without texture", 2, 0, 0, 0, 0},
        {"polygons", 1, 0, 0, 92, 180},
        {"polygons with texture", 1, 0, 1, 92, 180},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("sphere");
        n->setInt("type", c.type, 0, 0);
        n->setInt("freq", 3, 0, 0);
        n->setInt("upole", c.upole, 0, 0);
        n->setInt("texture", c.texture, 0, 0);
        ASSERT_TRUE(moveRadius(n));
        int frame = 0;
        const long counted = soptest::warmCookAllocations(n, 8, [&](GU_Detail *d) {
            ASSERT_NE(d, nullptr) << errors(n);
            // The mesh's poles lie on the sphere: its farthest points are
            // at the frame's radius.
            const double radius = radiusAt(frame);
            EXPECT_NEAR(farthest(*d), radius, 1e-5) << "frame " << frame;
            if (c.points) {
                EXPECT_NEAR(nearest(*d), radius, 1e-5) << "frame " << frame;
                EXPECT_EQ(d->numPoints(), c.points) << "frame " << frame;
                EXPECT_EQ(d->numPrimitives(), c.primitives);
            }
            EXPECT_EQ(d->findTextureAttribute(GEO_VERTEX_DICT) >= 0 ||
                          d->findTextureAttribute(GEO_POINT_DICT) >= 0,
                      c.texture != 0);
            frame++;
        });
        EXPECT_EQ(counted, 0);
    }
}

TEST_F(SOP_SphereAllocTest, WarmFramesOfTheSplineFormsAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    // The exact forms are rational surfaces of order 4 by 4: quarter spans
    // around the axis and half spans from pole to pole, a net of 2 x 3 + 1
    // rows of 4 x 3 columns, every point of the surface on the sphere.
    struct Case {
        const char *what;
        int type, imperfect, texture;
        unsigned points; // 0: not counted
        bool onSphere;   // every evaluated point lies at the radius
    } cases[] = {
        {"exact NURB", 3, 0, 0, 7 * 12, true},
        {"exact NURB with texture", 3, 0, 1, 7 * 12, true},
        {"exact Bezier", 4, 0, 0, 7 * 12, true},
        {"exact Bezier with texture", 4, 0, 1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOP_Node *n = make("sphere");
        n->setInt("type", c.type, 0, 0);
        n->setInt("imperfect", c.imperfect, 0, 0);
        n->setInt("texture", c.texture, 0, 0);
        ASSERT_TRUE(moveRadius(n));
        int frame = 0;
        const long counted = soptest::warmCookAllocations(n, 8, [&](GU_Detail *d) {
            ASSERT_NE(d, nullptr) << errors(n);
            ASSERT_EQ(d->numPrimitives(), 1u);
            if (c.points) {
                EXPECT_EQ(d->numPoints(), c.points) << "frame " << frame;
            }
            const double radius = radiusAt(frame);
            const GEO_Primitive *s = d->primitive(0);
            // The poles at the ends of the v domain, on the axis.
            for (float v : {0.0f, 1.0f}) {
                UT_Vector4 at;
                ASSERT_EQ(s->evaluate(at, 0.3f, v, 0, 0), 0);
                EXPECT_NEAR(std::hypot(double(at.x()), double(at.y()), double(at.z())), radius,
                            1e-4)
                    << "frame " << frame << " v " << v;
            }
            for (int i = 0; c.onSphere && i <= 6; i++)
                for (int j = 0; j <= 6; j++) {
                    UT_Vector4 at;
                    ASSERT_EQ(s->evaluate(at, float(i) / 6, float(j) / 6, 0, 0), 0);
                    EXPECT_NEAR(std::hypot(double(at.x()), double(at.y()), double(at.z())),
                                radius, 1e-4)
                        << "frame " << frame << " at " << i << "/6, " << j << "/6";
                }
            frame++;
        });
        EXPECT_EQ(counted, 0);
    }
}

TEST_F(SOP_SphereAllocTest, WarmFramesAroundAMovingGridAllocateNothing)
{
#ifdef KV_NO_MALLOC_COUNT
    GTEST_SKIP() << "the sanitizer owns malloc";
#endif
    for (int accurate : {0, 1}) {
        SCOPED_TRACE(accurate ? "accurate bounds" : "box bounds");
        SOP_Node *grid = make("grid"), *n = make("sphere");
        ASSERT_TRUE(sopgentest::setExpression(grid, "size", 0, "2+sin($T*90)"));
        n->setInput(0, grid);
        n->setInt("accurate", accurate, 0, 0);
        int frame = 0;
        const long counted = soptest::warmCookAllocations(n, 8, [&](GU_Detail *d) {
            ASSERT_NE(d, nullptr) << errors(n);
            // The grid's corners lie at half its size and height from its
            // centre; a sphere holding them reaches at least that far.
            const double w = 2 + std::sin(frame / 24.0 * 90 * M_PI / 180);
            EXPECT_GE(farthest(*d), std::hypot(w / 2, 0.5) - 1e-5) << "frame " << frame;
            frame++;
        });
        EXPECT_EQ(counted, 0);
    }
}

} // namespace
