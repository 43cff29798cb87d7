// The value gadgets on a real screen: pictures read back from the project's
// Xvfb and checked against what is known independently of the drawing code
// (the help colours, a Python model of the gadgets' parts and the colours
// of the resource files).
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "render/RE_OGLFont.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_Install.h"
#include "util/UT_Env.h"
#include "ui/UI_Chooser.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Slider.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Value.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/UI_XCF.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

class UI_GadgetScreenTest : public UI_DisplayFixture
{
protected:
    void SetUp() override
    {
        // The colours and resources the player ships, through the archive
        // layer as the player reads them.
        kvtest::useShippedData();
        UIresetState();
        UI_DisplayFixture::SetUp();
    }
    void TearDown() override
    {
        UI_HelpFeel::resetState();
        UI_DisplayFixture::TearDown();
        UIresetState();
        UTunsetEnv("KELVO_PATH");
    }
    // Opens a w by h pixel window holding the field, 10 pixels in from
    // the window's left and bottom, and lets it draw.
    void openWithField(const char *title, UI_InputField &field, int w, int h)
    {
        const float ppu = float(UIpixelsPerUnit(render.get()));
        win.reset(new NT_Window(title));
        win->setPosition(50 / ppu, 50 / ppu);
        win->setSize(w / ppu, h / ppu);
        field.setPosition(10 / ppu, 10 / ppu);
        win->appendChild(&field);
        win->doOpen();
        ASSERT_NE(win->getNativeWindow(), 0u);
        pump(200);
    }
    // The window's pixels, RGB rows top first.
    std::vector<unsigned char> grab(int w, int h)
    {
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        // What the screen shows over the window: pop-ups lie in a window of
        // their own above it.
        EXPECT_TRUE(SYSgrabScreenOverWindow(d, win->getNativeWindow(), w, h, rgb));
        if (rgb.size() != size_t(w) * size_t(h) * 3)
            rgb.assign(size_t(w) * size_t(h) * 3, 0);
        return rgb;
    }
    // Pumps for ms, then gives the manager the timer event the event
    // loop's timeout would (the fixture's pump does not wait on timers).
    void pumpWithTimer(int ms)
    {
        pump(ms);
        UI_Event e;
        e.type = UI_TIMER;
        manager->handleEvent(&e);
        pump(50);
    }
    // Grabs the window w, keeps its picture and the layout text in the
    // build tree under tag (for a look when they disagree) and runs the
    // Python model on them: it passes when the model finds no fault.
    void checkWithModel(const char *tag, UI_Feel *w, const std::string &layout)
    {
        SCOPED_TRACE(tag);
        const int W = w->getWidth(), H = w->getHeight();
        w->redrawNow();
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(SYSgrabWindowImage(d, w->getNativeWindow(), W, H, rgb));
        const std::string png =
            kvtest::buildDir() + "/gadget_screen_" + tag + ".png";
        ASSERT_TRUE(kvtest::writePng(png, W, H, rgb));
        const std::string txt =
            kvtest::buildDir() + "/gadget_screen_" + tag + ".txt";
        std::ostringstream all;
        all << "ppu " << UIpixelsPerUnit(render.get()) << "\n" << layout;
        ASSERT_TRUE(kvtest::writeFile(txt, all.str()));
        const std::string src = kvtest::sourceDir();
        std::string out;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 " + src +
                                         "/tests/ui/data/gadget_screen_model.py " +
                                         src + " " + png + " " + txt,
                                     &out),
                  0)
            << out;
    }
    void moveTo(int wx, int wy)
    {
        int ox = 0, oy = 0;
        SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);
        ASSERT_TRUE(SYSfakeMotion(d, ox + wx, oy + wy));
    }
};

// A feel's rectangle in its window's pixels, rows counted from the top
// (feel positions count upward from their parent's bottom).
std::string windowRect(UI_Feel *f, int windowHeight)
{
    int x = 0, y = 0;
    for (UI_Feel *p = f; p && !dynamic_cast<UI_Window *>(p);
         p = p->getParentFeel())
    {
        x += p->getX();
        y += p->getY();
    }
    std::ostringstream o;
    o << x << " " << windowHeight - (y + f->getHeight()) << " "
      << f->getWidth() << " " << f->getHeight();
    return o.str();
}

struct Box
{
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    void add(int x, int y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
        count++;
    }
};

} // namespace

