// The pointer gadgets on a real screen: a dialog of every kind is opened
// under the project's Xvfb, dragged with XTest, and its pictures are
// checked against a Python model of the pad and cropper rules and the
// colours of the resource files.
#include "tests/support/KvShippedData.h"
#include "tests/support/KvTestSupport.h"
#include "render/RE_VertexSink.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/UI_ArcRange.h"
#include "ui/UI_Cropper.h"
#include "ui/UI_Install.h"
#include "ui/UI_Look.h"
#include "ui/UI_Slider2D.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <utility>
#include <vector>

namespace {

class UI_PointerGadgetScreenTest : public UI_DisplayFixture
{
protected:
    void SetUp() override
    {
        kvtest::useShippedData();
        UIresetState();
        UI_DisplayFixture::SetUp();
    }
    void TearDown() override
    {
        UI_DisplayFixture::TearDown();
        UIresetState();
        UTunsetEnv("KELVO_PATH");
    }
    // The window of the dialog of every pointer gadget, opened 20 pixels
    // in from the screen's corner; null (with a failure) when it is not.
    UI_Window *openScreen(UI_SymbolTables &app, std::string *errors)
    {
        std::ifstream in(kvtest::sourceDir() + "/tests/ui/data/pointer_screen.ui");
        testing::internal::CaptureStderr();
        const int read = app.readUIStream(&in, "pointer_screen.ui");
        const std::string said = testing::internal::GetCapturedStderr();
        if (errors)
            *errors = said;
        EXPECT_EQ(read, 1) << said;
        auto *w = dynamic_cast<UI_Window *>(app.getObjectSymbol("pointerScreen"));
        EXPECT_NE(w, nullptr) << said;
        if (!w)
            return nullptr;
        const float ppu = float(UIpixelsPerUnit(render.get()));
        w->setPosition(20 / ppu, 20 / ppu);
        w->doOpen();
        EXPECT_NE(w->getNativeWindow(), 0u);
        pump(300);
        return w->getNativeWindow() ? w : nullptr;
    }
    // The arc range of the dialog, opened in window w, set to 0 .. 90
    // degrees and radii 0.2 .. 1 through its bound value; null (with a
    // failure) when missing.
    UI_ArcRange *openQuarterArc(UI_SymbolTables &app, UI_Window *&w)
    {
        w = openScreen(app, nullptr);
        if (!w)
            return nullptr;
        auto *arc = dynamic_cast<UI_ArcRange *>(app.getObjectSymbol("arc"));
        UI_Value *sector = app.getValueSymbol("sector", 0);
        EXPECT_NE(arc, nullptr);
        EXPECT_NE(sector, nullptr);
        if (!arc || !sector)
            return nullptr;
        const float range[4] = {0, 90, 0.2f, 1.0f};
        sector->setValues(range, 4);
        sector->changed(nullptr, 1, nullptr);
        pump(100);
        return arc;
    }
};

// A feel's rectangle in its window's pixels, rows counted from the top.
std::vector<int> rectInWindow(UI_Feel *f, int windowHeight)
{
    int x = 0, y = 0;
    for (UI_Feel *p = f; p && !dynamic_cast<UI_Window *>(p);
         p = p->getParentFeel())
    {
        x += p->getX();
        y += p->getY();
    }
    return {x, windowHeight - (y + f->getHeight()), f->getWidth(),
            f->getHeight()};
}

} // namespace

