// The pointer gadgets (pads, jacks, croppers, step and drag buttons) as the
// dialog descriptions build them, including the numbers a synth's dialog
// may get wrong.
#include "tests/ui/UI_DialogFixture.h"
#include "ui/UI_AngleJack.h"
#include "ui/UI_Cropper.h"
#include "ui/UI_ScrollValue2D.h"
#include "ui/UI_Slider2D.h"
#include "ui/UI_StepButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test parses dialog text with read, then fetches the objects by the names given there. The
// names app, queue, errors, parse and gadget come from DialogFixture.
class UI_PointerGadgetDialog : public DialogFixture
{
protected:
    int read(const std::string &text) { return parse(text); }
    // Null when the gadget has another class as well as when the lookup gives null, so the
    // ASSERT_NE after a call checks the class too.
    template <class T> T *built(const char *name)
    {
        return dynamic_cast<T *>(gadget(name));
    }
    // The tests use the result without a null check, so ask for names that the parsed text or the
    // test itself has already introduced.
    UI_Value *value(const char *name) { return app->getValueSymbol(name, 0); }
};

} // namespace

TEST_F(UI_PointerGadgetDialog, PadsTakeRangesAndScrollValues)
{
    ASSERT_EQ(read("a = SLIDER2D 0 10 -5 5 VALUE(p);"
                   "b = SLIDER2D RANGEVALUE(lim:4) VALUE(q);"
                   "c = SLIDER2D SCROLLVALUE(h, v);"
                   "d = SLIDER2D;"),
              1);
    // A result of 1 does not mean that nothing was reported, so the message text is searched as
    // well.
    EXPECT_EQ(errors.str().find("plain feel"), std::string::npos)
        << errors.str();
    float r[4];
    UI_Slider2D *a = built<UI_Slider2D>("a");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->thumbLook, nullptr);
    // The order is x from, x to, y from, y to, the same as the numbers in the dialog text.
    a->getRange(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ((std::vector<float>(r, r + 4)),
              (std::vector<float>{0, 10, -5, 5}));
    EXPECT_EQ(a->getValue(), value("p"));

    // The range value's four floats apply when they change.
    UI_Slider2D *b = built<UI_Slider2D>("b");
    ASSERT_NE(b, nullptr);
    // The y pair runs down from 8 to 6, so the check below also shows that reversed ends are kept
    // and not sorted.
    const float lim[4] = {2, 4, 8, 6};
    value("lim")->setValues(lim, 4);
    // Store the numbers, announce them, run the queue, and read the range only after that.
    value("lim")->changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    b->getRange(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ((std::vector<float>(r, r + 4)),
              (std::vector<float>{2, 4, 8, 6}));

    // Two scroll names make a 2-D scroll value over the two scroll values;
    // the pad's thumb follows their page fractions.
    UI_Slider2D *c = built<UI_Slider2D>("c");
    ASSERT_NE(c, nullptr);
    UI_ScrollValue2D *hv = dynamic_cast<UI_ScrollValue2D *>(c->getValue());
    ASSERT_NE(hv, nullptr);
    // The combined value has its own symbol, the two names joined by a dot, while h and v stay
    // separate values that it points to.
    EXPECT_EQ(hv, value("h.v"));
    EXPECT_EQ(hv->getXScroll(), value("h"));
    EXPECT_EQ(hv->getYScroll(), value("v"));
    hv->getYScroll()->setPageFraction(0.25f, nullptr);
    queue->processEvents(0);
    EXPECT_FLOAT_EQ(c->getThumbHeight(), 0.25f);

    // Without numbers both axes run 0 to 1.
    UI_Slider2D *d = built<UI_Slider2D>("d");
    ASSERT_NE(d, nullptr);
    d->getRange(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ((std::vector<float>(r, r + 4)),
              (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(UI_PointerGadgetDialog, UnusableRangeNumbersAreRefused)
{
    // Equal ends, a division by zero and an overflow are refused with a
    // warning each. A pad leaves such an axis at its default range and
    // still takes the other axis; the other gadgets keep the whole default
    // range.
    const std::string huge =
        "1000000000*1000000000*1000000000*1000000000*1000000000";
    struct Case
    {
        std::string form;
        // Empty for the croppers and the paster, whose range is not compared.
        std::vector<float> padRange;
    };
    // The product in huge is 1e45, beyond the largest float of about 3.4e38. In "1 1 0 5" the x
    // axis falls back to 0 to 1 and y keeps 0 to 5; in "2 4 0 1/0" x keeps 2 to 4 and y falls
    // back.
    const Case cases[] = {
        {"SLIDER2D 1 1 0 1", {0, 1, 0, 1}},
        {"SLIDER2D 0 1/0 0 1", {0, 1, 0, 1}},
        {"SLIDER2D 0 1 0 " + huge, {0, 1, 0, 1}},
        {"SLIDER2D 1 1 0 5", {0, 1, 0, 5}},
        {"SLIDER2D 2 4 0 1/0", {2, 4, 0, 1}},
        {"CROPPER 0 0/0 0 1", {}},
        {"CROPPER 2 2 0 1", {}},
        {"PASTER 0 1 -" + huge + " 1", {}}};
    int i = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.form);
        // Emptied for each case, so that a warning from an earlier one cannot satisfy the search
        // below.
        errors.str("");
        std::string name = "g" + std::to_string(i++);
        // A refused range is no parse failure: the result is still 1 and the gadget is still
        // built.
        ASSERT_EQ(read(name + " = " + c.form + ";"), 1);
        EXPECT_NE(errors.str().find("default range"), std::string::npos)
            << errors.str();
        UI_Feel *f = built<UI_Feel>(name.c_str());
        ASSERT_NE(f, nullptr);
        if (UI_Slider2D *s = dynamic_cast<UI_Slider2D *>(f))
        {
            float r[4];
            s->getRange(&r[0], &r[1], &r[2], &r[3]);
            EXPECT_EQ((std::vector<float>(r, r + 4)), c.padRange);
        }
    }
}

TEST_F(UI_PointerGadgetDialog, FormsBuildTheirClasses)
{
    struct Case
    {
        const char *form;
        // Compared as text with className(), so one table can cover unrelated classes.
        const char *className;
    };
    const Case cases[] = {
        {"BUTTON stepup VALUE(sv)", "UI_StepButton"},
        {"BUTTON stepdown", "UI_StepButton"},
        {"BUTTON drag HELP(\"move me\")", "UI_DragButton"},
        {"LOOKSIZEFEEL { BUTTON; }", "UI_LooksizeFeel"},
        {"ANGLEJACK VALUE(turn)", "UI_AngleJack"},
        {"ARCRANGE VALUE(sector:4)", "UI_ArcRange"},
        {"POLAR VALUE(dir:3)", "UI_PolarJack"},
    };
    int i = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.form);
        errors.str("");
        std::string name = "k" + std::to_string(i++);
        std::string form = c.form;
        // A form that ends in a brace block takes no semicolon; the others need one.
        ASSERT_EQ(read(name + " = " + form +
                       (form.back() == '}' ? "" : ";")),
                  1);
        UI_Feel *f = built<UI_Feel>(name.c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->className(), c.className);
        EXPECT_EQ(errors.str(), "");
    }
    // k1 is the second row of the table, "BUTTON stepdown", so this depends on the row order. Both
    // step buttons share a class name, and the kind tells them apart.
    UI_StepButton *down = built<UI_StepButton>("k1");
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->getStepKind(), UI_STEP_DOWN);
}