// The help of a value gadget, after the pointer rests on it for the help
// delay: a light grey box (0.7 grey, 178 or 179 in bytes) whose top edge
// lies 8 pixels below and left edge 8 pixels right of the pointer, reaching
// out of the gadget, with dark text pixels inside it; never an empty black
// box. Moving off the gadget takes it away. A slider draws through the help
// feel; a number field draws itself (its popup was once never shown).
TEST_F(UI_GadgetScreenTest, HelpPopupShowsItsText)
{
    const int W = 300, H = 120;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    enum Kind { SLIDER, FIELD };
    for (Kind kind : {SLIDER, FIELD})
    {
        SCOPED_TRACE(kind == SLIDER ? "slider" : "field");
        win.reset(new NT_Window("gadget help"));
        win->setPosition(50 / ppu, 50 / ppu);
        win->setSize(W / ppu, H / ppu);
        UI_Value v(0.25f);
        std::unique_ptr<UI_HelpFeel> gadget;
        if (kind == SLIDER)
        {
            auto *slider = new UI_Slider(nullptr, 200 / ppu, 20 / ppu, true);
            slider->thumbLook = UIgetLook(5, nullptr);
            slider->setLook(UIgetLook(4, nullptr));
            gadget.reset(slider);
        }
        else
        {
            auto *field = new UI_InputField(UIgetLook(4, nullptr), 200 / ppu,
                                            20 / ppu);
            field->setFieldType(1);
            gadget.reset(field);
        }
        gadget->setPosition(10 / ppu, 80 / ppu); // rows 20..39 from the top
        gadget->setValue(&v);
        gadget->setHelp("Frame slider help");
        win->appendChild(gadget.get());
        win->doOpen();
        ASSERT_NE(win->getNativeWindow(), 0u);
        pump(200);

        // Rest on the gadget, right of the slider's thumb, over the
        // field's free space right of its text.
        const int px = 160, py = 30;
        moveTo(px, py);
        pump(100);
        ASSERT_FALSE(gadget->isHelpShown());
        pumpWithTimer(int(gadget->getHelpDelay() * 1000) + 100);
        ASSERT_TRUE(gadget->isHelpShown());
        pump(100);
        std::vector<unsigned char> rgb = grab(W, H);
        kvtest::writePng(kvtest::buildDir() +
                             (kind == SLIDER ? "/slider_help.png"
                                             : "/field_help.png"),
                         W, H, rgb);

        Box grey, dark;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
            {
                const unsigned char *p = &rgb[size_t(y * W + x) * 3];
                if (p[0] == p[1] && p[1] == p[2] &&
                    (p[0] == 178 || p[0] == 179))
                    grey.add(x, y);
            }
        ASSERT_GT(grey.count, 200) << "no light grey help box on the screen";
        // The box's corner lies 8 pixels right of and below the pointer
        // (its outline may be drawn in the border colour), and it reaches
        // below the gadget's bottom row 39.
        EXPECT_NEAR(grey.x0, px + 8, 2);
        EXPECT_NEAR(grey.y0, py + 8, 2);
        EXPECT_GT(grey.y1, 39 + 5);
        for (int y = grey.y0; y <= grey.y1; y++)
            for (int x = grey.x0; x <= grey.x1; x++)
            {
                const unsigned char *p = &rgb[size_t(y * W + x) * 3];
                if (p[0] < 90 && p[1] < 90 && p[2] < 90)
                    dark.add(x, y);
            }
        const int area = (grey.x1 - grey.x0 + 1) * (grey.y1 - grey.y0 + 1);
        // Mostly the light background; the text's strokes are a part of it
        // spread over several columns (a border alone is one pixel wide).
        EXPECT_GT(grey.count, area / 2);
        EXPECT_GT(dark.count, 20);
        EXPECT_GT(dark.x1 - dark.x0, 30);

        // Off the gadget the box goes and the window's own pixels come
        // back.
        moveTo(280, 20);
        pump(200);
        EXPECT_FALSE(gadget->isHelpShown());
        // The window's redraw under the box may land a little later on a
        // loaded machine: look again for up to two seconds.
        int left = 0;
        for (int tries = 0; tries < 10; tries++)
        {
            if (tries)
                pump(200);
            rgb = grab(W, H);
            left = 0;
            for (int y = grey.y0; y <= grey.y1; y++)
                for (int x = grey.x0; x <= grey.x1; x++)
                {
                    const unsigned char *p = &rgb[size_t(y * W + x) * 3];
                    left += p[0] == p[1] && p[1] == p[2] &&
                            (p[0] == 178 || p[0] == 179);
                }
            if (left < grey.count / 10)
                break;
        }
        EXPECT_LT(left, grey.count / 10);

        win->removeChild(gadget.get());
        win->doClose();
        win.reset();
        gadget.reset();
        UI_HelpFeel::resetState();
    }
}