TEST_F(UI_PointerGadgetScreenTest, DraggedPadAndCropperMatchThePythonModel)
{
    if (!kvtest::haveProgram("/usr/bin/python3"))
        GTEST_SKIP() << "no python3";
    const std::string src = kvtest::sourceDir();
    UI_SymbolTables app("pointerScreen");
    std::string errors;
    UI_Window *w = openScreen(app, &errors);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(errors.find("plain feel"), std::string::npos) << errors;
    const char *const kinds[][2] = {
        {"pad", "UI_Slider2D"},   {"crop", "UI_Cropper"},
        {"jack", "UI_AngleJack"}, {"arc", "UI_ArcRange"},
        {"polar", "UI_PolarJack"}, {"up", "UI_StepButton"}};
    for (const auto &k : kinds)
    {
        auto *f = dynamic_cast<UI_Feel *>(app.getObjectSymbol(k[0]));
        ASSERT_NE(f, nullptr) << k[0];
        EXPECT_STREQ(f->className(), k[1]);
    }
    auto *pad = static_cast<UI_Slider2D *>(app.getObjectSymbol("pad"));
    auto *crop = static_cast<UI_Cropper *>(app.getObjectSymbol("crop"));
    crop->setNormalized(0.25f, 0.25f, 0.5f, 0.5f);
    const int W = w->getWidth(), H = w->getHeight();
    ASSERT_GT(W, 0);
    ASSERT_LE(W, 1024 - 20);
    ASSERT_LE(H, 768 - 20);
    UI_Value *padValue = app.getValueSymbol("padValue", 0);
    ASSERT_NE(padValue, nullptr);
    const float middle[2] = {0.5f, 0.5f};
    padValue->setValues(middle, 2);
    padValue->changed(nullptr, 1, nullptr);
    pump(100);

    auto check = [&](const char *tag) {
        SCOPED_TRACE(tag);
        w->redrawNow();
        render->flush(1);
        SYSsyncDisplay(d);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(SYSgrabWindowImage(d, w->getNativeWindow(), W, H, rgb));
        const std::string png =
            kvtest::buildDir() + "/pointer_screen_" + tag + ".png";
        ASSERT_TRUE(kvtest::writePng(png, W, H, rgb));
        std::ostringstream layout;
        for (const char *name : {"pad", "crop"})
        {
            std::vector<int> r = rectInWindow(
                static_cast<UI_Feel *>(app.getObjectSymbol(name)), H);
            layout << "rect " << name << " " << r[0] << " " << r[1] << " "
                   << r[2] << " " << r[3] << "\n";
        }
        float xy[2] = {0, 0};
        padValue->getValues(xy, 2);
        layout << "pad " << xy[0] << " " << xy[1] << "\n";
        float n[4];
        crop->getNormalized(&n[0], &n[1], &n[2], &n[3]);
        layout << "crop " << n[0] << " " << n[1] << " " << n[2] << " "
               << n[3] << " "
               << (crop->getLook() ? crop->getLook()->getBorderSize() : 0)
               << "\n";
        const std::string txt =
            kvtest::buildDir() + "/pointer_screen_" + tag + ".txt";
        ASSERT_TRUE(kvtest::writeFile(txt, layout.str()));
        std::string out;
        EXPECT_EQ(kvtest::runCommand("/usr/bin/python3 " + src +
                                         "/tests/ui/data/"
                                         "pointer_screen_model.py " +
                                         src + " " + png + " " + txt,
                                     &out),
                  0)
            << out;
    };
    check("opened");

    int ox = 0, oy = 0;
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);
    auto dragOn = [&](UI_Feel *f, float fx0, float fy0, float fx1,
                      float fy1) {
        std::vector<int> r = rectInWindow(f, H);
        // Fractions of the gadget, y counted upwards.
        auto sx = [&](float fx) { return ox + r[0] + int(r[2] * fx); };
        auto sy = [&](float fy) { return oy + r[1] + int(r[3] * (1 - fy)); };
        SYSfakeMotion(d, sx(fx0), sy(fy0));
        pump(60);
        SYSfakeButton(d, 1, 1);
        pump(80);
        SYSfakeMotion(d, sx((fx0 + fx1) / 2), sy((fy0 + fy1) / 2));
        pump(60);
        SYSfakeMotion(d, sx(fx1), sy(fy1));
        pump(80);
        SYSfakeButton(d, 1, 0);
        pump(150);
    };
    // A press on the pad away from the thumb centres it there, the drag
    // carries it up and right.
    dragOn(pad, 0.3f, 0.3f, 0.7f, 0.8f);
    float xy[2];
    padValue->getValues(xy, 2);
    EXPECT_NEAR(xy[0], 0.7f, 0.05f);
    EXPECT_NEAR(xy[1], 0.8f, 0.07f);
    // The crop box's middle, dragged right and down: the box moves, and
    // once released nothing of it stays at its old place.
    dragOn(crop, 0.5f, 0.5f, 0.6f, 0.4f);
    float n[4];
    crop->getNormalized(&n[0], &n[1], &n[2], &n[3]);
    EXPECT_NEAR(n[0], 0.35f, 0.02f);
    EXPECT_NEAR(n[1], 0.15f, 0.02f);
    EXPECT_NEAR(n[2], 0.5f, 0.001f);
    check("dragged");
    w->doClose();
}

