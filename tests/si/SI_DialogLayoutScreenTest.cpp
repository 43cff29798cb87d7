// Dialog layout with the real renderer: slider fields and stretched fields
// read from a dialog description, laid out at the screen's pixels per unit
// with text measured by the font, opened in a window on the project's Xvfb
// and checked in the picture read back.
#include "si/SI_ChooserWindow.h"
#include "si/SI_FileChooser.h"
#include "si/SI_Install.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_Slider.h"
#include "si/SI_TextChoice.h"
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "sys/SYS_File.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Install.h"
#include "ui/UI_Look.h"
#include "ui/UI_Slider.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class SI_DialogLayoutScreenTest : public UI_DisplayFixture
{
protected:
    void SetUp() override
    {
        kvtest::useShippedData();
        // The shared looks are made again with this test's colours: a test
        // before may have made them without a colour table.
        SIresetState();
        UIresetState();
        UI_DisplayFixture::SetUp();
        SIinstall();
    }
    void TearDown() override
    {
        UI_DisplayFixture::TearDown();
        // The shared looks were made with this test's colours: they go with
        // the colours, so that later tests meet looks and colours alike.
        SIresetState();
        UIresetState();
        UTunsetEnv("KELVO_PATH");
    }
};

// A feel's lower-left corner in its window, y upward from the bottom.
void layoutFeelOrigin(UI_Feel *f, int &x, int &y)
{
    x = y = 0;
    for (UI_Feel *p = f; p && !dynamic_cast<UI_Window *>(p);
         p = p->getParentFeel())
    {
        x += p->getX();
        y += p->getY();
    }
}

// A slider field in a column under a wider row, and a field with a size
// and a stretch in a row of a column that does not stretch (as on a page
// of a switcher): the column is only as wide as the row's natural width.
const char *const theDialog = R"(
layout.win = WINDOW "Layout" {
    LAYOUT(vertical) MARGIN(0.05, 0.05)
    BUTTON LOOKTEXT(push, "A row much wider than the slider field") SIZE(5, 0.3);
    gain.sf = SLIDERFIELD float "L" 0 1 VALUE(gain);
    { LAYOUT(vertical)
        { LAYOUT(horizontal) STRETCH(1, 0)
            BUTTON LOOKTEXT(plain, "Path") SIZE(0.6, 0.25);
            path.field = FIELD string VALUE(path) SIZE(2.6, 0.25) STRETCH(1, 0);
            BUTTON push LOOKTEXT(push, "...") SIZE(0.35, 0.25);
        }
    }
}
)";

struct LayoutRgb
{
    int r, g, b;
    bool near(const LayoutRgb &o) const
    {
        return std::abs(r - o.r) <= 2 && std::abs(g - o.g) <= 2 &&
               std::abs(b - o.b) <= 2;
    }
};

LayoutRgb layoutRgbOf(const UT_Color &c)
{
    float r, g, b;
    c.getRGB(&r, &g, &b);
    return {int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f)};
}

} // namespace

TEST_F(SI_DialogLayoutScreenTest, SliderFieldsShowTheirSliderAndFieldsKeepTheirSize)
{
    UI_SymbolTables app("layoutScreen");
    std::istringstream in(theDialog);
    testing::internal::CaptureStderr();
    ASSERT_EQ(app.readUIStream(&in, "layout_screen.ui"), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    auto *w = dynamic_cast<UI_Window *>(app.getObjectSymbol("layout.win"));
    ASSERT_NE(w, nullptr) << errors;
    auto *sf = dynamic_cast<SI_Slider *>(app.getObjectSymbol("gain.sf"));
    ASSERT_NE(sf, nullptr) << errors;
    auto *path = dynamic_cast<UI_Feel *>(app.getObjectSymbol("path.field"));
    ASSERT_NE(path, nullptr) << errors;
    app.getValueSymbol("gain", 0)->setValue(0.0f);

    const float ppu = float(UIpixelsPerUnit(render.get()));
    ASSERT_GT(ppu, 20.0f); // the screen's scale, not the off-screen one
    w->setPosition(20 / ppu, 20 / ppu);
    w->doOpen();
    ASSERT_NE(w->getNativeWindow(), 0u);
    pump(300);
    w->redrawNow();
    render->flush(1);
    SYSsyncDisplay(d);
    const int W = w->getWidth(), H = w->getHeight();
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(SYSgrabWindowImage(d, w->getNativeWindow(), W, H, rgb));
    ASSERT_TRUE(kvtest::writePng(kvtest::buildDir() + "/dialog_layout.png",
                                 W, H, rgb));
    auto at = [&](int x, int yUp) {
        const unsigned char *p = &rgb[size_t((H - 1 - yUp) * W + x) * 3];
        return LayoutRgb{p[0], p[1], p[2]};
    };

    // The field is at least as wide as its description's size (rounded
    // to whole pixels).
    EXPECT_GE(path->getWidth(), int(std::floor(2.6f * ppu)));

    // The slider fills the row across: as tall as the gadget, and given
    // the length the caption and field leave.
    UI_Slider *slider = sf->getSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getHeight(), sf->getHeight());
    EXPECT_GE(slider->getWidth(), int(0.5f * ppu));

    // On the screen the track's colour covers the slider's rectangle away
    // from the thumb (at the left end for 0): a band across its middle
    // and rows near its top and bottom, never the gadget's background.
    const LayoutRgb track = layoutRgbOf(SIgetLook(SI_LOOK_TRACK, nullptr)->getBackground());
    const LayoutRgb background =
        layoutRgbOf(SIgetLook(SI_LOOK_BACKGROUND, nullptr)->getBackground());
    ASSERT_FALSE(track.near(background));
    int sx, sy;
    layoutFeelOrigin(slider, sx, sy);
    const int sw = slider->getWidth(), sh = slider->getHeight();
    int onTrack = 0, total = 0;
    for (int frac : {25, 50, 75})
    {
        const int y = sy + sh * frac / 100;
        for (int x = sx + sw / 2; x < sx + sw - 3; x++)
        {
            total++;
            onTrack += at(x, y).near(track);
        }
    }
    EXPECT_GT(onTrack, total * 9 / 10)
        << onTrack << " of " << total << " track pixels; slider at " << sx
        << "," << sy << " " << sw << "x" << sh << " in " << W << "x" << H;
    w->doClose();
}

