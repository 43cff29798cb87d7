/*
 * Checks UT_BoundingRect against hand-computed results, mostly on the square from (0, 0) to (1,
 * 1). The cases cover snapping a point to an edge, ray, segment, containment and overlap queries,
 * growth from a point, and loading from a stream. Expected values sit on boundaries and ties,
 * where a changed comparison would show first.
 */
#include "math/UT_BoundingRect.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {
UT_BoundingRect unitSquare()
{
    return UT_BoundingRect(UT_Vector2(0, 0), UT_Vector2(1, 1));
}
} // namespace

TEST(UT_BoundingRectTest, SnapToEdge)
{
    // For (0.9, 0.5) the x maximum is 0.1 away and both y edges 0.5, so x alone moves, to 1.
    struct Case {
        float x, y;
        float wantX, wantY;
        int xMoved, yMoved;
    } cases[] = {
        {0.2f, 0.5f, 0.0f, 0.5f, 1, 0}, // nearer to x minimum
        {0.5f, 0.5f, 0.5f, 1.0f, 0, 1}, // tie: y moves, to the maximum
        {2.0f, 0.5f, 1.0f, 0.5f, 1, 0}, // x outside only
        {2.0f, -1.0f, 1.0f, 0.0f, 1, 1},
        {0.5f, -3.0f, 0.5f, 0.0f, 0, 1},
        {0.9f, 0.5f, 1.0f, 0.5f, 1, 0},
        {0.5f, 0.1f, 0.5f, 0.0f, 0, 1},
    };
    UT_BoundingRect r = unitSquare();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        float x = c.x, y = c.y;
        int xm = 0, ym = 0;
        r.snapToEdge(x, y, &xm, &ym);
        EXPECT_FLOAT_EQ(x, c.wantX);
        EXPECT_FLOAT_EQ(y, c.wantY);
        EXPECT_EQ(xm, c.xMoved);
        EXPECT_EQ(ym, c.yMoved);
    }
    // Flags are set, never cleared; absent flags are fine.
    float x = 0.2f, y = 0.5f;
    // This point moves only in x, so ym starts at 1 to show that an unmoved axis keeps its flag.
    int xm = 0, ym = 1;
    r.snapToEdge(x, y, &xm, &ym);
    EXPECT_EQ(ym, 1);
    r.snapToEdge(x, y, nullptr, nullptr);
}

TEST(UT_BoundingRectTest, RayAndInsideTests)
{
    UT_BoundingRect r = unitSquare();
    float t = -1;
    UT_Vector2 hit(9, 9);
    // Going from x = -1 at unit speed, the ray meets the edge x = 0 at t = 1. A miss ends the test
    // here, before t and hit are compared.
    ASSERT_EQ(r.intersectRay(UT_Vector2(-1, 0.5f), UT_Vector2(1, 0), 10, &t,
                             &hit),
              1);
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FLOAT_EQ(hit.x(), 0.0f);
    EXPECT_FLOAT_EQ(hit.y(), 0.5f);
    // From inside the nearest edge ahead counts; tmax is strict.
    EXPECT_EQ(r.intersectRay(UT_Vector2(0.5f, 0.5f), UT_Vector2(0, 1), 10,
                             &t, nullptr),
              1);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // The hit lies at t = 1, exactly tmax, so it is refused and the marker 7 must survive.
    t = 7;
    EXPECT_EQ(r.intersectRay(UT_Vector2(-1, 0.5f), UT_Vector2(1, 0), 1.0f,
                             &t, nullptr),
              0);
    EXPECT_EQ(t, 7.0f);
    EXPECT_EQ(r.intersectRay(UT_Vector2(-1, 2), UT_Vector2(1, 0), 10, &t,
                             nullptr),
              0);

    // The tolerance widens the square to x = 1.1, which takes in 1.05.
    EXPECT_EQ(r.isInside(UT_Vector2(1.05f, 0.5f), 0.1f), 1);
    EXPECT_EQ(r.isInside(UT_Vector2(1.05f, 0.5f)), 0);
    EXPECT_EQ(r.isInside(UT_Vector2(1.0f, 1.0f)), 1);

    // These two share only the corner (1, 1), which counts as meeting.
    UT_BoundingRect touching(UT_Vector2(1, 1), UT_Vector2(2, 2));
    UT_BoundingRect apart(UT_Vector2(1.5f, 0), UT_Vector2(2, 1));
    EXPECT_EQ(r.intersects(touching), 1);
    EXPECT_EQ(r.intersects(apart), 0);
    // The gap in x is 0.5, so a tolerance of 0.6 closes it.
    EXPECT_EQ(r.intersects(apart, 0.6f), 1);

    EXPECT_EQ(r.intersectsSegment(UT_Vector2(-1, -1), UT_Vector2(2, 2)), 1);
    EXPECT_EQ(r.intersectsSegment(UT_Vector2(-1, 2), UT_Vector2(2, 2)), 0);
    // The segment stops at y = 1.5, above the square, although its line would cross it.
    EXPECT_EQ(r.intersectsSegment(UT_Vector2(0.5f, 2), UT_Vector2(0.5f, 1.5f)),
              0);
    EXPECT_EQ(r.intersectsSegment(UT_Vector2(0.5f, 2), UT_Vector2(0.5f, 0.9f)),
              1);

    UT_BoundingRect g;
    // The first point sets both corners, so the final bounds come from the three points alone.
    g.initBounds(UT_Vector2(1, 1));
    g.enlargeBounds(UT_Vector2(-1, 3));
    g.enlargeBounds(UT_Vector2(2, 0));
    EXPECT_EQ(g.xmin, -1.0f);
    EXPECT_EQ(g.xmax, 2.0f);
    EXPECT_EQ(g.ymin, 0.0f);
    EXPECT_EQ(g.ymax, 3.0f);
}

TEST(UT_BoundingRectTest, LoadTextAndBinary)
{
    UT_BoundingRect r;
    // Text order is xmin, ymin, xmax, ymax, whereas the binary form below stores xmin, xmax, ymin,
    // ymax.
    std::istringstream text("0 1 2 3");
    EXPECT_TRUE(r.load(text, 0));
    EXPECT_EQ(r.xmin, 0.0f);
    EXPECT_EQ(r.xmax, 2.0f);
    EXPECT_EQ(r.ymin, 1.0f);
    EXPECT_EQ(r.ymax, 3.0f);

    // Big-endian IEEE floats 0, 1, 2, 3 written out byte by byte.
    const std::string bytes("\x00\x00\x00\x00\x3f\x80\x00\x00"
                            "\x40\x00\x00\x00\x40\x40\x00\x00",
                            16);
    std::istringstream bin(bytes);
    EXPECT_TRUE(r.load(bin, 1));
    EXPECT_EQ(r.xmin, 0.0f);
    EXPECT_EQ(r.xmax, 1.0f);
    EXPECT_EQ(r.ymin, 2.0f);
    EXPECT_EQ(r.ymax, 3.0f);

    // Ten bytes hold two whole floats and half of the third, so the load must fail.
    std::istringstream shortBin(bytes.substr(0, 10));
    EXPECT_FALSE(r.load(shortBin, 1));
    EXPECT_EQ(r.ymax, 3.0f); // unchanged
    std::istringstream badText("1 2 x");
    EXPECT_FALSE(r.load(badText, 0));
}
