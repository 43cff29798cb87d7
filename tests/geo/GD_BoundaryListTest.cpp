// The perimeter-ordered list of boundary points: its own inserts keep it
// sorted, and the diagnostic names the first element out of place.
#include "geo/GD_BoundaryList.h"

#include <gtest/gtest.h>

#include <string>

TEST(GD_BoundaryListTest, CheckNamesTheFirstElementOutOfPlace)
{
    // Unit square: perimeter 4; the four corners are inserted first.
    const float box[4] = {0, 1, 0, 1};
    GD_BoundaryList list(box, 0.001f);
    for (const UT_Vector2 &p : {UT_Vector2(0.3f, 0), UT_Vector2(1, 0.5f),
                                UT_Vector2(0, 0.25f), UT_Vector2(0.7f, 1)})
        ASSERT_GE(list.insert(p), 0);
    ASSERT_EQ(list.myElems.size(), 8u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(list.check(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Parameters 0.5, 2, 1.5, 3: the third is the first out of place.
    list.myElems.resize(4);
    const float params[4] = {0.5f, 2, 1.5f, 3};
    for (int i = 0; i < 4; i++)
        list.myElems[size_t(i)].perimeter = params[i];
    testing::internal::CaptureStderr();
    EXPECT_EQ(list.check(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Belem 1.5 wrongly placed\n");
}

// Perimeter parameters run counter-clockwise from the (xmin, ymin) corner,
// which itself comes last (P); points are pushed outward by tol on every
// edge they lie on. A 2 x 1 domain: w = 2, h = 1, P = 6.
TEST(GD_BoundaryListTest, PerimeterParametersAndPushedPoints)
{
    const float box[4] = {0, 2, 0, 1};
    const float tol = 0.001f;
    GD_BoundaryList list(box, tol);
    struct Case {
        float x, y;
        int on;
        float param, px, py;
    } cases[] = {
        {0, 0, 1, 6, -tol, -tol},
        {2, 0, 1, 2, 2 + tol, -tol},
        {2, 1, 1, 3, 2 + tol, 1 + tol},
        {0, 1, 1, 5, -tol, 1 + tol},
        {0.5f, 0, 1, 0.5f, 0.5f, -tol},
        {2, 0.25f, 1, 2.25f, 2 + tol, 0.25f},
        {1.5f, 1, 1, 3.5f, 1.5f, 1 + tol},
        {0, 0.75f, 1, 5.25f, -tol, 0.75f},
        {1, 0.5f, 0, 0, 1, 0.5f},
        // On the left edge just under the bottom corner: the left test takes
        // it with t = y - ymin = -tol/2, so its parameter is P + tol/2; the
        // bottom test pushes y down but cannot take it (x was pushed to
        // xmin - tol, outside the open interval).
        {0, -tol / 2, 1, 6 + tol / 2, -tol, -tol / 2 - tol},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        float x = c.x, y = c.y, param = -1;
        ASSERT_EQ(list.perimeterOf(x, y, param), c.on);
        if (c.on) {
            EXPECT_FLOAT_EQ(param, c.param);
        }
        EXPECT_FLOAT_EQ(x, c.px);
        EXPECT_FLOAT_EQ(y, c.py);
    }
    // The corners the list starts with, in perimeter order.
    ASSERT_EQ(list.myElems.size(), 4u);
    const float corners[4] = {2, 3, 5, 6};
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(list.myElems[size_t(i)].perimeter, corners[i]);
}