// The file chooser's Path label names the folder listed from the first
// opening on, and a long folder leaves the Path field its room: the label
// then shows the folder's end.
TEST_F(SI_DialogLayoutScreenTest, ChooserPathLabelNamesTheFolderAndLeavesTheFieldItsRoom)
{
    kvtest::ScratchDir scratch;
    char real[4096];
    ASSERT_EQ(SYSrealPath(scratch.path().c_str(), real, sizeof(real)), 0);
    std::string deep = real;
    for (const char *d : {"/a-rather-long-folder-name", "/and-another-long-one", "/third"})
    {
        deep += d;
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    char buf[4096];
    ASSERT_EQ(SYSgetCwd(buf, sizeof(buf)), 0);
    const std::string cwd = buf;
    SI_ChooserWindowSpec spec;
    spec.title = "Choose";
    SI_ChooserWindow window(spec);
    UI_Value bound("");
    window.open(&bound);
    pump(300);
    SI_FileChooser *c = window.getChooser();
    SI_InputField *path = c->pathField();
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->getLabelFeel(), nullptr);
    auto label = [&]() -> std::string {
        auto *t = dynamic_cast<UI_Text *>(path->getLabelFeel()->getLook());
        return t && t->getText() ? t->getText() : "";
    };
    const int rowWidth = path->getWidth();
    const struct
    {
        const char *what;
        std::string to, tail;
    } cases[] = {{"first opening", "", cwd.substr(cwd.rfind('/'))},
                 {"a long folder", deep, ".../third"}};
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        if (!k.to.empty())
        {
            c->directoryValue().setValue(k.to.c_str());
            c->directoryValue().changed(nullptr, 1);
            pump(300);
        }
        const std::string text = label();
        ASSERT_GE(text.size(), k.tail.size());
        EXPECT_EQ(text.substr(text.size() - k.tail.size()), k.tail) << text;
        EXPECT_EQ(text.compare(0, 7, "Path:  "), 0) << text;
        // The label is as wide as its text, the field at least as wide,
        // and the row keeps its width.
        float lw = 0, lh = 0;
        path->getLabelFeel()->getLook()->getPreferredSize(render.get(), &lw, &lh);
        const float ppu = float(UIpixelsPerUnit(render.get()));
        EXPECT_GE(path->getLabelFeel()->getWidth() + 1, int(lw * ppu)) << text;
        EXPECT_GE(path->getField()->getWidth(), path->getLabelFeel()->getWidth()) << text;
        EXPECT_EQ(path->getWidth(), rowWidth) << text;
    }
    window.close();
}

namespace {

template <class T>
void layoutCollect(UI_Feel *f, std::vector<T *> &out)
{
    if (T *t = dynamic_cast<T *>(f))
        out.push_back(t);
    for (int i = 0; i < f->getChildCount(); i++)
        layoutCollect(f->getChild(i), out);
}

} // namespace

