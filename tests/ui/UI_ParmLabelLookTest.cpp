#include "tests/ui/UI_LookModelFixture.h"
#include "ui/UI_Feel.h"
#include "ui/UI_ParmLabelLook.h"

#include <gtest/gtest.h>

// The pictures are checked by tests/ui/data/look_model.py.

TEST(UI_ParmLabelLook, FrameAreaIsTwoPixels)
{
    UI_ParmLabelLook look("x", UI_JUSTIFY_LEFT);
    for (int style : {0, 1, 7, 17})
    {
        look.setBorderStyle(style);
        EXPECT_EQ(look.getBorderSize(), 2) << style;
    }
}

class UI_ParmLabelLookTest : public kvtest::LookModelTest
{
};

TEST_F(UI_ParmLabelLookTest, PressedShowsTwoFramesReleasedOne)
{
    const UT_Color fg(UT_Color::RGB, 1, 1, 0), bg(UT_Color::RGB, 0, 0, 0.5f);
    const struct
    {
        uint32_t state;
        int pressed, disabled, x;
    } cases[] = {{0x1, 0, 0, 10}, {0x5, 1, 0, 80}, {0x0, 0, 1, 150},
                 {0x4, 1, 1, 150}};
    int y = 10;
    for (const auto &c : cases)
    {
        UI_ParmLabelLook look(nullptr, UI_JUSTIFY_LEFT);
        look.setForeground(fg);
        look.setBackground(bg);
        look.setFlag(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS, 1);
        look.state.setBits(c.state);
        look.render(theRender, c.x, y, 60, 24, nullptr);
        // A disabled label fades for the draw only.
        EXPECT_TRUE(look.getForeground() == fg);
        EXPECT_TRUE(look.getBackground() == bg);
        describe() << "parmlabel x=" << c.x << " y=" << y << " w=60 h=24 fg="
                   << rgb(fg) << " bg=" << rgb(bg) << " pressed=" << c.pressed
                   << " disabled=" << c.disabled << "\n";
        y += c.x == 150 ? 40 : 0;
    }
    // A label without width draws nothing.
    UI_ParmLabelLook empty("text", UI_JUSTIFY_LEFT);
    empty.render(theRender, 10, 200, 0, 24, nullptr);
    EXPECT_EQ(pixel(10, 210)[0], 0);
    checkWithModel();
}

TEST_F(UI_ParmLabelLookTest, DisabledTextIsFaded)
{
    const UT_Color fg(UT_Color::RGB, 1, 1, 1), bg(UT_Color::RGB, 0, 0, 0);
    UI_ParmLabelLook look("MMMM", UI_JUSTIFY_LEFT);
    look.setForeground(fg);
    look.setBackground(bg);
    look.setFlag(UI_LOOK_BORDERS, 0);
    for (uint32_t state : {0x1u, 0x0u})
    {
        glClear(GL_COLOR_BUFFER_BIT);
        look.state.setBits(state);
        SCOPED_TRACE(state);
        look.render(theRender, 10, 10, 100, 30, nullptr);
        int brightest = 0;
        for (int x = 10; x < 110; x++)
            for (int y = 10; y < 40; y++)
                brightest = std::max(brightest, int(pixel(x, y)[0]));
        // Enabled: the text look's colour of the white foreground, white.
        // Disabled: the text look draws a disabled text in its fixed 40 %
        // grey (0.4 x 255 = 102), not in the faded foreground; that one
        // is only lent for the draw.
        EXPECT_NEAR(brightest, state ? 255 : 102, 2) << state;
    }
}

// The text is the plain text look's, drawn two pixels in from every side
// of the label; the preferred size grows by those two pixels on each side.
TEST_F(UI_ParmLabelLookTest, TextSitsInsideTheTwoPixelFrame)
{
    const UT_Color fg(UT_Color::RGB, 1, 1, 1), bg(UT_Color::RGB, 0, 0, 0);
    // Without fill and outline only the text is drawn.
    UI_ParmLabelLook look("Mg", UI_JUSTIFY_LEFT);
    UI_Text text("Mg", UI_JUSTIFY_LEFT);
    for (UI_Text *t : {static_cast<UI_Text *>(&look), &text}) {
        t->setForeground(fg);
        t->setBackground(bg);
        t->state.setBits(0x1);
        t->setFlag(UI_LOOK_BORDERS | UI_LOOK_BACKGROUND, 0);
    }
    look.render(theRender, 20, 20, 100, 30, nullptr);
    text.render(theRender, 22, 122, 96, 26, nullptr);
    int lit = 0, differ = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 100; x++) {
            const int a = pixel(20 + x, 20 + y)[0], b = pixel(20 + x, 120 + y)[0];
            lit += a > 0;
            differ += a != b;
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(differ, 0);

    float lw = 0, lh = 0, tw = 0, th = 0;
    look.getPreferredSize(theRender, &lw, &lh);
    text.getPreferredSize(theRender, &tw, &th);
    const float grow = 4.0f / float(UIpixelsPerUnit(theRender));
    EXPECT_FLOAT_EQ(lw, tw + grow);
    EXPECT_FLOAT_EQ(lh, th + grow);
}

// The text look draws the text with the label's own state and options, so
// its pointer-inside highlight (a border around the text's rectangle, two
// pixels in) shows on an outlined label as on any text look. Handing the
// text look the label with its outline option cleared took that highlight
// away: the border is only drawn for a look with the outline option.
TEST_F(UI_ParmLabelLookTest, PointerInsideHighlightsTheTextRectangle)
{
    const UT_Color fg(UT_Color::RGB, 1, 1, 1), bg(UT_Color::RGB, 0.5f, 0.5f, 0.5f);
    const int x = 20, y = 20, w = 80, h = 30;
    std::vector<int> ring[2];
    for (int inside = 0; inside < 2; inside++)
    {
        SCOPED_TRACE(inside);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_ParmLabelLook look("a", UI_JUSTIFY_LEFT);
        look.setForeground(fg);
        look.setBackground(bg);
        look.setFlag(UI_LOOK_BORDERS | UI_LOOK_BACKGROUND, 0);
        look.setFlag(UI_LOOK_BORDERS, 1);
        look.state.setBits(inside ? 0x101u : 0x1u);
        look.render(theRender, x, y, w, h, nullptr);
        // The edge of the text's rectangle: rows y + 2 and y + h - 3,
        // columns x + 2 and x + w - 3.
        for (int i = x + 2; i <= x + w - 3; i++)
        {
            ring[inside].push_back(pixel(i, y + 2)[0]);
            ring[inside].push_back(pixel(i, y + h - 3)[0]);
        }
        for (int j = y + 2; j <= y + h - 3; j++)
        {
            ring[inside].push_back(pixel(x + 2, j)[0]);
            ring[inside].push_back(pixel(x + w - 3, j)[0]);
        }
    }
    int differ = 0;
    for (size_t k = 0; k < ring[0].size(); k++)
        differ += ring[0][k] != ring[1][k];
    EXPECT_GT(differ, 0);
}
