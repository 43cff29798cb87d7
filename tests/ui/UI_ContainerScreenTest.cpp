// The dividing, scrolling and resizing containers on a real screen: a
// dialog with one of each is opened on the project's Xvfb, dragged with
// XTest, and its pictures are checked by a Python model of the panes'
// rectangles and the shipped colours (tests/ui/data/container_screen_model.py),
// not by the code's own numbers.
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_Install.h"
#include "ui/UI_Looks.h"
#include "ui/UI_ScrollRegion.h"
#include "ui/UI_ScrollValue.h"
#include "ui/UI_Split.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"
#include "util/UT_Color.h"
#include "util/UT_Env.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

class UI_ContainerScreenTest : public UI_DisplayFixture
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
        UI_DisplayFixture::TearDown();
        UIresetState();
        UTunsetEnv("KELVO_PATH");
    }
    UI_Window *openAndHoldBarDrag(UI_SymbolTables &app, int overlay, UI_SplitParent **sp);
};

// A feel's rectangle in its window's pixels, rows counted from the top.
void windowRect(UI_Feel *f, int windowHeight, int r[4])
{
    int x = 0, y = 0;
    for (UI_Feel *p = f; p && !dynamic_cast<UI_Window *>(p);
         p = p->getParentFeel())
    {
        x += p->getX();
        y += p->getY();
    }
    r[0] = x;
    r[1] = windowHeight - (y + f->getHeight());
    r[2] = f->getWidth();
    r[3] = f->getHeight();
}

} // namespace

