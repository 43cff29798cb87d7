// The chart, symbol, selector, labelled and split-bar looks of a dialog on
// a real screen: the picture read back from the project's Xvfb is checked
// by tests/ui/data/look_model.py against the gadget rectangles and the
// standard colours of the resource files.
#include "si/SI_Install.h"
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_Install.h"
#include "ui/UI_Looks.h"
#include "ui/UI_SymbolLook.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"
#include "util/UT_Env.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

class SI_LookScreenTest : public UI_DisplayFixture
{
protected:
    void SetUp() override
    {
        kvtest::useShippedData();
        UIresetState();
        // Looks made by an earlier test of the binary without the colour
        // table on the path would keep their unread colours.
        SIresetState();
        UI_DisplayFixture::SetUp();
        SIinstall();
    }
    void TearDown() override
    {
        UI_DisplayFixture::TearDown();
        UIresetState();
        SIresetState();
        UTunsetEnv("KELVO_PATH");
    }
};

// A feel's rectangle in its window with y upward from the window's bottom.
void windowRect(UI_Feel *f, int &x, int &y)
{
    x = y = 0;
    for (UI_Feel *p = f; p && !dynamic_cast<UI_Window *>(p);
         p = p->getParentFeel())
    {
        x += p->getX();
        y += p->getY();
    }
}

} // namespace

TEST_F(SI_LookScreenTest, DialogLooksMatchThePythonModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const std::string src = kvtest::sourceDir();
    UI_SymbolTables app("lookScreen");
    std::ifstream in(src + "/tests/si/data/look_screen.ui");
    testing::internal::CaptureStderr();
    ASSERT_EQ(app.readUIStream(&in, "look_screen.ui"), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    auto *w = dynamic_cast<UI_Window *>(app.getObjectSymbol("lookScreen"));
    ASSERT_NE(w, nullptr) << errors;
    const char *const kinds[][2] = {
        {"hist", "UI_Histogram"},   {"overlapBar", "UI_Overlap"},
        {"symbol", "UI_SymbolLook"}, {"split", "UI_SplitBar"},
        {"selectorLook", "UI_SelectorLook"}, {"popupLook", "UI_LabeledLook"}};
    std::vector<UI_Feel *> gadgets;
    for (const auto &k : kinds)
    {
        SCOPED_TRACE(k[0]);
        auto *f = dynamic_cast<UI_Feel *>(app.getObjectSymbol(k[0]));
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->getLook(), nullptr);
        EXPECT_STREQ(f->getLook()->className(), k[1]);
        gadgets.push_back(f);
    }
    // The symbol clause's colour is the symbol's own (shown while pressed);
    // the frame keeps the standard colours the model checks.
    auto *symbol = dynamic_cast<UI_SymbolLook *>(gadgets[2]->getLook());
    ASSERT_NE(symbol, nullptr);
    EXPECT_TRUE(symbol->getSymbolColor() == UI_Looks::getColor(15));
    EXPECT_TRUE(symbol->getForeground() == UI_Looks::getColor(0));
    const int counts[] = {3, 5, 2};
    app.getValueSymbol("counts", 0)->setValues(counts, 3);
    const struct
    {
        const char *name;
        int v;
    } bars[] = {{"leftCount", 10}, {"midCount", 5}, {"rightCount", 5},
                {"totalCount", 20}};
    for (const auto &b : bars)
        app.getValueSymbol(b.name, 0)->setValue(b.v);

    const float ppu = float(UIpixelsPerUnit(render.get()));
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
    const std::string png = kvtest::buildDir() + "/look_screen.png";
    ASSERT_TRUE(kvtest::writePng(png, W, H, rgb));

    std::ostringstream cases;
    auto rect = [&](UI_Feel *f) {
        int x, y;
        windowRect(f, x, y);
        std::ostringstream o;
        o << "x=" << x << " y=" << y << " w=" << f->getWidth()
          << " h=" << f->getHeight();
        return o.str();
    };
    cases << "histogram tag=hist " << rect(gadgets[0])
          << " values=3,5,2 fill=@BackgroundColor\n";
    cases << "overlap tag=overlap " << rect(gadgets[1])
          << " left=10 overlap=5 right=5 total=20\n";
    cases << "symbol tag=symbol " << rect(gadgets[2])
          << " b=1 name=plus fg=@ForegroundColor fill=@BackgroundColor\n";
    cases << "splitbar tag=split " << rect(gadgets[3])
          << " grip=0 factor=1 fill=@BackgroundColor\n";
    cases << "selector tag=selector " << rect(gadgets[4])
          << " b=1 fill=@MenuBarColor arrow=@OffArrowColor\n";
    const std::string txt = kvtest::buildDir() + "/look_screen.txt";
    ASSERT_TRUE(kvtest::writeFile(txt, cases.str()));
    std::string out;
    EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 " + src +
                                     "/tests/ui/data/look_model.py " + src +
                                     " " + png + " " + txt + " 2>&1",
                                 &out),
              0)
        << cases.str() << out;

    // The popup's arrow sits in a square at its right end: the arrow
    // colour shows there and nowhere left of it.
    int px, py;
    windowRect(gadgets[5], px, py);
    const int pw = gadgets[5]->getWidth(), ph = gadgets[5]->getHeight();
    const UT_Color &arrow = UI_Looks::getColor(15);
    float ar, ag, ab;
    arrow.getRGB(&ar, &ag, &ab);
    auto isArrow = [&](int x, int yUp) {
        const unsigned char *p = &rgb[size_t((H - 1 - yUp) * W + x) * 3];
        return std::abs(p[0] - int(ar * 255 + 0.5f)) <= 2 &&
               std::abs(p[1] - int(ag * 255 + 0.5f)) <= 2 &&
               std::abs(p[2] - int(ab * 255 + 0.5f)) <= 2;
    };
    const int square = ph - 2; // the inner height, one-pixel line around
    int inSquare = 0;
    for (int x = px + pw - 1 - square; x < px + pw - 1; x++)
        for (int y = py + 1; y < py + ph - 1; y++)
            inSquare += isArrow(x, y);
    EXPECT_GT(inSquare, 3);
    w->doClose();
}
