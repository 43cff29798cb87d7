#include "tests/ui/UI_LookModelFixture.h"
#include "ui/UI_Feel.h"
#include "ui/UI_LabeledLooks.h"
#include "ui/UI_Looks.h"

#include <GL/gl.h>
#include <cmath>
#include <gtest/gtest.h>

// The pictures are checked by tests/ui/data/look_model.py.

namespace {

const UT_Color theFill(UT_Color::RGB, 0.2f, 0.4f, 0.6f);
const UT_Color theRed(UT_Color::RGB, 0.9f, 0.1f, 0.1f);

class UI_LabeledLooksTest : public kvtest::LookModelTest
{
protected:
    // A solid second look that fills its box.
    static UI_Rectangle *solid(const UT_Color &c)
    {
        UI_Rectangle *r = new UI_Rectangle(c);
        r->setBorderStyle(UI_BORDER_NONE);
        return r;
    }
    // The colour of pixel (x, y) of a picture, y growing upwards.
    static UT_Color pixelAt(const std::vector<unsigned char> &pic, int x, int y)
    {
        const size_t at = (size_t(theSize - 1 - y) * theSize + size_t(x)) * 3;
        return UT_Color(UT_Color::RGB, pic[at] / 255.0f, pic[at + 1] / 255.0f,
                        pic[at + 2] / 255.0f);
    }
};

// A second look that paints its box in whatever colour it is handed.
class CurrentColourLook : public UI_Look
{
public:
    void render(RE_OGLRender *r, int x, int y, int w, int h, void *) override
    {
        r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    }
};

} // namespace

// The labelled look hands its second look the state background colour as
// the current colour, whether or not it fills its own background. For an
// enabled look that is not pressed, with the pointer outside, that colour
// is the background itself.
TEST_F(UI_LabeledLooksTest, SecondLookGetsTheStateBackgroundColour)
{
    CurrentColourLook sub;
    UI_LabeledLook look(nullptr, &sub, UI_JUSTIFY_LEFT, UI_PLACE_RIGHT,
                        UI_BORDER_NONE);
    look.setFlag(UI_LOOK_BACKGROUND, 0);
    look.setBackground(theFill);
    look.setSquare();
    look.state.setBits(0x1);
    theRender->setColor(theRed); // whatever was current before
    look.render(theRender, 20, 20, 80, 20, nullptr);
    // The square of side 20 at the right end: x 80 .. 99.
    const std::vector<unsigned char> pic = picture();
    float want[3], got[3];
    theFill.getRGB(&want[0], &want[1], &want[2]);
    for (const int px : {80, 90, 99})
    {
        SCOPED_TRACE(px);
        pixelAt(pic, px, 30).getRGB(&got[0], &got[1], &got[2]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], want[k], 1.5f / 255) << k;
    }
}

TEST_F(UI_LabeledLooksTest, SecondLookTakesItsStrip)
{
    struct Case
    {
        const char *text;
        int placement, square, style, subW, subH;
        int x, y, w, h;
    };
    // Right end square (with and without text, inside a one-pixel line),
    // left end square, a fixed strip below the text, a square on top; and
    // the automatic strips that leave the text its own size: beside, the
    // inner width less the text's width (right and left), stacked, the
    // inner height less the text's height (on top and below).
    const Case cases[] = {
        {"Ab", 8, 0, UI_BORDER_NONE, 0, 0, 5, 160, 80, 20},
        {"Ab", 16, 0, UI_BORDER_LINE, 0, 0, 100, 160, 70, 24},
        {"Ab", 2, 0, UI_BORDER_NONE, 0, 0, 180, 5, 40, 60},
        {"Ab", 4, 0, UI_BORDER_LINE, 0, 0, 180, 80, 40, 64},
        {nullptr, 8, 1, UI_BORDER_NONE, 0, 0, 5, 5, 80, 20},
        {"Ab", 8, 1, UI_BORDER_LINE, 0, 0, 5, 40, 80, 22},
        {nullptr, 16, 1, UI_BORDER_NONE, 0, 0, 5, 75, 60, 16},
        {nullptr, 4, 0, UI_BORDER_NONE, 0, 6, 100, 5, 40, 30},
        {nullptr, 2, 1, UI_BORDER_NONE, 0, 0, 100, 50, 30, 60},
        {nullptr, 8, 0, UI_BORDER_NONE, 12, 0, 100, 130, 50, 20},
    };
    std::vector<std::unique_ptr<UI_Look>> subs;
    for (const Case &c : cases)
    {
        subs.emplace_back(solid(theRed));
        UI_LabeledLook look(c.text, subs.back().get(), UI_JUSTIFY_LEFT,
                            c.placement, c.style);
        look.setBackground(theFill);
        if (c.square)
            look.setSquare();
        look.setSubSize(c.subW, c.subH);
        look.state.setBits(0x1);
        look.render(theRender, c.x, c.y, c.w, c.h, nullptr);
        // The text's own preferred size in pixels, which the automatic
        // strips leave to the text.
        float fw = 0, fh = 0;
        look.UI_Text::getPreferredSize(theRender, &fw, &fh);
        const float ppu = float(UIpixelsPerUnit(theRender));
        describe() << "labeled tw=" << int(std::lround(fw * ppu))
                   << " th=" << int(std::lround(fh * ppu)) << " x=" << c.x
                   << " y=" << c.y << " w=" << c.w
                   << " h=" << c.h << " b=" << look.getBorderSize()
                   << " fill=" << rgb(theFill) << " sub=" << rgb(theRed)
                   << " placement=" << c.placement << " square=" << c.square
                   << " subw=" << c.subW << " subh=" << c.subH
                   << " text=" << (c.text ? 1 : 0) << "\n";
    }
    checkWithModel();
}

