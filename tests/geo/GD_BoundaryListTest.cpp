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