// A field's text on the screen, glyph by glyph where the Python model of
// the field's drawing rule and the shipped font files puts it; again after
// the display is closed and opened anew in the same process (the fonts are
// kept, the lists they drew with went with the old display).
TEST_F(UI_GadgetScreenTest, FieldTextReachesTheWindow)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    for (const char *tag : {"field_first", "field_reopened"})
    {
        SCOPED_TRACE(tag);
        const float ppu = float(UIpixelsPerUnit(render.get()));
        win.reset(new NT_Window("field text"));
        win->setPosition(50 / ppu, 50 / ppu);
        win->setSize(200 / ppu, 60 / ppu);
        UI_Value v(-8.25f);
        UI_InputField field(UIgetLook(4, nullptr), 140 / ppu, 24 / ppu);
        field.setPosition(10 / ppu, 10 / ppu);
        field.setFieldType(UI_INPUT_FLOAT);
        field.setValue(&v);
        win->appendChild(&field);
        win->doOpen();
        ASSERT_NE(win->getNativeWindow(), 0u);
        pump(200);
        ASSERT_STREQ(field.getText(), "-8.25");
        checkWithModel(tag, win.get(),
                       "rect field " + windowRect(&field, 60) +
                           "\nfieldtext field -8.25\n");
        win->removeChild(&field);
        win->doClose();
        // A new server: the next round draws under a new context group.
        TearDown();
        SetUp();
    }
}

