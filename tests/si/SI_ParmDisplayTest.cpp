#include "si/SI_Parm.h"

#include "si/SI_ParmField.h"
#include "si/SI_ParmLabel.h"
#include "si/SI_RampEdit.h"
#include "tests/si/SI_ParmTestOwner.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "math/UT_Ramp.h"
#include "sys/SYS_Display.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SymbolLook.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Parameter gadgets in a window of the project's X server, clicked through
// XTest.
class SI_ParmDisplayTest : public UI_DisplayFixture
{
protected:
    void TearDown() override
    {
        SI_ParmField::resetShared();
        SI_ParmLabel::resetShared();
        UI_DisplayFixture::TearDown();
    }
    // Moves the pointer to the middle of a feel of the window.
    void pointAt(UI_Feel *f, int dx = -1)
    {
        int x = 0, y = 0;
        for (UI_Feel *p = f; p && p != win.get(); p = p->getParentFeel())
        {
            x += p->getX();
            y += p->getY();
        }
        int ox = 0, oy = 0;
        SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);
        const int px = x + (dx >= 0 ? dx : f->getWidth() / 2);
        const int py = win->getHeight() - (y + f->getHeight() / 2);
        ASSERT_TRUE(SYSfakeMotion(d, ox + px, oy + py));
        pump(60);
    }
    void click(int button = 1)
    {
        SYSfakeButton(d, button, 1);
        pump(80);
        SYSfakeButton(d, button, 0);
        pump(120);
    }
};

} // namespace