TEST_F(UI_ContainerScreenTest, DragsAndScrollsMatchThePythonModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const std::string src = kvtest::sourceDir();
    UI_SymbolTables app("containerScreen");
    std::ifstream in(src + "/tests/ui/data/container_screen.ui");
    testing::internal::CaptureStderr();
    ASSERT_EQ(app.readUIStream(&in, "container_screen.ui"), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("plain feel"), std::string::npos) << errors;
    auto *w = dynamic_cast<UI_Window *>(app.getObjectSymbol("containerScreen"));
    ASSERT_NE(w, nullptr) << errors;
    const char *const kinds[][2] = {
        {"splitBar", "UI_Split"},         {"splitHolder", "UI_SplitParent"},
        {"scrollArea", "UI_ScrollRegion"}, {"sizer", "UI_Resizer"},
        {"passArea", "UI_Feel"},         {"floatField", "UI_FloaterInputField"}};
    for (const auto &k : kinds)
    {
        SCOPED_TRACE(k[0]);
        auto *f = dynamic_cast<UI_Feel *>(app.getObjectSymbol(k[0]));
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->className(), k[1]);
    }
    const char *const named[] = {"paneTop", "splitBar", "paneBottom", "splitHolder",
                                 "paneLeft", "paneRight", "scrollArea"};
    auto *sp = static_cast<UI_SplitParent *>(app.getObjectSymbol("splitHolder"));
    auto *region = static_cast<UI_ScrollRegion *>(app.getObjectSymbol("scrollArea"));
    const float ppu = float(UIpixelsPerUnit(render.get()));
    w->setPosition(20 / ppu, 20 / ppu);
    w->doOpen();
    ASSERT_NE(w->getNativeWindow(), 0u);
    pump(300);
    const int W = w->getWidth(), H = w->getHeight();
    ASSERT_LE(W, 1024 - 20);
    ASSERT_LE(H, 768 - 20);
    int ox = 0, oy = 0;
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);

    std::ostringstream layout;
    layout << "ppu " << ppu << "\n";
    auto rectOf = [&](const char *name, int r[4]) {
        windowRect(static_cast<UI_Feel *>(app.getObjectSymbol(name)), H, r);
    };
    for (const char *n : named)
    {
        int r[4];
        rectOf(n, r);
        layout << "rect " << n << " " << r[0] << " " << r[1] << " " << r[2]
               << " " << r[3] << "\n";
    }
    layout << "spacing " << UIroundPixels(sp->getSpacing() * ppu) << "\n";
    auto check = [&](const char *tag, const std::string &extra) {
        SCOPED_TRACE(tag);
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        // The screen over the window: a dragged split bar's band lies in
        // the overlay, a window of its own above this one.
        ASSERT_TRUE(SYSgrabScreenOverWindow(d, w->getNativeWindow(), W, H, rgb));
        rgb.resize(size_t(W) * size_t(H) * 3);
        const std::string png =
            kvtest::buildDir() + "/container_screen_" + tag + ".png";
        ASSERT_TRUE(kvtest::writePng(png, W, H, rgb));
        const std::string txt =
            kvtest::buildDir() + "/container_screen_" + tag + ".txt";
        ASSERT_TRUE(kvtest::writeFile(txt, layout.str() + "state " + tag +
                                               "\n" + extra));
        std::string out;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 " + src +
                                         "/tests/ui/data/container_screen_model.py " +
                                         src + " " + png + " " + txt,
                                     &out),
                  0)
            << out;
    };
    w->redrawNow();
    check("opened", "");

    // The split bar: a press in its left grip square, a drag 20 pixels up.
    int bar[4];
    rectOf("splitBar", bar);
    const int bx = bar[0] + bar[3] * 3 / 2, by = bar[1] + bar[3] / 2;
    ASSERT_TRUE(SYSfakeMotion(d, ox + bx, oy + by));
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(60);
    for (int step = 1; step <= 4; step++)
    {
        SYSfakeMotion(d, ox + bx, oy + by - 5 * step);
        pump(40);
    }
    SYSfakeButton(d, 1, 0);
    pump(200);

    // The split parent: a drag of its bar 40 pixels right; a picture in the
    // middle of the drag shows the band (drawn in the overlay above the
    // window), the picture after the release none.
    int left[4];
    rectOf("paneLeft", left);
    const int s = UIroundPixels(sp->getSpacing() * ppu);
    const int gx = left[0] + left[2] + s / 2, gy = left[1] + 4;
    SYSfakeMotion(d, ox + gx, oy + gy);
    pump(60);
    const int pressedAt = sp->getSplitPos();
    // A loaded machine (the thread sanitizer) may deliver a step later than
    // a fixed pause: the pictures wait until the band of the step is drawn.
    auto bandDrawnAt = [&](int offset) {
        pumpUntil([&] {
            return sp->getDrawnPos() == pressedAt + offset &&
                   !(sp->getSplitBits() & UI_SPLIT_STEP_PENDING);
        }, 3000);
    };
    SYSfakeButton(d, 1, 1);
    pump(60);
    SYSfakeMotion(d, ox + gx + 20, oy + gy);
    pump(60);
    SYSfakeMotion(d, ox + gx + 40, oy + gy);
    pump(150);
    bandDrawnAt(40);
    check("banded", "bar moved 20\nband 40\n");
    // A drawing of the whole window while a drag step waits (a window
    // redraw queued before the step's own) draws the panes as well, and
    // the band stays.
    w->requestRedraw(UI_REDRAW_QUEUE, 1);
    SYSfakeMotion(d, ox + gx + 30, oy + gy);
    pump(150);
    bandDrawnAt(30);
    check("banded_redrawn", "bar moved 20\nband 30\n");
    SYSfakeMotion(d, ox + gx + 40, oy + gy);
    pump(150);
    // The band lies in the full-screen overlay over the bar's new place;
    // the release takes it away.
    EXPECT_TRUE(render->isFullOverlayShown());
    SYSfakeButton(d, 1, 0);
    pump(200);
    EXPECT_FALSE(render->isFullOverlayShown());
    check("released", "bar moved 20\nparent moved 40\n");

    // A window redraw while no drag runs leaves no band either.
    w->redrawNow();
    pump(100);
    check("redrawn", "bar moved 20\nparent moved 40\n");

    // The scroll region at the end of its content.
    UI_ScrollValue *v = region->getVValue();
    ASSERT_NE(v, nullptr);
    v->setValue(1.0f);
    v->changed(nullptr, 1);
    pump(200);
    std::ostringstream scrolled;
    scrolled << "bar moved 20\nparent moved 40\nscroll "
             << region->getVFraction() << "\n";
    check("scrolled", scrolled.str());
    EXPECT_FLOAT_EQ(region->getVFraction(), 1);

    w->doClose();
    pump(100);
}