TEST_F(UI_LabeledLooksTest, LabeledPreferredSizeAddsTheSquare)
{
    // Square beside: the text's height is added to its width; the height
    // stays the text's. Stacked square: the text's width is added to its
    // height.
    UI_Rectangle sub(theRed);
    UI_LabeledLook plain("Size", nullptr, 0, 8, UI_BORDER_NONE);
    float tw, th;
    plain.getPreferredSize(theRender, &tw, &th);
    ASSERT_GT(tw, 0);
    const struct
    {
        int placement;
        float w, h;
    } cases[] = {{8, tw + th, th}, {16, tw + th, th}, {4, tw, th + tw}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.placement);
        UI_LabeledLook look("Size", &sub, 0, c.placement, UI_BORDER_NONE);
        look.setSquare();
        float w, h;
        look.getPreferredSize(theRender, &w, &h);
        EXPECT_FLOAT_EQ(w, c.w);
        EXPECT_FLOAT_EQ(h, c.h);
    }
}

TEST_F(UI_LabeledLooksTest, LongSelectorTextIsCutAndTheArrowStays)
{
    UI_SelectorLook look("A selector text far longer than its box", 1);
    look.setBackground(theFill);
    look.state.setBits(0x1);
    look.render(theRender, 20, 20, 70, 20, nullptr);
    describe() << "selector x=20 y=20 w=70 h=20 b=" << look.getBorderSize()
               << " fill=" << rgb(theFill)
               << " arrow=" << rgb(UI_Looks::getColor(15)) << "\n";
    // Pressed: the arrow takes the "on" colour.
    look.state.setBits(0x5);
    look.render(theRender, 20, 60, 70, 20, nullptr);
    describe() << "selector x=20 y=60 w=70 h=20 b=" << look.getBorderSize()
               << " fill=" << rgb(theFill)
               << " arrow=" << rgb(UI_Looks::getColor(16)) << "\n";
    // Overridden: filled in the override colour, the arrow still "off".
    look.state.setBits(0x1000001);
    look.render(theRender, 20, 100, 70, 20, nullptr);
    describe() << "selector x=20 y=100 w=70 h=20 b=" << look.getBorderSize()
               << " fill=" << rgb(UI_Looks::getColor(18))
               << " arrow=" << rgb(UI_Looks::getColor(15)) << "\n";
    // Disabled: the "off" arrow mixed 60 % of the way to the background.
    look.state.setBits(0x0);
    look.render(theRender, 20, 140, 70, 20, nullptr);
    float off[3], fill[3];
    UI_Looks::getColor(15).getRGB(&off[0], &off[1], &off[2]);
    theFill.getRGB(&fill[0], &fill[1], &fill[2]);
    describe() << "selector x=20 y=140 w=70 h=20 b=" << look.getBorderSize()
               << " fill=" << rgb(theFill) << " arrow="
               << rgb(0.4f * off[0] + 0.6f * fill[0], 0.4f * off[1] + 0.6f * fill[1],
                      0.4f * off[2] + 0.6f * fill[2])
               << "\n";
    checkWithModel();
}