TEST_F(UI_PointerGadgetDialog, CroppersTakeOptionsTilesAndPixelValues)
{
    ASSERT_EQ(read("c = CROPPER unconstrained minmax tiles 0 4 0 3;"
                   "p = PASTER PASTER_OFF_PIXEL(off) PASTER_RATIO(ratio)"
                   "    PASTER_RES_SRC(res) PASTER_RES_PIXEL(px);"
                   "q = PASTER 0 2 0 2;"),
              1);
    EXPECT_EQ(errors.str().find("plain feel"), std::string::npos)
        << errors.str();
    UI_Cropper *c = built<UI_Cropper>("c");
    ASSERT_NE(c, nullptr);
    // The word unconstrained sets unclamped and minmax sets cornerMode; tiles gives the cropper a
    // UI_Tile look whose bounds are the cropper's range.
    EXPECT_TRUE(c->unclamped);
    EXPECT_TRUE(c->cornerMode);
    EXPECT_FALSE(c->paster);
    UI_Tile *grid = dynamic_cast<UI_Tile *>(c->getLook());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ((std::vector<float>{grid->xMin, grid->xMax, grid->yMin,
                                  grid->yMax}),
              (std::vector<float>{0, 4, 0, 3}));

    // The paster's values are two-float vectors; the cropper writes its
    // pixel place into them once it knows the resolution.
    UI_Cropper *p = built<UI_Cropper>("p");
    ASSERT_NE(p, nullptr);
    // CROPPER and PASTER both build a UI_Cropper; this member tells them apart.
    EXPECT_TRUE(p->paster);
    const float res[2] = {200, 100};
    value("res")->setValues(res, 2);
    const float box[2] = {0.5f, 0.25f};
    // The dialog gives p no VALUE, so the test binds one here, before its numbers are set.
    p->setValue(app->getValueSymbol("at", 1));
    value("at")->setValues(box, 2);
    value("ratio")->setValues(box, 2);
    // Only the resolution is announced, after the box and the ratio are stored. Both hold (0.5,
    // 0.25), so both pixel results are 0.5 x 200 = 100 and 0.25 x 100 = 25.
    value("res")->changed(nullptr, 1, nullptr);
    queue->processEvents(0);
    int off[2], px[2];
    value("off")->getValues(off, 2);
    value("px")->getValues(px, 2);
    EXPECT_EQ((std::vector<int>{off[0], off[1], px[0], px[1]}),
              (std::vector<int>{100, 25, 100, 25}));

    UI_Cropper *q = built<UI_Cropper>("q");
    ASSERT_NE(q, nullptr);
    float r[4];
    q->getRange(&r[0], &r[1], &r[2], &r[3]);
    // Plain numbers after PASTER are taken as its range, as they are after CROPPER.
    EXPECT_EQ(r[1], 2);
}