// While an edge of the arc range is held, that edge and its dashed grab
// boundary are drawn white, the other parts black.
TEST_F(UI_PointerGadgetScreenTest, TheHeldEdgeAndItsGrabBoundaryShowWhite)
{
    UI_SymbolTables app("pointerScreen");
    UI_Window *w = nullptr;
    UI_ArcRange *arc = openQuarterArc(app, w);
    ASSERT_NE(arc, nullptr);
    const int W = w->getWidth(), H = w->getHeight();

    // The arc's centre and largest circle, in window pixels from the top.
    const std::vector<int> r = rectInWindow(arc, H);
    const int b = arc->getLook() ? arc->getLook()->getBorderSize() : 0;
    const int aw = r[2] - 2 * b, ah = r[3] - 2 * b;
    const float cx = float(r[0] + b) + aw * 0.5f;
    const float cy = float(r[1] + r[3] - b) - ah * 0.5f;
    const float R = float(int(((aw < ah ? aw : ah) - 1) * 0.5f));
    ASSERT_GT(R, 20);
    // A press at 150 degrees, radius 0.7: the end edge, which goes there.
    int ox = 0, oy = 0;
    SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &ox, &oy);
    const double a = 150 / 57.29577951308232;
    SYSfakeMotion(d, ox + int(cx + 0.7 * R * std::cos(a)),
                  oy + int(cy - 0.7 * R * std::sin(a)));
    pump(60);
    SYSfakeButton(d, 1, 1);
    ASSERT_TRUE(pumpUntil([&] { return arc->getDragMode() == UI_ARC_END; }, 3000))
        << arc->getDragMode();
    float s = 0, e = 0, ri = 0, ro = 0;
    arc->getArcRange(&s, &e, &ri, &ro);
    w->redrawNow();
    render->flush(1);
    SYSsyncDisplay(d);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(SYSgrabWindowImage(d, w->getNativeWindow(), W, H, rgb));
    SYSfakeButton(d, 1, 0);
    pump(100);

    // White and black pixels within a pixel of a radial line between two
    // radii (fractions of R).
    auto count = [&](float degrees, float r0, float r1, int &white, int &black) {
        white = black = 0;
        const double t = degrees / 57.29577951308232;
        for (float f = r0 + 0.05f * (r1 - r0); f <= r1 - 0.05f * (r1 - r0);
             f += 0.5f / R)
            for (int dx = -1; dx <= 1; dx++)
                for (int dy = -1; dy <= 1; dy++) {
                    const int px = int(std::lround(cx + f * R * std::cos(t))) + dx;
                    const int py = int(std::lround(cy - f * R * std::sin(t))) + dy;
                    if (px < 0 || py < 0 || px >= W || py >= H)
                        continue;
                    const unsigned char *p = &rgb[size_t(py * W + px) * 3];
                    if (p[0] > 240 && p[1] > 240 && p[2] > 240)
                        white++;
                    else if (p[0] < 15 && p[1] < 15 && p[2] < 15)
                        black++;
                }
    };
    const float qa = (e - s) * 0.25f, qr = (ro - ri) * 0.25f;
    int white = 0, black = 0;
    count(e, ri, ro, white, black);
    EXPECT_GT(white, 0) << "the held end edge";
    count(s, ri, ro, white, black);
    EXPECT_EQ(white, 0) << "the start edge";
    EXPECT_GT(black, 0) << "the start edge";
    count(e - qa, ri + qr, ro - qr, white, black);
    EXPECT_GT(white, 0) << "the end edge's grab boundary";
    count(s + qa, ri + qr, ro - qr, white, black);
    EXPECT_EQ(white, 0) << "the start edge's grab boundary";
    EXPECT_GT(black, 0) << "the start edge's grab boundary";
    kvtest::writePng(kvtest::buildDir() + "/arc_range_held.png", W, H, rgb);
    w->doClose();
}

namespace {
std::vector<std::pair<float, float>> theArcVertices;
}

// The radial lines of the arc range are line strips whose two vertices
// pass through the renderer's vertex sink, like every other strip.
TEST_F(UI_PointerGadgetScreenTest, RadialLinesAreStripsThroughTheVertexSink)
{
    UI_SymbolTables app("pointerScreen");
    UI_Window *w = nullptr;
    UI_ArcRange *arc = openQuarterArc(app, w);
    ASSERT_NE(arc, nullptr);

    RE_VertexSink recording = *REgetImmediateSink();
    recording.vertex2f = [](float x, float y) {
        theArcVertices.emplace_back(x, y);
        REgetImmediateSink()->vertex2f(x, y);
    };
    RE_VertexSink *saved = render->getVertexSink();
    render->setVertexSink(&recording);
    theArcVertices.clear();
    w->redrawNow();
    render->flush(1);
    render->setVertexSink(saved);

    // Pixel radii of the drawing: R from the smaller side, each radius
    // rounded to a whole pixel.
    const int b = arc->getLook() ? arc->getLook()->getBorderSize() : 0;
    const int aw = arc->getWidth() - 2 * b, ah = arc->getHeight() - 2 * b;
    const int R = int(((aw < ah ? aw : ah) - 1) * 0.5f);
    ASSERT_GT(R, 20);
    const float inner = float(int(R * 0.2f + 0.5f));
    const float outer = float(int(R * 1.0f + 0.5f));
    auto seen = [&](float x, float y) {
        for (const auto &v : theArcVertices)
            if (std::fabs(v.first - x) < 1e-3f && std::fabs(v.second - y) < 1e-3f)
                return true;
        return false;
    };
    // Start edge along +x (0 degrees), end edge along +y (90 degrees).
    const float ends[][2] = {{inner, 0}, {outer, 0}, {0, inner}, {0, outer}};
    for (const auto &p : ends)
    {
        SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
        EXPECT_TRUE(seen(p[0], p[1]));
    }
    w->doClose();
}
