// The UI manager on the project's Xvfb: the display's scale and size
// answer for gadgets drawn with the renderer, whatever off-screen screen
// the manager was given; lookups made without a renderer keep getting the
// off-screen one.
#include "render/RE_OverlayWindow.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "input/UT_InputEvents.h"
#include "render/RE_OGLFont.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "tests/ui/UI_TestManager.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

class UI_ManagerScreenTest : public UI_DisplayFixture
{
};

TEST_F(UI_ManagerScreenTest, RendererAnswersOnADisplayTheOffscreenScreenWithoutOne)
{
    manager->setOffscreenPixelsPerUnit(37);
    manager->setOffscreenScreen(640, 480);
    const int ppu = UIpixelsPerUnit(render.get());
    EXPECT_EQ(ppu, std::max(2, render->getPixelsPerUnit()));
    EXPECT_NE(ppu, 37);
    // The Xvfb screen is 1024 by 768 pixels.
    EXPECT_EQ(UIscreenWidth(render.get()), 1024);
    EXPECT_EQ(UIscreenHeight(render.get()), 768);
    // A feel measures with the toolkit's renderer.
    UI_Feel f(nullptr, 3, 1);
    EXPECT_EQ(f.getWidth(), 3 * ppu);

    EXPECT_EQ(UIpixelsPerUnit(nullptr), 37);
    EXPECT_EQ(UIscreenWidth(nullptr), 640);
    EXPECT_EQ(UIscreenHeight(nullptr), 480);
}

// The full-screen overlay window exists from the time the manager has a
// renderer, given at construction or later (the player's start-up gives it
// later); its native window waits for the first time it is shown.
TEST_F(UI_ManagerScreenTest, TheRendererGetsItsOverlayWindowFromTheManager)
{
    RE_OverlayWindow *ov = render->getOverlayWindow();
    ASSERT_NE(ov, nullptr);
    EXPECT_EQ(ov->getNativeWindow(), 0u);
    EXPECT_EQ(ov->getTarget(), nullptr);

    RE_OGLRender later(nullptr);
    std::unique_ptr<UI_Manager> m = UItestManager(queue.get(), nullptr);
    EXPECT_EQ(later.getOverlayWindow(), nullptr);
    m->setRenderer(&later);
    ASSERT_NE(later.getOverlayWindow(), nullptr);
    EXPECT_EQ(later.getOverlayWindow()->getNativeWindow(), 0u);
    m.reset();
    UI_Object::setGlobals(manager.get(), queue.get(), render.get());
}

// A renderer given later takes the default font from the resources and
// tells the input hub its screen's size; replacing one renderer by another
// says so as a warning, and giving the same one again says nothing.
TEST_F(UI_ManagerScreenTest, ReplacingTheRendererWarnsAndSetsItUp)
{
    RE_OGLRender first(nullptr), second(nullptr);
    std::unique_ptr<UI_Manager> m = UItestManager(queue.get(), nullptr);
    m->parseResources("DefaultFont: Courier\nDefaultFontSize: 14\n");
    testing::internal::CaptureStderr();
    m->setRenderer(&first);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(REgetFontCache()->getDefaultFace(), "Courier");
    EXPECT_EQ(REgetFontCache()->getDefaultPoints(), 14.0f);
    EXPECT_EQ(UTgetInputEvents()->getScreenWidth(), first.getScreenWidth());
    EXPECT_EQ(UTgetInputEvents()->getScreenHeight(), first.getScreenHeight());

    testing::internal::CaptureStderr();
    m->setRenderer(&first);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    m->setRenderer(&second);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: UI_Manager: Renderer has been replaced!\n");
    EXPECT_EQ(m->getRenderer(), &second);
    m.reset();
    UI_Object::setGlobals(manager.get(), queue.get(), render.get());
    render->setDefaultFontName("Helvetica", 11);
}

} // namespace