// The viewport's display options, read from the player's own description
// and laid out with the screen's font: every slider field's caption is
// given at least its text's width, and every select button shows its
// first text beside its arrow, wide enough for both; the dialog leaves
// the slider-field sizes as it found them.
TEST_F(SI_DialogLayoutScreenTest, DisplayOptionsShowWholeCaptionsAndSelectFaces)
{
    UI_SymbolTables app("displayOptions");
    testing::internal::CaptureStderr();
    ASSERT_EQ(app.readUIFile("DirectManip015/DM_DisplayOption_Player.ui"), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("rror"), std::string::npos) << errors;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    ASSERT_GT(ppu, 20.0f);
    std::vector<SI_Slider *> sliders;
    std::vector<SI_TextChoice *> selects;
    for (const char *page : {"guides.page", "culling.page", "wireframe.page", "misc.page"})
    {
        SCOPED_TRACE(page);
        auto *f = dynamic_cast<UI_Feel *>(app.getObjectSymbol(page));
        ASSERT_NE(f, nullptr);
        f->layout(render.get());
        layoutCollect(f, sliders);
        layoutCollect(f, selects);
    }
    ASSERT_EQ(sliders.size(), 3u);
    ASSERT_EQ(selects.size(), 3u);
    for (SI_Slider *sf : sliders)
    {
        auto *caption = dynamic_cast<UI_Text *>(sf->getCaption());
        ASSERT_NE(caption, nullptr);
        SCOPED_TRACE(caption->getText());
        float cw = 0, ch = 0;
        caption->getPreferredSize(render.get(), &cw, &ch);
        ASSERT_NE(sf->getLabelFeel(), nullptr);
        EXPECT_GE(sf->getLabelFeel()->getUnitWidth() + 1 / ppu, cw);
        EXPECT_NE(sf->getSlider(), nullptr);
    }
    for (SI_TextChoice *c : selects)
    {
        auto *face = dynamic_cast<UI_Text *>(c->getLook());
        ASSERT_NE(face, nullptr);
        SCOPED_TRACE(c->getEntryText(0));
        EXPECT_STREQ(face->getText(), c->getEntryText(0));
        // The text, the arrow's 10 pixels and the border.
        UI_Text plain(face->getText(), 4);
        plain.setFont(face->getFont());
        float tw = 0, th = 0;
        plain.getPreferredSize(render.get(), &tw, &th);
        EXPECT_GT(tw * ppu, 20.0f);
        EXPECT_GE(c->getUnitWidth() + 1 / ppu,
                  tw + float(2 * face->getBorderSize() + 10) / ppu);
    }
    // The propagation switch sits centred at the bottom of the dialog:
    // its middle is the dialog's middle, a pixel either way.
    auto *all = dynamic_cast<UI_Feel *>(app.getObjectSymbol("all.gad"));
    ASSERT_NE(all, nullptr);
    all->layout(render.get());
    UI_Value *propagate = app.getValueSymbol("propagate.val", 0);
    ASSERT_NE(propagate, nullptr);
    std::vector<UI_Feel *> feels;
    layoutCollect(all, feels);
    UI_Feel *toggle = nullptr;
    for (UI_Feel *f : feels)
        if (f->getValue() == propagate)
            toggle = f;
    ASSERT_NE(toggle, nullptr);
    ASSERT_LT(toggle->getUnitWidth() * ppu + 20, all->getUnitWidth() * ppu);
    float x = toggle->getUnitX();
    for (UI_Feel *p = toggle->getParentFeel(); p && p != all; p = p->getParentFeel())
        x += p->getUnitX();
    EXPECT_NEAR((x + toggle->getUnitWidth() / 2) * ppu, all->getUnitWidth() / 2 * ppu, 1.0f);
    float sizes[3];
    SI_Slider::getDefaults(&sizes[0], &sizes[1], &sizes[2]);
    EXPECT_FLOAT_EQ(sizes[0], 0.15f);
    EXPECT_FLOAT_EQ(sizes[1], 0.15f);
    EXPECT_FLOAT_EQ(sizes[2], 1.0f);
}

// A chooser window starts on the name its caller binds, on its first
// opening as on later ones: the track loader hands in its track's name,
// the segment list its list file, the song chooser the current song. The
// first opening used to bind the name before the chooser had built its
// gadgets, and the chooser (which takes a bound path only once built)
// opened on the working folder with an empty File field.
TEST_F(SI_DialogLayoutScreenTest, ChooserWindowOpensOnTheNameItIsHanded)
{
    kvtest::ScratchDir scratch;
    char real[4096];
    ASSERT_EQ(SYSrealPath(scratch.path().c_str(), real, sizeof(real)), 0);
    ASSERT_TRUE(kvtest::writeFile(scratch.file("take.kvt"), "x"));
    const std::string other = std::string(real) + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_TRUE(kvtest::writeFile(other + "/next.kvt", "x"));

    SI_ChooserWindowSpec spec;
    spec.title = "Load Track From:";
    SI_ChooserWindow window(spec);
    SI_FileChooser *c = window.getChooser();
    const struct
    {
        const char *what;
        std::string name, dir, file;
    } cases[] = {{"first opening", std::string(real) + "/take.kvt", real, "take.kvt"},
                 {"opening again", other + "/next.kvt", other, "next.kvt"}};
    for (const auto &k : cases)
    {
        SCOPED_TRACE(k.what);
        UI_Value bound(k.name.c_str());
        window.open(&bound);
        pump(300);
        EXPECT_EQ(c->getResolvedDir(), k.dir);
        EXPECT_STREQ(c->fileValue().getString(), k.file.c_str());
        window.close();
        pump(100);
        c->setValue(nullptr);
    }
}
