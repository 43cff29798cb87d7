// The value gadgets on a real screen: pictures read back from the project's
// Xvfb and checked against what is known independently of the drawing code
// (the help colours, a Python model of the gadgets' parts and the colours
// of the resource files).
#include "tests/support/KvTestSupport.h"
#include "io/VFS_Install.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_Install.h"
#include "util/UT_Env.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class UI_GadgetScreenTest : public UI_DisplayFixture
{
protected:
    void SetUp() override
    {
        // The colours and resources the player ships, through the archive
        // layer as the player reads them.
        UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data/config;" +
                                 kvtest::sourceDir() + "/data")
                                    .c_str());
        VFSinstall();
        UIresetState();
        UI_DisplayFixture::SetUp();
    }
    void TearDown() override
    {
        UI_HelpFeel::resetState();
        UI_DisplayFixture::TearDown();
        UIresetState();
        UTunsetEnv("KELVO_PATH");
    }
    // The window's pixels, RGB rows top first.
    std::vector<unsigned char> grab(int w, int h)
    {
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        EXPECT_TRUE(SYSgrabWindowImage(d, win->getNativeWindow(), w, h, rgb));
        if (rgb.size() != size_t(w) * size_t(h) * 3)
            rgb.assign(size_t(w) * size_t(h) * 3, 0);
        return rgb;
    }
    // Pumps for ms, then gives the manager the timer event the event
    // loop's timeout would (the fixture's pump does not wait on timers).
    void pumpWithTimer(int ms)
    {
        pump(ms);
        UI_Event e;
        e.type = UI_TIMER;
        manager->handleEvent(&e);
        pump(50);
    }
    void moveTo(int wx, int wy)
    {
        int ox = 0, oy = 0;
        SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);
        ASSERT_TRUE(SYSfakeMotion(d, ox + wx, oy + wy));
    }
};

struct Box
{
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    void add(int x, int y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
        count++;
    }
};

} // namespace

// The help of a slider, after the pointer rests on it for the help delay:
// a light grey box (0.7 grey, 178 or 179 in bytes) whose top edge lies 8
// pixels below and left edge 8 pixels right of the pointer, reaching out of
// the slider, with dark text pixels inside it; never an empty black box.
// Moving off the slider takes it away.
TEST_F(UI_GadgetScreenTest, SliderHelpPopupShowsItsText)
{
    const int W = 300, H = 120;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("slider help"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(W / ppu, H / ppu);
    UI_Value v(0.25f);
    UI_Slider slider(nullptr, 200 / ppu, 20 / ppu, true);
    slider.thumbLook = UIgetLook(5, nullptr);
    slider.setLook(UIgetLook(4, nullptr));
    slider.setPosition(10 / ppu, 80 / ppu); // rows 20..39 from the top
    slider.setValue(&v);
    slider.setHelp("Frame slider help");
    win->appendChild(&slider);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);

    // Rest on the slider's free track, left of the thumb's middle.
    const int px = 160, py = 30;
    moveTo(px, py);
    pump(100);
    ASSERT_FALSE(slider.isHelpShown());
    pumpWithTimer(int(slider.getHelpDelay() * 1000) + 100);
    ASSERT_TRUE(slider.isHelpShown());
    pump(100);
    std::vector<unsigned char> rgb = grab(W, H);
    kvtest::writePng(kvtest::buildDir() + "/slider_help.png", W, H, rgb);

    Box grey, dark;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
        {
            const unsigned char *p = &rgb[size_t(y * W + x) * 3];
            if (p[0] == p[1] && p[1] == p[2] && (p[0] == 178 || p[0] == 179))
                grey.add(x, y);
        }
    ASSERT_GT(grey.count, 200) << "no light grey help box on the screen";
    // The box's corner lies 8 pixels right of and below the pointer (its
    // outline may be drawn in the border colour), and it reaches below the
    // slider's bottom row 39.
    EXPECT_NEAR(grey.x0, px + 8, 2);
    EXPECT_NEAR(grey.y0, py + 8, 2);
    EXPECT_GT(grey.y1, 39 + 5);
    for (int y = grey.y0; y <= grey.y1; y++)
        for (int x = grey.x0; x <= grey.x1; x++)
        {
            const unsigned char *p = &rgb[size_t(y * W + x) * 3];
            if (p[0] < 90 && p[1] < 90 && p[2] < 90)
                dark.add(x, y);
        }
    const int area = (grey.x1 - grey.x0 + 1) * (grey.y1 - grey.y0 + 1);
    // Mostly the light background; the text's strokes are a part of it
    // spread over several columns (a border alone is one pixel wide).
    EXPECT_GT(grey.count, area / 2);
    EXPECT_GT(dark.count, 20);
    EXPECT_GT(dark.x1 - dark.x0, 30);

    // Off the slider the box goes and the window's own pixels come back.
    moveTo(280, 20);
    pump(200);
    EXPECT_FALSE(slider.isHelpShown());
    rgb = grab(W, H);
    int left = 0;
    for (int y = grey.y0; y <= grey.y1; y++)
        for (int x = grey.x0; x <= grey.x1; x++)
        {
            const unsigned char *p = &rgb[size_t(y * W + x) * 3];
            left += p[0] == p[1] && p[1] == p[2] &&
                    (p[0] == 178 || p[0] == 179);
        }
    EXPECT_LT(left, grey.count / 10);

    win->removeChild(&slider);
    win->doClose();
}