// The test dialog with one gadget of every kind this toolkit builds from
// dialogs, opened on the screen: the picture is checked by the Python model
// (gadget rectangles filled with the resources' background colour, the
// slider's thumb where its rule puts it), before and after an XTest drag of
// the slider; then a middle press on the field opens the drag ladder in the
// overlay, a window of its own on the screen.
TEST_F(UI_GadgetScreenTest, DialogOfEveryKindMatchesThePythonModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const std::string src = kvtest::sourceDir();
    UI_SymbolTables app("gadgetScreen");
    std::ifstream in(src + "/tests/ui/data/gadget_screen.ui");
    testing::internal::CaptureStderr();
    ASSERT_EQ(app.readUIStream(&in, "gadget_screen.ui"), 1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("plain feel"), std::string::npos) << errors;
    auto *w = dynamic_cast<UI_Window *>(app.getObjectSymbol("gadgetScreen"));
    ASSERT_NE(w, nullptr) << errors;
    const char *const kinds[][2] = {
        {"slider", "UI_Slider"},       {"field", "UI_InputField"},
        {"sliderField", "UI_SliderField"}, {"range", "UI_Range"},
        {"rangeSlider", "UI_Range"},   {"ladder", "UI_XCF"},
        {"text", "UI_TextDisplay"},    {"chooser", "UI_Chooser"}};
    std::vector<UI_Feel *> gadgets;
    for (const auto &k : kinds)
    {
        SCOPED_TRACE(k[0]);
        auto *f = dynamic_cast<UI_Feel *>(app.getObjectSymbol(k[0]));
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->className(), k[1]);
        gadgets.push_back(f);
    }
    UI_Value *sv = app.getValueSymbol("sliderValue", 0);
    ASSERT_NE(sv, nullptr);
    sv->setValue(0.25f);
    sv->changed(nullptr);
    const float ppu = float(UIpixelsPerUnit(render.get()));
    w->setPosition(20 / ppu, 20 / ppu);
    w->doOpen();
    ASSERT_NE(w->getNativeWindow(), 0u);
    pump(300);
    const int W = w->getWidth(), H = w->getHeight();
    ASSERT_GT(W, 0);
    ASSERT_GT(H, 0);
    std::string sizes;
    for (size_t i = 0; i < gadgets.size(); i++)
        sizes += std::string(kinds[i][0]) + " " + windowRect(gadgets[i], H) + "\n";
    ASSERT_LE(W, 1024 - 20) << H << "\n" << sizes;
    ASSERT_LE(H, 768 - 20) << W;
    auto *slider = static_cast<UI_Slider *>(gadgets[0]);

    auto *field = static_cast<UI_InputField *>(gadgets[1]);
    int draggedTo = -1;
    auto check = [&](const char *tag) {
        std::ostringstream layout;
        for (size_t i = 0; i < gadgets.size(); i++)
            layout << "rect " << kinds[i][0] << " "
                   << windowRect(gadgets[i], H) << "\n";
        layout << "slider " << sv->getFloat() << " " << slider->getMinimum()
               << " " << slider->getMaximum() << "\n";
        layout << "fieldtext field " << field->getText() << "\n";
        if (draggedTo >= 0)
            layout << "dragged " << draggedTo << "\n";
        checkWithModel(tag, w, layout.str());
    };
    check("opened");

    // An XTest drag of the slider: a press on the track centres the thumb
    // on the pointer, the drag carries it; the picture follows the value.
    int ox = 0, oy = 0;
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);
    std::istringstream r(windowRect(slider, H));
    int sx = 0, sy = 0, sw = 0, sh = 0;
    r >> sx >> sy >> sw >> sh;
    ASSERT_TRUE(SYSfakeMotion(d, ox + sx + sw / 5, oy + sy + sh / 2));
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(80);
    draggedTo = sx + sw * 3 / 4;
    SYSfakeMotion(d, ox + draggedTo, oy + sy + sh / 2);
    pump(80);
    SYSfakeButton(d, 1, 0);
    pump(150);
    EXPECT_GT(sv->getFloat(), 0.6f);
    EXPECT_LT(sv->getFloat(), 0.9f);
    check("dragged");

    auto grabNow = [&]() {
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        // The screen over the window: the ladder lies in the overlay, a
        // window of its own above this one.
        EXPECT_TRUE(SYSgrabScreenOverWindow(d, w->getNativeWindow(), W, H, rgb));
        rgb.resize(size_t(W) * size_t(H) * 3);
        return rgb;
    };
    std::istringstream fr(windowRect(field, H));
    int fx = 0, fy = 0, fw = 0, fh = 0;
    fr >> fx >> fy >> fw >> fh;
    const int px = fx + fw / 2, py = fy + fh / 2;

    // Typing into the field through the server: a click gives it the
    // keyboard, the value changes with Return.
    UI_Value *fv = app.getValueSymbol("fieldValue", 0);
    ASSERT_NE(fv, nullptr);
    SYSfakeMotion(d, ox + px, oy + py);
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(60);
    SYSfakeButton(d, 1, 0);
    pump(100);
    for (const char *k : {"End", "BackSpace", "4", "2", "Return"})
    {
        SYSfakeKey(d, k, 1);
        SYSfakeKey(d, k, 0);
        pump(60);
    }
    EXPECT_EQ(fv->getFloat(), 42.0f);
    EXPECT_STREQ(field->getText(), "42");
    check("typed");

    // A middle press on the float field opens the drag ladder as the field's
    // child, centred on the pointer both ways (a float ladder) and reaching
    // over the gadgets above and below the field: its grey column with its
    // row lines shows there and nothing changes outside it. The release
    // through the server closes it and the window's own picture comes back
    // where it was.
    const std::vector<unsigned char> before = grabNow();
    SYSfakeMotion(d, ox + px, oy + py);
    pump(60);
    SYSfakeButton(d, 2, 1);
    pump(200);
    UI_XCF *ladder = UI_InputField::getLadder();
    ASSERT_EQ(ladder->getParentFeel(), field);
    std::istringstream lr(windowRect(ladder, H));
    int lx = 0, ly = 0, lw = 0, lh = 0;
    lr >> lx >> ly >> lw >> lh;
    EXPECT_NEAR(lx + lw / 2, px, 1);
    EXPECT_NEAR(ly + lh / 2, py, 1);
    // The field's ladder has no owner: it shows in the full overlay, a
    // window of its own above the dialog, while the button holds it.
    EXPECT_TRUE(render->isFullOverlayShown());
    const std::vector<unsigned char> open = grabNow();
    kvtest::writePng(kvtest::buildDir() + "/gadget_screen_ladder.png", W, H,
                     open);
    // The column: round(ppu / 2) wide, centred on the ladder, filled with
    // 50 % grey; where the window's background (BackgroundColor, grey60:
    // 153) showed between and inside the gadgets it now shows that grey
    // but for the 2-pixel row lines and the white labels.
    const int colW = int(std::lround(0.5 * ppu));
    const int colX = lx + lw / 2 - int(std::lround(0.25 * ppu));
    int inside = 0, outside = 0, gap = 0, greyGap = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
        {
            if (y >= fy && y < fy + fh && x >= fx && x < fx + fw)
                continue;
            const size_t i = size_t(y * W + x) * 3;
            const bool inColumn = x >= colX && x < colX + colW &&
                                  y >= ly && y < ly + lh;
            if (inColumn && x > colX + 1 && x < colX + colW - 2 &&
                before[i] == 153 && before[i + 1] == 153 && before[i + 2] == 153)
            {
                gap++;
                greyGap += open[i] >= 126 && open[i] <= 128 &&
                           open[i + 1] == open[i] && open[i + 2] == open[i];
            }
            if (open[i] == before[i] && open[i + 1] == before[i + 1] &&
                open[i + 2] == before[i + 2])
                continue;
            if (x >= lx - 2 && x <= lx + lw + 2 && y >= ly - 2 &&
                y <= ly + lh + 2)
                inside++;
            else
                outside++;
        }
    EXPECT_GT(inside, lw) << "the ladder did not reach past the field";
    EXPECT_EQ(outside, 0);
    ASSERT_GT(gap, 4 * colW) << "the ladder crosses no background";
    EXPECT_GT(greyGap, gap / 2) << "no grey column: " << greyGap << " of " << gap;

    // Beside the column, over the field too, the user still sees the
    // window's own picture: the ladder covers its column alone. The one
    // addition there is the readout, drawn in black on the selected row
    // (the middle one of five: the press was at the ladder's centre), to
    // the right of the column; every other pixel right of the column keeps
    // what showed before the press. The ladder reaches past the window's
    // top; only the rows on the grab are looked at.
    const int rowTop = ly + lh * 2 / 5, rowBottom = ly + lh * 3 / 5;
    int changedBeside = 0, readout = 0;
    for (int y = std::max(ly, 0); y < std::min(ly + lh, H); y++)
        for (int x = colX + colW + 2; x < W; x++)
        {
            const size_t i = size_t(y * W + x) * 3;
            const bool same = open[i] == before[i] &&
                              open[i + 1] == before[i + 1] &&
                              open[i + 2] == before[i + 2];
            const bool black = open[i] == 0 && open[i + 1] == 0 && open[i + 2] == 0;
            const bool inRow = y > rowTop && y < rowBottom;
            if (inRow && black && !same)
                readout++;
            else if (!same)
                changedBeside++;
        }
    EXPECT_EQ(changedBeside, 0)
        << "the window's picture beside the ladder column was covered";
    EXPECT_GT(readout, 10) << "no black readout beside the selected row";

    SYSfakeButton(d, 2, 0);
    pump(200);
    EXPECT_EQ(ladder->getParentFeel(), nullptr)
        << "the ladder stayed open after the release";
    EXPECT_FALSE(render->isFullOverlayShown());
    const std::vector<unsigned char> closed = grabNow();
    kvtest::writePng(kvtest::buildDir() + "/gadget_screen_ladder_closed.png",
                     W, H, closed);
    int left = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
        {
            if (y >= fy && y < fy + fh && x >= fx && x < fx + fw)
                continue;
            const size_t i = size_t(y * W + x) * 3;
            left += open[i] != before[i] && (closed[i] != before[i] ||
                                             closed[i + 1] != before[i + 1] ||
                                             closed[i + 2] != before[i + 2]);
        }
    EXPECT_EQ(left, 0) << "pixels of the closed ladder stayed on the screen";

    w->doClose();
}

