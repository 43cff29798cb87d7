/*
 * Checks the values a default-constructed OP_CameraView holds, then changes projection and xres
 * and expects a copy to carry both changes along with the untouched yres.
 */
#include "op/OP_CameraView.h"

#include <gtest/gtest.h>

TEST(OP_CameraViewTest, DefaultsAndCopies)
{
    OP_CameraView v;
    EXPECT_EQ(v.focal, 50.0f);
    EXPECT_EQ(v.aperture, 44.1f);
    EXPECT_EQ(v.pixelAspect, 1.0f);
    EXPECT_EQ(v.xres, 320);
    EXPECT_EQ(v.yres, 243);
    EXPECT_EQ(v.winLeft, 0.0f);
    EXPECT_EQ(v.winRight, 1.0f);
    EXPECT_EQ(v.winBottom, 0.0f);
    EXPECT_EQ(v.winTop, 1.0f);
    EXPECT_EQ(v.nearClip, 0.001f);
    EXPECT_EQ(v.farClip, 1000000.0f);
    EXPECT_EQ(v.projection, OP_CameraView::PERSPECTIVE);
    EXPECT_EQ(v.orthoWidth, 1.0f);

    v.projection = OP_CameraView::ORTHOGRAPHIC;
    v.xres = 640;
    OP_CameraView copy = v;
    // Comparing with a plain 1 also pins the numeric value of ORTHOGRAPHIC.
    EXPECT_EQ(copy.projection, 1);
    EXPECT_EQ(copy.xres, 640);
    EXPECT_EQ(copy.yres, 243);
}
