// An input field drawn on the project's Xvfb: its text takes black (40 %
// grey when disabled), selected text the inverse of that, and the cursor
// of an edited field is a yellow column one pixel left of its character.
#include "render/RE_OGLFont.h"
#include "tests/render/RE_TestContext.h"
#include "tests/support/KvTestSupport.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"

#include <GL/gl.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

class UI_InputFieldDrawTest : public kvtest::RenderContextTest
{
protected:
    // Blue, so that black text shows.
    void clear()
    {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

} // namespace

TEST_F(UI_InputFieldDrawTest, TextColoursFollowTheEnabledStateAndTheSelection)
{
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    manager.setOffscreenPixelsPerUnit(10);
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());

    // Grey levels from the rule: normal 0 or 0.4, selected 1 - normal.
    struct Case
    {
        const char *what;
        int enabled, selected, grey;
    } cases[] = {
        {"enabled", 1, 0, 0},
        {"enabled, selected", 1, 1, 255},
        {"disabled", 0, 0, 102},
        {"disabled, selected", 0, 1, 153},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        UI_Value v("WWW");
        UI_InputField f(nullptr, 8, 2);
        f.setFieldType(UI_INPUT_TEXT);
        f.doOpen();
        f.setValue(&v);
        f.enable(c.enabled);
        if (c.selected)
            f.selectAll();
        clear();
        f.draw(theRender, 0, 0);
        const std::vector<unsigned char> p = pixels(100, 100);
        int full = 0, other = 0;
        for (size_t i = 0; i < p.size(); i += 4)
        {
            const int r = p[i], g = p[i + 1], b = p[i + 2];
            // Text over blue: grey mixed with blue, never another hue.
            if (r != g || r > c.grey + 1 || b < r)
                other++;
            if (std::abs(r - c.grey) <= 1 && std::abs(b - c.grey) <= 1)
                full++;
        }
        EXPECT_GT(full, 10);
        EXPECT_EQ(other, 0);
        f.doClose();
    }

    // Edited with the cursor before the first character: a column of
    // (0.9, 0.9, 0) at x + 3 - 1, from the text's bottom row up font
    // height - 1 rows.
    UI_Value v("WWW");
    UI_InputField f(nullptr, 8, 2);
    f.setFieldType(UI_INPUT_TEXT);
    f.doOpen();
    f.setValue(&v);
    UI_Event e;
    e.type = UI_BUTTON;
    e.state.buttons = UI_BUTTON_LEFT;
    e.state.x = 0;
    e.state.y = 0;
    f.beginPress(&e);
    ASSERT_EQ(f.getCursor(), 0);
    ASSERT_EQ(f.getAnchor(), 0);
    clear();
    f.draw(theRender, 0, 0);
    RE_OGLFont *font = f.getFont(theRender);
    ASSERT_NE(font, nullptr);
    const int ty = (20 - font->getHeight()) / 2;
    for (int y : {ty, ty + font->getHeight() - 2})
    {
        SCOPED_TRACE(y);
        const std::vector<unsigned char> at = pixel(2, y);
        EXPECT_EQ(at[0], 230);
        EXPECT_EQ(at[1], 230);
        EXPECT_EQ(at[2], 0);
    }
    EXPECT_EQ(pixel(2, ty + font->getHeight() - 1)[2], 255); // blue above
    f.doClose();
    glClearColor(0, 0, 0, 0);
    UIresetFeelState();
    UTunsetEnv("KELVO_PATH");
}

// A left press dragged past the right edge of a text that runs past it
// arms the scroll timer with 200 / (d / 8 + 1) ms (at least 10), d the
// pixels beyond the text area (76 on a field 80 pixels wide, the pointer
// made local minus 2); each tick scrolls one character, and a drag back
// inside stops the timer. Left of the text, scrolling runs only while
// characters are hidden on the left.
TEST_F(UI_InputFieldDrawTest, DraggingPastAnEdgeScrollsOneCharacterPerTick)
{
    testing::internal::CaptureStderr(); // the missing resource file
    UI_Manager manager(nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    manager.setOffscreenPixelsPerUnit(10);
    UTsetEnv("KELVO_PATH", (kvtest::sourceDir() + "/data").c_str());
    UI_Value v("abcdefghijklmnopqrstuvwxyz0123456789");
    UI_InputField f(nullptr, 8, 2);
    f.setFieldType(UI_INPUT_TEXT);
    f.doOpen();
    f.setValue(&v);
    clear();
    f.draw(theRender, 0, 0);
    ASSERT_NE(f.getEditState() & UI_INPUT_PAST_RIGHT, 0);

    UI_Event e;
    e.type = UI_BUTTON;
    e.state.buttons = UI_BUTTON_LEFT;
    e.state.x = 10;
    e.state.y = 10;
    f.beginPress(&e);
    UI_Event tick(UI_TIMER, &f, &f);
    const struct
    {
        int x;       // pointer, window pixels
        int ticks;   // timer ticks after the move
        int first;   // firstVisible afterwards
        int timer;   // delay armed, -1 none
    } steps[] = {
        {2 + 76 + 7, 0, 0, 200},  // d = 7
        {2 + 76 + 8, 2, 2, 100},  // d = 8: two ticks, two characters
        {2 + 76 + 144, 1, 3, 10}, // d = 144
        {40, 0, 3, -1},           // back inside: no timer
        {2 - 7, 1, 2, 200},       // left of the text, d = 7
        {2 - 7, 2, 0, -1},        // the first character shows: it stops
    };
    for (const auto &s : steps)
    {
        SCOPED_TRACE(s.x);
        e.type = UI_MOTION;
        e.state.x = int16_t(s.x);
        f.dragMoved(&e);
        for (int k = 0; k < s.ticks; k++)
            f.handleEvent(&tick);
        EXPECT_EQ(f.getFirstVisible(), s.first);
        EXPECT_EQ(manager.getTimerRemaining(&f), s.timer);
    }
    f.loseFocus(&e);
    f.doClose();
    glClearColor(0, 0, 0, 0);
    UIresetFeelState();
    UTunsetEnv("KELVO_PATH");
}