TEST_F(UI_LabeledLooksTest, SplitBarLineOrGrip)
{
    struct Case
    {
        int grip, factor, x, y, w, h;
    };
    // A 5 x 100 bar with factor 3 has a 15-pixel grip; an upright bar
    // centres it vertically; a grip longer than the bar is held to it.
    const Case cases[] = {{1, 3, 10, 10, 100, 5}, {0, 3, 10, 30, 100, 5},
                          {1, 3, 150, 10, 5, 60}, {0, 1, 170, 10, 5, 60},
                          {1, 50, 10, 60, 100, 6}};
    for (const Case &c : cases)
    {
        UI_SplitBar bar(short(c.factor), c.grip);
        bar.setBackground(theFill);
        bar.state.setBits(0x5); // pressed: the bar still looks released
        bar.render(theRender, c.x, c.y, c.w, c.h, nullptr);
        EXPECT_EQ(bar.getBorderStyle(), UI_BORDER_NONE);
        describe() << "splitbar x=" << c.x << " y=" << c.y << " w=" << c.w
                   << " h=" << c.h << " grip=" << c.grip
                   << " factor=" << c.factor << " fill=" << rgb(theFill)
                   << "\n";
    }
    checkWithModel();
}

TEST_F(UI_LabeledLooksTest, FolderArrowTurnsDownWhenPressed)
{
    const UT_Color orange(UT_Color::RGB, 1, 0.5f, 0);
    for (int pressed : {0, 1})
    {
        UI_FolderArrow arrow(theFill, orange);
        arrow.setFlag(UI_LOOK_BACKGROUND, 0);
        arrow.state.setBits(pressed ? 0x5 : 0x1);
        const int x = pressed ? 120 : 10;
        arrow.render(theRender, x, 20, 60, 50, nullptr);
        EXPECT_EQ(arrow.state.bits(), pressed ? 0x5u : 0x1u);
        describe() << "folder x=" << x << " y=20 w=60 h=50 pressed="
                   << pressed << " fg=" << rgb(orange)
                   << " ground=0,0,0\n";
    }
    checkWithModel();
}

// The test window is double-buffered RGBA (mode 3). A box drawn plainly
// there could not be taken away by the XOR erase of such windows, so every
// mode but the overlay planes draws it with XOR too.
TEST_F(UI_LabeledLooksTest, PickBoxDrawnWithXorAndTakenAway)
{
    const UT_Color g1(UT_Color::RGB, 0.2f, 0.6f, 0.9f);
    const UT_Color g2(UT_Color::RGB, 0.9f, 0.3f, 0.1f);
    auto ground = [&] {
        theRender->setColor(g1);
        theRender->fillRect(0, 0, 119, theSize - 1);
        theRender->setColor(g2);
        theRender->fillRect(120, 0, theSize - 1, theSize - 1);
    };
    ground();
    const std::vector<unsigned char> before = picture();

    UI_PickBox box(UT_Color(UT_Color::RGB, 0.1f, 0.9f, 0.5f), 0);
    box.state.setBits(0x5);
    box.render(theRender, 100, 50, 60, -30, nullptr);
    ASSERT_TRUE(box.isDrawn());
    // The same box again while pressed changes nothing.
    box.render(theRender, 100, 50, 60, -30, nullptr);
    describe() << "pickbox x=100 y=50 w=60 h=-30 xor="
               << rgb(box.getXorColor()) << " g1=" << rgb(g1)
               << " g2=" << rgb(g2) << " split=120\n";
    checkWithModel();

    // Moved while pressed: the old box goes, the new one comes.
    box.render(theRender, 90, 40, 80, 80, nullptr);
    box.state.setBits(0x1);
    box.render(theRender, 90, 40, 80, 80, nullptr);
    EXPECT_FALSE(box.isDrawn());
    EXPECT_TRUE(picture() == before) << "the screen is as it was";

    // Drawn and erased directly, twice over the same place.
    box.state.setBits(0x5);
    box.render(theRender, 10, 10, 200, 200, nullptr);
    box.erase(theRender);
    box.erase(theRender); // nothing drawn: nothing changes
    EXPECT_TRUE(picture() == before);
    // A box of no width or no height (a press that has not moved yet) is
    // drawn all the same, from x to x + w - 1 = x - 1, and taken away after
    // the press.
    box.state.setBits(0x5);
    for (const int wh : {0, 1})
    {
        SCOPED_TRACE(wh);
        box.render(theRender, 60, 60, wh ? 30 : 0, wh ? 0 : 30, nullptr);
        EXPECT_TRUE(box.isDrawn());
        EXPECT_FALSE(picture() == before) << "the box shows";
        box.erase(theRender);
        EXPECT_TRUE(picture() == before);
    }
    // reset forgets without drawing: a later erase leaves the box.
    box.render(theRender, 10, 10, 20, 20, nullptr);
    EXPECT_EQ(box.reset(), 0);
    box.erase(theRender);
    EXPECT_FALSE(picture() == before);
}