// Opens the dialog and drags its split parent's bar 40 pixels to the right
// with the button still held; overlay 0 XORs the band into the window.
// Answers the window (null when the dialog did not open) and the split
// parent.
UI_Window *UI_ContainerScreenTest::openAndHoldBarDrag(UI_SymbolTables &app, int overlay,
                                                     UI_SplitParent **sp)
{
    std::ifstream in(kvtest::sourceDir() + "/tests/ui/data/container_screen.ui");
    testing::internal::CaptureStderr();
    const int read = app.readUIStream(&in, "container_screen.ui");
    testing::internal::GetCapturedStderr();
    auto *w = dynamic_cast<UI_Window *>(app.getObjectSymbol("containerScreen"));
    *sp = dynamic_cast<UI_SplitParent *>(app.getObjectSymbol("splitHolder"));
    auto *left = dynamic_cast<UI_Feel *>(app.getObjectSymbol("paneLeft"));
    if (read != 1 || !w || !*sp || !left)
        return nullptr;
    (*sp)->setBandByRedraw(overlay);
    const float ppu = float(UIpixelsPerUnit(render.get()));
    w->setPosition(20 / ppu, 20 / ppu);
    w->doOpen();
    if (!w->getNativeWindow())
        return nullptr;
    pump(300);
    int ox = 0, oy = 0;
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);
    int r[4];
    windowRect(left, w->getHeight(), r);
    const int s = UIroundPixels((*sp)->getSpacing() * ppu);
    const int gx = r[0] + r[2] + s / 2, gy = r[1] + 4;
    SYSfakeMotion(d, ox + gx, oy + gy);
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(60);
    SYSfakeMotion(d, ox + gx + 20, oy + gy);
    pump(60);
    SYSfakeMotion(d, ox + gx + 40, oy + gy);
    pump(150);
    return w;
}

// A split parent destroyed in the middle of a drag of its bar (a script
// deleting its pane) takes the band it shows in the overlay off the screen.
TEST_F(UI_ContainerScreenTest, ASplitParentDestroyedMidDragLeavesNoBand)
{
    UI_SymbolTables app("containerScreen");
    UI_SplitParent *sp = nullptr;
    UI_Window *w = openAndHoldBarDrag(app, 1, &sp);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(render->isFullOverlayShown());

    sp->destroy();
    pump(100);
    EXPECT_FALSE(render->isFullOverlayShown());
    SYSfakeButton(d, 1, 0);
    pump(100);
    w->doClose();
    pump(100);
}

// The band is white when it is drawn in the overlay. XORed into the window
// it is the background (standard colour 1) with each component below 0.85
// turned into 1 - c, so that it shows against that background.
TEST_F(UI_ContainerScreenTest, BandColourFollowsHowTheBandIsDrawn)
{
    float bg[3];
    UI_Looks::getColor(1).getRGB(&bg[0], &bg[1], &bg[2]);
    for (int overlay : {1, 0})
    {
        SCOPED_TRACE(overlay);
        UI_SymbolTables app("containerScreen");
        UI_SplitParent *sp = nullptr;
        UI_Window *w = openAndHoldBarDrag(app, overlay, &sp);
        ASSERT_NE(w, nullptr);
        const UT_Color *band = sp->getBandColor();
        ASSERT_NE(band, nullptr);
        float rgb[3];
        band->getRGB(&rgb[0], &rgb[1], &rgb[2]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(rgb[i], overlay ? 1.0f : (bg[i] >= 0.85f ? bg[i] : 1 - bg[i]), 1e-6f);
        SYSfakeButton(d, 1, 0);
        pump(100);
        w->doClose();
        pump(100);
    }
}