namespace {

// Three named rows in one column; in drag mode a press drags the name
// of the row under it (a new string each time, handed back at the drag's
// end), and a drop of text onto it is kept.
class NamesList : public UI_ChooserList
{
public:
    std::vector<std::string> names = {"alpha", "beta", "gamma"};
    int hoverRow = -1;
    int handedOut = 0, handedBack = 0;
    std::string dropped;
    std::vector<std::unique_ptr<std::string>> live;

    int getRowCount() override { return int(names.size()); }
    int getColumnCount(float) override { return 1; }
    UI_Value *getHeaderValue(int) override { return nullptr; }
    float getColumnWidth(int, float) override { return columnWidth; }
    float getRowHeight(int, float) override { return rowHeight; }
    UI_Look *getHeaderLook(int) override { return nullptr; }
    UI_Look *getCellLook(int, int) override { return nullptr; }
    UI_Value *getCellValue(int, int) override { return nullptr; }
    int isCellOn(int, int) override { return 0; }
    int isCellEnabled(int, int) override { return 1; }
    void hover(int, int row) override
    {
        if (row >= 0)
            hoverRow = row;
    }
    int choose(int, const UI_Event *) override { return -1; }
    int isDragMode() override { return 1; }
    void *getDragData(const char *kind, int index) override
    {
        if (!kind || std::string(kind) != "text" || index != 0 ||
            hoverRow < 0 || hoverRow >= int(names.size()))
            return nullptr;
        live.emplace_back(new std::string(names[size_t(hoverRow)]));
        handedOut++;
        return &(*live.back())[0];
    }
    void releaseDragData(void *data) override
    {
        for (auto it = live.begin(); it != live.end(); ++it)
            if (&(**it)[0] == data)
            {
                live.erase(it);
                handedBack++;
                return;
            }
    }
    int dropTest(UI_DragSource *source) override
    {
        return source->hasDragKind("text");
    }
    int dropAccept(UI_DragSource *source, const char *kind) override
    {
        const char *text =
            static_cast<const char *>(source->getDragData(kind, 0));
        dropped = text ? text : "";
        return text != nullptr;
    }
    void dropChoices(UI_DragSource *source,
                     std::vector<UI_DropChoice> &choices) override
    {
        if (void *d = source->getDragData("text", 0))
            choices.push_back({"text", "Text", d});
    }
    float rowHeight = 1;
    float columnWidth = 1;
};

// The keys a text display hands up to its parent.
class TypedKeys : public UI_Feel
{
public:
    using UI_Feel::UI_Feel;
    std::string typed;
    void keyPressed(UI_Event *e) override
    {
        if (e->type == UI_KEYBOARD)
            typed += char(e->state.value);
    }
};

} // namespace

