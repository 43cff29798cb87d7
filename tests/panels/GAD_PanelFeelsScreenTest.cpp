// The page switcher on a real screen (the project's Xvfb): the help popup it
// shows over the room its page leaves free, read back from the screen.
#include "panels/GAD_PanelFeels.h"
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Install.h"
#include "ui/UI_Look.h"
#include "util/UT_Env.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

class GAD_PanelFeelsScreenTest : public UI_DisplayFixture
{
protected:
    void SetUp() override
    {
        kvtest::useShippedData();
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
    void moveTo(int wx, int wy)
    {
        int ox = 0, oy = 0;
        SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);
        ASSERT_TRUE(SYSfakeMotion(d, ox + wx, oy + wy));
    }
    // Pumps for ms, then hands the manager the timer event the event
    // loop's timeout would.
    void pumpWithTimer(int ms)
    {
        pump(ms);
        UI_Event e;
        e.type = UI_TIMER;
        manager->handleEvent(&e);
        pump(50);
    }
    // The screen over the window (pop-ups lie in a window of their own
    // above it): the rectangle holding the popup's light grey (RGB 0.7),
    // and how many of its pixels there are.
    struct Grey
    {
        int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    };
    Grey greyOnScreen(int w, int h)
    {
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        Grey g;
        if (!SYSgrabScreenOverWindow(d, win->getNativeWindow(), w, h, rgb) ||
            rgb.size() != size_t(w) * size_t(h) * 3)
        {
            ADD_FAILURE() << "the screen over the window was not read";
            return g;
        }
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
            {
                const unsigned char *p = &rgb[size_t(y * w + x) * 3];
                if (p[0] == p[1] && p[1] == p[2] &&
                    (p[0] == 178 || p[0] == 179))
                {
                    g.count++;
                    g.x0 = std::min(g.x0, x);
                    g.y0 = std::min(g.y0, y);
                    g.x1 = std::max(g.x1, x);
                    g.y1 = std::max(g.y1, y);
                }
            }
        return g;
    }
};

} // namespace

// A folder's switcher answers help where its page leaves room. The popup is
// attached to the switcher as a child, as to any gadget; were it taken for
// one of the pages, it would be closed as a page not shown and its box
// would come up in the overlay black. Drawn, it lies 8 pixels right of and
// below the pointer, and it goes when the pointer leaves the switcher for
// its page (which has no help).
TEST_F(GAD_PanelFeelsScreenTest, HelpOverTheSwitcherIsDrawnAndGoesOnItsPage)
{
    const int W = 400, H = 200;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("switcher help"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(W / ppu, H / ppu);
    // A 40 pixel page centred in 60 pixel margins: the switcher spans
    // columns 0..159 and rows 40..199 from the top, its page columns and
    // rows 60..99 and 100..139.
    // (A panel feel without a look lets the pointer through.)
    UI_Feel page(nullptr, 40 / ppu, 40 / ppu);
    UI_Rectangle box;
    GAD_Switcher sw(&box, UI_LAYOUT_CENTER);
    sw.setMargins(60 / ppu, 0);
    sw.appendChild(&page);
    ASSERT_EQ(sw.getCurrentPage(), &page);
    sw.setHelp("The pages of the folder");
    sw.setPosition(0, 0);
    win->appendChild(&sw);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    ASSERT_EQ(greyOnScreen(W, H).count, 0);

    const int px = 20, py = 60;
    moveTo(px, py);
    pump(100);
    pumpWithTimer(int(sw.getHelpDelay() * 1000) + 100);
    ASSERT_TRUE(sw.isHelpShown());
    ASSERT_EQ(UI_HelpFeel::getPopupFeel()->getParentFeel(), &sw);
    EXPECT_EQ(sw.getCurrentPage(), &page) << "the popup became the page";
    pump(100);
    Grey shown = greyOnScreen(W, H);
    ASSERT_GT(shown.count, 200) << "the help box is not drawn";
    EXPECT_NEAR(shown.x0, px + 8, 2);
    EXPECT_NEAR(shown.y0, py + 8, 2);
    const int area = (shown.x1 - shown.x0 + 1) * (shown.y1 - shown.y0 + 1);
    EXPECT_GT(shown.count, area / 2);

    // Onto the page: the switcher's help goes, from the screen as well.
    moveTo(80, 120);
    pump(300);
    EXPECT_FALSE(sw.isHelpShown());
    int left = shown.count;
    for (int tries = 0; tries < 10 && left >= shown.count / 10; tries++)
    {
        if (tries)
            pump(200);
        left = greyOnScreen(W, H).count;
    }
    EXPECT_LT(left, shown.count / 10);

    win->removeChild(&sw);
    win->doClose();
    win.reset();
    sw.removeChild(&page);
    UI_HelpFeel::resetState();
}
