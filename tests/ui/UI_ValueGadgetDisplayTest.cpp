#include "tests/ui/UI_DisplayFixture.h"
#include "tests/ui/UI_GadgetFixture.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Value.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class UI_ValueGadgetDisplayTest : public UI_DisplayFixture
{
protected:
    void key(const char *keysym)
    {
        SYSfakeKey(d, keysym, 1);
        SYSfakeKey(d, keysym, 0);
        pump(60);
    }
};

} // namespace

TEST_F(UI_ValueGadgetDisplayTest, SliderDragAndFieldTypingThroughTheServer)
{
    // A 300 by 100 pixel window: a 200 by 20 slider 20 pixels below its
    // top, a 100 by 30 field 60 pixels below its top.
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("value gadgets"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(300 / ppu, 100 / ppu);
    UI_Value sv(0.0f), fv(5.0f);
    UI_ChangeRecorder log;
    sv.addDependent(&log);
    UI_Slider slider(nullptr, 200 / ppu, 20 / ppu, true);
    slider.setPosition(10 / ppu, 60 / ppu);
    slider.setValue(&sv);
    UI_InputField field(nullptr, 100 / ppu, 30 / ppu);
    field.setPosition(10 / ppu, 10 / ppu);
    field.setFieldType(UI_INPUT_FLOAT);
    field.setValue(&fv);
    win->appendChild(&slider);
    win->appendChild(&field);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    EXPECT_STREQ(field.getText(), "5");
    int ox = 0, oy = 0;
    SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);

    // Track 196, thumb 10, travel 186, a thousandth a step (Python:
    // round(23/186, 3), round(143/186, 3)): the press at 30 centres the
    // thumb there, the drag moves it by 120 pixels.
    ASSERT_TRUE(SYSfakeMotion(d, ox + 10 + 30, oy + 30));
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(100);
    EXPECT_FLOAT_EQ(sv.getFloat(), 0.124f);
    SYSfakeMotion(d, ox + 10 + 150, oy + 30);
    pump(100);
    SYSfakeButton(d, 1, 0);
    pump(150);
    EXPECT_FLOAT_EQ(sv.getFloat(), 0.769f);
    ASSERT_GE(log.phases.size(), 3u);
    EXPECT_EQ(log.phases.front(), 3);
    EXPECT_EQ(log.phases.back(), 1);
    for (size_t i = 1; i + 1 < log.phases.size(); i++)
        EXPECT_EQ(log.phases[i], 2);

    // A click gives the field the keyboard; the value changes only with
    // Return.
    SYSfakeMotion(d, ox + 10 + 50, oy + 75);
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(60);
    SYSfakeButton(d, 1, 0);
    pump(100);
    EXPECT_TRUE(field.flags().isSet(UI_INPUT_EDITING));
    key("End");
    key("BackSpace");
    key("4");
    key("2");
    EXPECT_STREQ(field.getText(), "42");
    EXPECT_EQ(fv.getFloat(), 5.0f);
    key("Return");
    EXPECT_EQ(fv.getFloat(), 42.0f);
    EXPECT_FALSE(field.flags().isSet(UI_INPUT_EDITING));
    EXPECT_EQ(queue->getTextEntryCount(), 0);

    sv.removeDependent(&log);
    win->removeChild(&slider);
    win->removeChild(&field);
    win->doClose();
}