TEST_F(SI_ParmDisplayTest, ClicksOnTheLabelAndTheFieldsReachTheOwner)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    UI_SymbolTables app("owner");
    SI_TestParm tx(app, "tx", 3);
    tx.menu.entries = 1; // no keyframe button
    win.reset(new NT_Window("parameters"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(480 / ppu, 60 / ppu);
    SI_Parm p(3, "Position", 0, 460 / ppu, 30 / ppu);
    p.setPosition(10 / ppu, 15 / ppu);
    p.setFieldType(1);
    p.setExpressionValue(&tx.expr);
    p.setStateValue(&tx.state);
    p.setMenuValue(&tx.menu);
    p.setValue(&tx.val);
    win->appendChild(&p);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    ASSERT_EQ(p.getRow()->getFieldCount(), 3);
    ASSERT_GT(p.getLabel()->getWidth(), 0);

    // A plain click on the label: the mode toggles and field 0 asks once.
    pointAt(p.getLabel());
    click();
    pumpUntil([&] { return !tx.request(0).empty(); }, 2000);
    EXPECT_EQ(p.getModeValue().getInt(), 1);
    EXPECT_EQ(tx.request(0), (std::vector<int>{0, SI_PARM_REQ_TOGGLE}));

    // The owner answers with expressions; Ctrl-click on the second field.
    tx.setExpr(1, "$F");
    for (int i = 0; i < 3; i++)
        tx.setState(i, SI_PARM_EXPRESSION | SI_PARM_KEY);
    pump(100);
    EXPECT_TRUE(p.getRow()->getField(1)->isShowingExpression());
    pointAt(p.getRow()->getField(1));
    SYSfakeKey(d, "Control_L", 1);
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(80);
    SYSfakeButton(d, 1, 0);
    pump(120);
    SYSfakeKey(d, "Control_L", 0);
    pump(60);
    pumpUntil([&] { return !tx.request(1).empty(); }, 2000);
    EXPECT_EQ(tx.request(1),
              (std::vector<int>{SI_PARM_EXPRESSION | SI_PARM_KEY,
                                SI_PARM_REQ_CTRL}));
    win->removeChild(&p);
    win->doClose();
}

TEST_F(SI_ParmDisplayTest, APressOnTheRampAddsAKeyWhereItLands)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    UT_Ramp ramp;
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    ramp.addKey(0, black);
    ramp.addKey(1, white);
    UI_Value rampValue(static_cast<void *>(&ramp));
    win.reset(new NT_Window("ramp"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(300 / ppu, 60 / ppu);
    SI_RampEdit e;
    e.setSize(200 / ppu, 40 / ppu);
    e.setPosition(50 / ppu, 10 / ppu);
    e.setValue(&rampValue);
    win->appendChild(&e);
    win->doOpen();
    pump(200);
    // 150 of 200 pixels along: a key near 0.75, grey as the ramp is there.
    pointAt(&e, 150);
    click();
    ASSERT_EQ(ramp.getNodeCount(), 3);
    EXPECT_NEAR(ramp.getKeys()[1].pos, 0.75f, 0.01f);
    EXPECT_NEAR(ramp.getKeys()[1].rgba[0], 0.75f, 0.01f);
    win->removeChild(&e);
    win->doClose();
}

// The keyframe-jump button is the shared symbol look on the label's right
// end: a block with no frame of its own, in the foreground until a press
// on it lights it in the play bar's "on" colour (the symbol look's own
// test), faded toward the "off" colour while the label is disabled.
TEST_F(SI_ParmDisplayTest, TheJumpButtonIsThePlayBarSymbol)
{
    const std::string colours = "PlayBarOnColor 1 0 0\n"
                                "PlayBarOffColor 0 0 1\n";
    UI_Looks::parseMiscColors(colours.data(), colours.size());
    const int W = 200, H = 40;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    SI_TestParmMenu menu;
    UI_Value mode(0);
    win.reset(new NT_Window("label"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(W / ppu, H / ppu);
    SI_ParmLabel label(nullptr, W / ppu, H / ppu);
    label.setPosition(0, 0);
    label.setValue(&mode);
    label.setMenuValue(&menu);
    win->appendChild(&label);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    // q = 40 / 4: the button spans x 187 .. 196 and y 3 .. 36.
    ASSERT_EQ(label.jumpAreaStart(), 187);
    struct Case
    {
        bool enabled;
        std::vector<int> want; // inside the button
    };
    // Disabled: foreground 0.3 + "off" colour 0.7 (the standard
    // foreground is read back from the look).
    const UT_Color fg = UI_SymbolLook("tmjump", 0).getForeground();
    auto mix = [&](int c, float off) {
        return int(std::lround((fg.getValue(c) * 0.3f + off * 0.7f) * 255));
    };
    auto full = [&](int c) { return int(std::lround(fg.getValue(c) * 255)); };
    const Case cases[] = {{true, {full(0), full(1), full(2)}},
                          {false, {mix(0, 0), mix(1, 0), mix(2, 1)}}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.enabled);
        label.enable(c.enabled);
        label.redrawNow();
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(SYSgrabWindowImage(d, win->getNativeWindow(), W, H, rgb));
        ASSERT_EQ(rgb.size(), size_t(W) * H * 3);
        auto at = [&](int x, int y) {
            const unsigned char *p = &rgb[size_t((H - 1 - y) * W + x) * 3];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        // The middle and the very corners: no frame line around it.
        for (const auto &xy : {std::make_pair(191, 20), std::make_pair(187, 3),
                               std::make_pair(196, 36)})
        {
            SCOPED_TRACE(xy.first * 100 + xy.second);
            const std::vector<int> p = at(xy.first, xy.second);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(p[size_t(k)], c.want[size_t(k)], 2) << k;
        }
        // Just outside it the label's window shows through (cleared black,
        // as the standard foreground is: told apart only while disabled).
        if (c.enabled)
            continue;
        for (const auto &xy : {std::make_pair(186, 20), std::make_pair(197, 20),
                               std::make_pair(191, 2), std::make_pair(191, 37)})
        {
            SCOPED_TRACE(xy.first * 100 + xy.second);
            EXPECT_NE(at(xy.first, xy.second), c.want);
        }
    }
    win->removeChild(&label);
    win->doClose();
    UI_Looks::resetState();
}
