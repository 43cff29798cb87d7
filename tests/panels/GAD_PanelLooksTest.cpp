// The control-panel looks drawn into the back buffer and compared pixel by
// pixel with tests/panels/panel_looks_ref.py, a model written from their
// drawing rules; the LED and swirl arithmetic as case tables.
#include "panels/GAD_PanelFeels.h"
#include "panels/GAD_PanelLooks.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_Value.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

class GAD_PanelLooksTest : public kvtest::RenderContextTest
{
protected:
    void SetUp() override
    {
        kvtest::RenderContextTest::SetUp();
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
    }

    // The model's grid, top row first.
    static std::vector<std::string> model(const std::string &args)
    {
        std::string out;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 '" +
                                         kvtest::sourceDir() +
                                         "/tests/panels/panel_looks_ref.py' " +
                                         args,
                                     &out),
                  0);
        std::vector<std::string> rows;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        return rows;
    }

    // The back buffer as the model's letters: each letter stands for one
    // colour (letters), white is '.', anything else '?'.
    struct Key
    {
        char c;
        int r, g, b;
    };
    static std::vector<std::string> screen(const std::vector<Key> &keys)
    {
        std::vector<unsigned char> px(100 * 100 * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 100, 100, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        std::vector<std::string> rows(100, std::string(100, '?'));
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 100; x++)
            {
                const unsigned char *p = &px[(y * 100 + x) * 4];
                auto near = [p](int r, int g, int b) {
                    return std::abs(p[0] - r) <= 2 &&
                           std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
                };
                char &c = rows[99 - y][x];
                if (near(255, 255, 255))
                    c = '.';
                for (const Key &k : keys)
                    if (near(k.r, k.g, k.b))
                        c = k.c;
            }
        return rows;
    }

    static void expectSame(const std::vector<std::string> &want,
                           const std::vector<std::string> &got)
    {
        ASSERT_EQ(want.size(), got.size());
        int bad = 0;
        for (size_t y = 0; y < want.size(); y++)
            if (want[y] != got[y] && bad++ < 5)
                ADD_FAILURE() << "row " << 99 - int(y) << "\nwant " << want[y]
                              << "\ngot  " << got[y];
        EXPECT_EQ(bad, 0);
    }
};

} // namespace

TEST_F(GAD_PanelLooksTest, SliderRulerMatchesTheModel)
{
    struct Case
    {
        const char *kind;
        int horizontal, x, y, w, h;
    };
    for (const Case &c : {Case{"slider", 1, 10, 40, 80, 21},
                          Case{"vslider", 0, 40, 5, 31, 90}})
    {
        SCOPED_TRACE(c.kind);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GAD_SliderLook look(c.horizontal);
        look.setFlag(0xffff, 0); // no box: only the ruler
        look.setRulerColor(1, 0, 0);
        look.state.setBits(0x1);
        look.render(theRender, c.x, c.y, c.w, c.h, nullptr);
        expectSame(model(c.kind), screen({{'r', 255, 0, 0}}));
    }
}

TEST_F(GAD_PanelLooksTest, ThumbStripeSitsInItsBox)
{
    GAD_SliderThumbLook look(1);
    look.setFlag(0xffff, 0);
    look.setFlag(UI_LOOK_BACKGROUND, 1);
    look.state.setBits(0x1);
    look.render(theRender, 20, 30, 50, 40, nullptr);
    // Stripe 0.95, 0.95, 0 reads 242, 242, 0.
    expectSame(model("thumb"), screen({{'k', 0, 0, 0}, {'s', 242, 242, 0}}));
}

TEST_F(GAD_PanelLooksTest, LedBarLightsTheRoundedValue)
{
    for (float v : {2.4f, 2.5f, -1.0f, -2.0f, 7.0f, 0.0f})
    {
        SCOPED_TRACE(v);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Value value(v);
        GAD_LedBar look(4, &value, 1);
        look.state.setBits(0x1);
        look.render(theRender, 7, 20, 83, 15, nullptr);
        std::ostringstream arg;
        arg << "led " << v;
        // 0.1, 0.7, 0.1 and 0.1, 0.2, 0.1 read 26, 179, 26 and 26, 51, 26.
        expectSame(model(arg.str()), screen({{'L', 26, 179, 26},
                                             {'d', 26, 51, 26},
                                             {'k', 0, 0, 0}}));
    }
}

