// The UI manager on the project's Xvfb: the display's scale and size
// answer for lookups without a renderer, whatever off-screen screen the
// manager was given.
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_Feel.h"

#include <gtest/gtest.h>

namespace {

class UI_ManagerScreenTest : public UI_DisplayFixture
{
};

TEST_F(UI_ManagerScreenTest, DisplayAnswersBeforeTheOffscreenScreen)
{
    manager->setOffscreenPixelsPerUnit(37);
    manager->setOffscreenScreen(640, 480);
    const int ppu = UIpixelsPerUnit(nullptr);
    EXPECT_EQ(ppu, UIpixelsPerUnit(render.get()));
    EXPECT_NE(ppu, 37);
    // The Xvfb screen is 1024 by 768 pixels.
    EXPECT_EQ(UIscreenWidth(nullptr), 1024);
    EXPECT_EQ(UIscreenHeight(nullptr), 768);
    EXPECT_EQ(UIscreenWidth(render.get()), 1024);
    EXPECT_EQ(UIscreenHeight(render.get()), 768);
}

} // namespace