// Drag and drop with XTest drags on the screen: the selected text of a
// field dropped onto a text display arrives there as typing; a chooser row
// dragged onto the field becomes the field's text and its value (the
// list's string handed back after the drop); the field's text dropped
// onto the chooser reaches its list.
TEST_F(UI_GadgetScreenTest, TextDragsBetweenFieldDisplayAndChooser)
{
    const int W = 320, H = 200;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("drag and drop"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(W / ppu, H / ppu);
    UI_Value text("hello world");
    UI_InputField field(UIgetLook(4, nullptr), 140 / ppu, 24 / ppu);
    field.setFieldType(UI_INPUT_TEXT);
    field.setPosition(10 / ppu, 150 / ppu); // rows 26..49 from the top
    field.setValue(&text);
    TypedKeys keys(nullptr, 140 / ppu, 60 / ppu);
    keys.setPosition(10 / ppu, 20 / ppu); // rows 120..179
    UI_TextDisplay display(UIgetLook(18, nullptr), 140 / ppu, 3, nullptr);
    display.setSize(140 / ppu, 60 / ppu);
    keys.appendChild(&display);
    NamesList names;
    names.rowHeight = 24 / ppu;
    names.columnWidth = 120 / ppu;
    UI_Chooser chooser(UIgetLook(18, nullptr), 3, &names);
    chooser.setPosition(170 / ppu, 20 / ppu);
    win->appendChild(&field);
    win->appendChild(&keys);
    win->appendChild(&chooser);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    ASSERT_STREQ(field.getText(), "hello world");
    const int chooserTop = H - (chooser.getY() + chooser.getHeight());
    ASSERT_GE(chooser.getRowHeight(), 20);
    ASSERT_GE(chooser.getWidth(), 120);

    // Press at (x0, y0), move in steps to (x1, y1), release there.
    auto drag = [&](int x0, int y0, int x1, int y1) {
        moveTo(x0, y0);
        pump(60);
        SYSfakeButton(d, 1, 1);
        pump(60);
        for (int k = 1; k <= 4; k++)
        {
            moveTo(x0 + (x1 - x0) * k / 4, y0 + (y1 - y0) * k / 4);
            pump(40);
        }
        SYSfakeButton(d, 1, 0);
        pump(150);
    };

    field.selectAll();
    drag(60, 38, 80, 150);
    EXPECT_EQ(keys.typed, "hello world");
    EXPECT_EQ(display.getLineCount(), 0);

    // The middle of the second row.
    const int rowY = chooserTop + 2 + chooser.getRowHeight() * 3 / 2;
    drag(230, rowY, 60, 38);
    EXPECT_EQ(names.hoverRow, 1);
    EXPECT_STREQ(field.getText(), "beta");
    EXPECT_STREQ(text.getStringPointer(), "beta");
    EXPECT_GT(names.handedOut, 0);
    EXPECT_EQ(names.handedBack, names.handedOut);
    EXPECT_TRUE(names.live.empty());

    field.selectAll();
    drag(40, 38, 230, rowY);
    EXPECT_EQ(names.dropped, "beta");

    win->removeChild(&field);
    win->removeChild(&keys);
    win->removeChild(&chooser);
    win->doClose();
}

// A line of a text display selected whole shows all its characters, in
// the white of the selection, as far right as they reach unselected: the
// selection's marks take no room from the line's last characters.
TEST_F(UI_GadgetScreenTest, ASelectedLineShowsItsWholeText)
{
    const int W = 300, H = 100;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("text selection"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(W / ppu, H / ppu);
    UI_TextDisplay display(UIgetLook(18, nullptr), 280 / ppu, 3, nullptr);
    display.setSize(280 / ppu, 80 / ppu);
    display.setPosition(10 / ppu, 10 / ppu); // rows 10..89 from the top
    win->appendChild(&display);
    display.setText("short\nthe second and longest line");
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    const int fh = display.getFont()->getHeight();
    const int top = 10 + 2 + fh, bottom = top + fh; // the second line's rows
    const int left = 10 + 4, right = 10 + 280 - 5;

    // The rightmost column of the line's strip whose pixel passes a test.
    auto rightmost = [&](const std::vector<unsigned char> &rgb, auto is) {
        int found = -1;
        for (int y = top; y < bottom; y++)
            for (int x = left; x < right; x++)
                if (is(&rgb[size_t(y * W + x) * 3]))
                    found = std::max(found, x);
        return found;
    };
    std::vector<unsigned char> rgb = grab(W, H);
    const unsigned char *bg = &rgb[size_t((top + 1) * W + right - 2) * 3];
    const unsigned char back[3] = {bg[0], bg[1], bg[2]};
    const int textEnd = rightmost(rgb, [&](const unsigned char *p) {
        return p[0] != back[0] || p[1] != back[1] || p[2] != back[2];
    });
    ASSERT_GT(textEnd, left + 100) << "the line's text is not on the screen";

    // Press left of the line's first character, drag past its end.
    const int row = top + fh / 2;
    moveTo(left + 1, row);
    pump(60);
    SYSfakeButton(d, 1, 1);
    pump(60);
    for (int x = left + 40; x <= right; x += 40)
    {
        moveTo(std::min(x, right), row);
        pump(40);
    }
    SYSfakeButton(d, 1, 0);
    pump(150);
    ASSERT_EQ(display.getSelectionLine(), 1);
    ASSERT_EQ(display.getSelectionStart(), 0);
    ASSERT_EQ(display.getSelectionEnd(), int(display.getLine(1).size()));
    win->redrawNow();
    pump(50);
    rgb = grab(W, H);
    kvtest::writePng(kvtest::buildDir() + "/text_selection.png", W, H, rgb);
    const int whiteEnd = rightmost(rgb, [](const unsigned char *p) {
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    });
    EXPECT_GE(whiteEnd, textEnd - 1);
    win->removeChild(&display);
    win->doClose();
}

// The cursor of an editing field is a one-pixel column one pixel left of
// its character's left edge, font height - 1 rows tall from
// (field height - font height) / 2: the same column and rows as the left
// side of a selection frame that starts at that character.
TEST_F(UI_GadgetScreenTest, CursorStandsWhereTheFrameStarts)
{
    const int W = 200, H = 60;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    UI_Value v("mmmm");
    UI_InputField field(UIgetLook(4, nullptr), 140 / ppu, 24 / ppu);
    field.setValue(&v);
    openWithField("cursor", field, W, H);
    if (HasFatalFailure())
        return;
    RE_OGLFont *font = field.getFont(render.get());
    ASSERT_NE(font, nullptr);
    const int fh = font->getHeight();
    // Text from x 10 + 3; the character at index 1 starts one 'm' later.
    const int column = 10 + 3 + font->getCharWidth('m') - 1;
    // Rows counted upward from the field's bottom (window row 10).
    const int ty = 10 + (field.getHeight() - fh) / 2;
    const int topRow = H - 1 - (ty + fh - 2), bottomRow = H - 1 - ty;

    // The yellow pixels in the field's column left of index 1's character,
    // and all yellow ones.
    auto yellow = [&](Box &inColumn, Box &all) {
        field.redrawNow();
        std::vector<unsigned char> rgb = grab(W, H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
            {
                const unsigned char *p = &rgb[size_t(y * W + x) * 3];
                if (p[0] > 200 && p[1] > 200 && p[2] < 60)
                {
                    all.add(x, y);
                    if (x == column)
                        inColumn.add(x, y);
                }
            }
    };
    field.keyboardFocusGained();
    UI_Event e;
    e.type = UI_KEYOTHER;
    e.state.value = UI_KEY_HOME;
    field.keyPressed(&e);
    e.type = UI_ARROW_KEY;
    e.state.value = 4; // right: the cursor before index 1
    field.keyPressed(&e);
    {
        SCOPED_TRACE("cursor");
        Box line, all;
        yellow(line, all);
        EXPECT_EQ(all.x0, column);
        EXPECT_EQ(all.x1, column);
        EXPECT_EQ(line.y0, topRow);
        EXPECT_EQ(line.y1, bottomRow);
        EXPECT_EQ(line.count, fh - 1);
    }
    e.state.modifiers = UI_MOD_SHIFT; // select index 1
    field.keyPressed(&e);
    {
        SCOPED_TRACE("frame");
        Box side, all;
        yellow(side, all);
        EXPECT_EQ(all.x0, column);
        EXPECT_EQ(side.y0, topRow);
        EXPECT_EQ(side.y1, bottomRow);
        EXPECT_EQ(side.count, fh - 1);
    }
    field.keyboardFocusLost(nullptr);
    win->removeChild(&field);
    win->doClose();
}

// Text colours: black on an enabled field; on a disabled one 40 % grey
// (RGB 0.4, 102 in bytes) and, selected, white minus that (0.6, 153). The
// text's pixels are those of the text area's glyph rows that differ from
// the most common colour there (the background); each must be the case's
// grey. The window's background is itself 0.6 grey, so a disabled field's
// selected text shows no pixel at all against it (any other grey would).
TEST_F(UI_GadgetScreenTest, TextColoursFollowTheEnabledFlag)
{
    const int W = 200, H = 60;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    UI_Value v("mmmm");
    UI_InputField field(nullptr, 140 / ppu, 24 / ppu);
    field.setValue(&v);
    openWithField("colours", field, W, H);
    if (HasFatalFailure())
        return;
    RE_OGLFont *font = field.getFont(render.get());
    ASSERT_NE(font, nullptr);
    const int fh = font->getHeight();
    const int x0 = 10 + 3, x1 = x0 + 4 * font->getCharWidth('m');
    const int ty = 10 + (field.getHeight() - fh) / 2;
    const int top = H - 1 - (ty + fh - 1), bottom = H - 1 - ty;
    struct Case
    {
        const char *name;
        int enabled, selected;
        int grey;      // the text's grey, in bytes
        bool visible;  // whether it differs from the background
    } cases[] = {{"enabled", 1, 0, 0, true},
                 {"disabled", 0, 0, 102, true},
                 {"disabled, selected", 0, 1, 153, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        field.enable(c.enabled);
        if (c.selected)
            field.selectAll();
        field.redrawNow();
        std::vector<unsigned char> rgb = grab(W, H);
        std::map<int, int> histogram;
        auto at = [&](int x, int y) {
            const unsigned char *p = &rgb[size_t(y * W + x) * 3];
            return (p[0] << 16) | (p[1] << 8) | p[2];
        };
        for (int y = top; y <= bottom; y++)
            for (int x = x0; x < x1; x++)
                histogram[at(x, y)]++;
        int background = 0, most = 0;
        for (const auto &h : histogram)
            if (h.second > most)
                background = h.first, most = h.second;
        int text = 0, wrong = 0;
        for (const auto &h : histogram)
        {
            if (h.first == background)
                continue;
            text += h.second;
            const int r = h.first >> 16, g = (h.first >> 8) & 255, b = h.first & 255;
            if (std::abs(r - c.grey) > 1 || std::abs(g - c.grey) > 1 ||
                std::abs(b - c.grey) > 1)
                wrong += h.second;
        }
        EXPECT_EQ(wrong, 0);
        if (c.visible)
            EXPECT_GT(text, 0);
        else
            EXPECT_EQ(text, 0);
    }
    win->removeChild(&field);
    win->doClose();
}

// A name the system hands over in UTF-8 ("caf" and e-acute as c3 a9) draws
// as the same letters as its Latin-1 bytes ("caf" and e9), the caret steps
// over the two-byte letter as over one, and a backspace takes the whole
// letter: fonts hold one glyph per Latin-1 code.
TEST_F(UI_GadgetScreenTest, UtfEightLettersDrawAndEditAsTheirLatinOneGlyphs)
{
    const int W = 200, H = 60;
    const float ppu = float(UIpixelsPerUnit(render.get()));
    UI_Value v("");
    UI_InputField field(UIgetLook(4, nullptr), 140 / ppu, 24 / ppu);
    field.setValue(&v);
    openWithField("letters", field, W, H);
    if (HasFatalFailure())
        return;
    field.keyboardFocusGained();
    UI_Event e;
    auto key = [&](int type, int value) {
        e.type = type;
        e.state.value = value;
        field.keyPressed(&e);
    };
    // The picture of text with the caret at its end, and then one letter
    // left.
    auto shown = [&](const char *text, std::vector<unsigned char> &atEnd,
                     std::vector<unsigned char> &oneLeft) {
        field.setText(text);
        key(UI_KEYOTHER, UI_KEY_END);
        field.redrawNow();
        atEnd = grab(W, H);
        key(UI_ARROW_KEY, 3);
        field.redrawNow();
        oneLeft = grab(W, H);
    };
    std::vector<unsigned char> utfEnd, utfLeft, latinEnd, latinLeft;
    shown("caf\xc3\xa9", utfEnd, utfLeft);
    shown("caf\xe9", latinEnd, latinLeft);
    EXPECT_TRUE(utfEnd == latinEnd) << "the text or its caret at the end differ";
    EXPECT_TRUE(utfLeft == latinLeft) << "the caret one letter left differs";
    EXPECT_FALSE(latinEnd == latinLeft);

    // Backspace at the end removes both bytes of the letter.
    field.setText("caf\xc3\xa9");
    key(UI_KEYOTHER, UI_KEY_END);
    e.type = UI_KEYBOARD;
    e.state.value = 8;
    field.keyPressed(&e);
    EXPECT_STREQ(field.getText(), "caf");
    field.keyboardFocusLost(nullptr);
    win->removeChild(&field);
    win->doClose();
}