TEST(GAD_PanelLookRules, LitLedAndSwirlTurns)
{
    const struct
    {
        float value;
        int lit;
    } leds[] = {{2.4f, 2}, {2.5f, 3}, {-1.0f, 0}, {-2.0f, -1},
                {7.0f, -1}, {3.49f, 3}, {1e30f, -1}};
    for (const auto &c : leds)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(GAD_LedBar::litLed(c.value, 4), c.lit);
    }
    EXPECT_EQ(GAD_LedBar::litLed(0.0f, 0), -1);

    // Straight above the centre is 0, a quarter turn clockwise 0.25; just
    // past half a turn the value jumps from 0.5 to -0.5.
    const struct
    {
        float dx, dy, value;
    } turns[] = {{0, 10, 0},       {10, 0, 0.25f},  {0, -10, 0.5f},
                 {-10, 0, -0.25f}, {-0.01f, -10, -0.49984f},
                 {0.01f, -10, 0.49984f}};
    for (const auto &c : turns)
    {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_NEAR(std::fabs(GAD_SwirlFeel::turnAt(c.dx, c.dy)),
                    std::fabs(c.value), 1e-4);
        if (std::fabs(c.value) > 1e-3f && std::fabs(c.value) < 0.4999f)
        {
            EXPECT_NEAR(GAD_SwirlFeel::turnAt(c.dx, c.dy), c.value, 1e-4);
        }
    }
    EXPECT_LT(GAD_SwirlFeel::turnAt(-0.01f, -10), 0);
    EXPECT_GT(GAD_SwirlFeel::turnAt(0.01f, -10), 0);
}

TEST_F(GAD_PanelLooksTest, SwirlPointsAtItsValue)
{
    // The pointer at 0.25 turns from the top to the right edge of the disc.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    UI_Value turn(0.0f), pointer(0.25f);
    GAD_Swirl look(&turn, &pointer);
    look.setFlag(0xffff, 0);
    look.state.setBits(0x1);
    look.render(theRender, 0, 0, 100, 100, nullptr);
    // Disc radius 40 around (50, 50): the pointer's black triangle between
    // 0.7 r and r at the right, none at the left where the ramp is light.
    auto p = pixel(84, 50);
    EXPECT_LT(p[0] + p[1] + p[2], 30);
    // The ramp: grey is the rim fraction t + i/16 with t = -0.25, so the
    // left rim (half a turn from the right) is 0.5 and the top (t) 0, each
    // blended towards 0.3 at the centre; 36 of 40 px out gives 0.48 and
    // 0.03.
    auto left = pixel(14, 50);
    EXPECT_NEAR(left[0], (0.3 + 0.9 * 0.2) * 255, 8);
    EXPECT_EQ(left[0], left[2]);
    auto top = pixel(52, 86);
    EXPECT_NEAR(top[0], 0.3 * 0.1 * 255, 10);
    // Outside the disc the ground is untouched.
    EXPECT_EQ(pixel(3, 3)[2], 255);
}

// The grey ramp turns with the turn value: its seam (grey 0 meeting grey
// 1) sits at the rim fraction turn - 0.25, so a turn of 0.25 puts it at
// the right and 0.5 at the bottom. Greys from the drawing rules in
// tests/panels/panel_looks_ref.py (swirl).
TEST_F(GAD_PanelLooksTest, SwirlRampTurnsWithItsValue)
{
    const struct
    {
        float turn;
        int x, y;
    } cases[] = {{0.0f, 52, 86},  {0.25f, 52, 86}, {0.25f, 86, 54},
                 {0.25f, 86, 46}, {0.5f, 86, 46},  {0.5f, 52, 14},
                 {0.0f, 52, 14},  {0.75f, 14, 54}, {0.75f, 14, 46}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.turn << " at " << c.x << ","
                                        << c.y);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        UI_Value turn(c.turn);
        GAD_Swirl look(&turn, nullptr);
        look.setFlag(0xffff, 0);
        look.state.setBits(0x1);
        look.render(theRender, 0, 0, 100, 100, nullptr);
        std::ostringstream arg;
        arg << "swirl " << c.turn << " " << c.x << " " << c.y;
        const std::vector<std::string> want = model(arg.str());
        ASSERT_EQ(want.size(), 1u);
        const auto p = pixel(c.x, c.y);
        EXPECT_NEAR(p[0], std::stod(want[0]), 8);
        EXPECT_EQ(p[0], p[2]);
    }
}
