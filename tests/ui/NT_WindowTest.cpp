#include "input/UT_NamedSharedBlock.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvXvfb.h"
#include "tests/ui/UI_DisplayFixture.h"
#include "ui/NT_Window.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"

#include <GL/gl.h>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <climits>
#include <vector>

namespace {

// A feel that writes down what the window tells it; it takes no grab.
class NativeRecorder : public UI_Feel
{
public:
    NativeRecorder(std::vector<std::string> &log, const char *name)
        : myLog(log), myName(name)
    {
    }
    void beginPress(UI_Event *) override { note("beginPress"); }
    void dragLeft(UI_Event *) override { note("dragLeft"); }
    void dragEntered(UI_Event *) override { note("dragEntered"); }
    void loseFocus(UI_Event *) override { note("release"); }

private:
    void note(const char *what) { myLog.push_back(myName + ":" + what); }
    std::vector<std::string> &myLog;
    std::string myName;
};

// A real X server, the input thread and an open window of two feels.
class NT_WindowTest : public UI_DisplayFixture
{
};

// A look that fills its feel's rectangle in the selection pass.
class PickFillLook : public UI_Look
{
public:
    void drawPick(RE_OGLRender *r, int x, int y, int w, int h, void *) override
    {
        r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    }
};

} // namespace

TEST_F(NT_WindowTest, PickPassFindsTheFeelUnderThePointer)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("pick"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(200 / ppu, 100 / ppu);
    PickFillLook look;
    UI_Feel a(&look), b(&look);
    a.setSize(100 / ppu, 100 / ppu);
    b.setSize(100 / ppu, 100 / ppu);
    b.setPosition(100 / ppu, 0);
    win->appendChild(&a);
    win->appendChild(&b);
    win->setPickMode(1);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(100);
    UI_DeviceState state;
    state.buttons = 1; // looks draw for picking while a button is held
    const struct {
        int x, y;
        UI_Feel *want;
    } cases[] = {{30, 50, &a}, {150, 50, &b}, {170, 20, &b}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.x);
        state.x = int16_t(c.x);
        state.y = int16_t(c.y);
        EXPECT_EQ(win->pickFeel(&state), c.want);
    }
    EXPECT_FALSE(render->isPicking());
    win->removeChild(&a);
    win->removeChild(&b);
    win->doClose();
}

// A window's line smoothing is the permission the looks' requests need:
// a look that asks for smooth lines gets them only in a window that
// smooths its lines.
TEST_F(NT_WindowTest, LineSmoothingOfTheWindowLetsLooksSmoothTheirLines)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("smooth"));
    win->setSize(100 / ppu, 50 / ppu);
    win->doOpen();
    ASSERT_NE(win->getRenderWindow(), nullptr);
    render->setContext(win->getRenderWindow(), 1);
    render->setLineSmoothing(1); // what a look asks before its lines
    render->pushLineWidth(1);
    EXPECT_FALSE(render->isLineSmoothingActive());
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    win->setLineSmoothing(1);
    EXPECT_TRUE(win->getLineSmoothing());
    EXPECT_TRUE(render->isLineSmoothingActive());
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    win->setLineSmoothing(0);
    EXPECT_FALSE(render->isLineSmoothingActive());
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    render->popLineWidth();
    render->setLineSmoothing(0);
}

TEST_F(NT_WindowTest, IconNameIsTheRenderWindowsSecondName)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("titled"));
    win->setIconName("before");
    win->setSize(100 / ppu, 50 / ppu);
    win->doOpen();
    ASSERT_NE(win->getRenderWindow(), nullptr);
    const RE_WindowInfo &info = win->getRenderWindow()->getInfo();
    ASSERT_NE(info.secondName, nullptr);
    EXPECT_STREQ(info.secondName, "before");
    win->setIconName("after");
    EXPECT_STREQ(info.secondName, "after");
    EXPECT_STREQ(info.getTitle(), "titled");
    win->doClose();
}

TEST_F(NT_WindowTest, PressMoveReleaseAcrossTwoLabels)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("two labels"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(200 / ppu, 100 / ppu);
    std::vector<std::string> log;
    NativeRecorder a(log, "A"), b(log, "B");
    a.setSize(100 / ppu, 100 / ppu);
    b.setSize(100 / ppu, 100 / ppu);
    b.setPosition(100 / ppu, 0);
    win->appendChild(&a);
    win->appendChild(&b);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    int ox = 0, oy = 0;
    SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);
    ASSERT_TRUE(SYSfakeMotion(d, ox + 30, oy + 50));
    pump(100);
    SYSfakeButton(d, 1, 1);
    pump(100);
    SYSfakeMotion(d, ox + 150, oy + 50);
    pump(100);
    SYSfakeButton(d, 1, 0);
    pump(200);
    const std::vector<std::string> want = {"A:beginPress", "A:dragLeft",
                                           "B:dragEntered", "B:release"};
    EXPECT_EQ(log, want);
    win->removeChild(&a);
    win->removeChild(&b);
    win->doClose();
    EXPECT_EQ(win->getNativeWindow(), 0u);
}

namespace {

// A look that notes the renderer's current window and viewport each time
// it draws.
class ContextLook : public UI_Look
{
public:
    void render(RE_OGLRender *r, int, int, int, int, void *) override
    {
        windows.push_back(r->getCurrentWindow());
    }
    std::vector<RE_Window *> windows;
};

} // namespace

TEST_F(NT_WindowTest, WindowProcedureTurnsPaintsSizesAndMovesIntoRecords)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    const int screenH = UIscreenHeight(render.get());
    win.reset(new NT_Window("procedure"));
    win->setPosition(40 / ppu, float(screenH - 300) / ppu);
    win->setSize(200 / ppu, 100 / ppu);
    ContextLook look;
    win->setLook(&look);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    pump(200);
    // Opened at the pixel place asked, y turned against the screen.
    int nx = 0, ny = 0;
    SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &nx, &ny);
    EXPECT_EQ(nx, 40);
    EXPECT_EQ(ny, 300 - 100);
    // The window tells the same client place, the frame left out.
    int px = -1, py = -1;
    ASSERT_EQ(win->getNativePosition(&px, &py), 1);
    EXPECT_EQ(px, nx);
    EXPECT_EQ(py, ny);
    EXPECT_FALSE(look.windows.empty()) << "the paint at mapping draws";

    // A move by somebody else: the pixel place follows, y upward.
    SYSmoveWindow(d, win->getNativeWindow(), 120, 80);
    pump(200);
    EXPECT_EQ(win->getX(), 120);
    EXPECT_EQ(win->getY(), screenH - (80 + 100));
    EXPECT_EQ(win->getWidth(), 200);
    ASSERT_EQ(win->getNativePosition(&px, &py), 1);
    SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &nx, &ny);
    EXPECT_EQ(px, nx);
    EXPECT_EQ(py, ny);

    // A new size: RESIZE lays the window out and draws it again.
    look.windows.clear();
    SYSresizeWindow(d, win->getNativeWindow(), 260, 140);
    pump(200);
    EXPECT_EQ(win->getWidth(), 260);
    EXPECT_EQ(win->getHeight(), 140);
    EXPECT_FALSE(look.windows.empty());
    win->setLook(nullptr);
    win->doClose();
}

TEST_F(NT_WindowTest, NestedWindowSitsInItsParentAndDrawsInItsOwnContext)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("outer"));
    win->setPosition(30 / ppu, 200 / ppu);
    win->setSize(200 / ppu, 100 / ppu);
    NT_Window inner("inner");
    inner.setPosition(10 / ppu, 20 / ppu);
    inner.setSize(60 / ppu, 30 / ppu);
    ContextLook look;
    inner.setLook(&look);
    win->appendChild(&inner);
    win->doOpen();
    ASSERT_NE(inner.getNativeWindow(), 0u);
    pump(100);
    RE_Window *outerRW = win->getRenderWindow();
    EXPECT_EQ(inner.getRenderWindow()->getParentWindow(), outerRW);
    // 20 px up from the parent's bottom with 30 px of height: 50 px down.
    int x = -1, y = -1, w = 0, h = 0;
    ASSERT_TRUE(SYSgetWindowGeometry(d, inner.getNativeWindow(), &x, &y, &w,
                                     &h));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 100 - (20 + 30));

    // Drawn from inside the outer window's bracket: its own context for
    // its own drawing, the outer context and viewport afterwards.
    int ox = 0, oy = 0;
    ASSERT_EQ(win->beginDrawing(render.get(), &ox, &oy), 1);
    look.windows.clear();
    inner.draw(render.get(), 0, 0);
    ASSERT_EQ(look.windows.size(), 1u);
    EXPECT_EQ(look.windows[0], inner.getRenderWindow());
    EXPECT_EQ(render->getCurrentWindow(), outerRW);
    int vx1, vx2, vy1, vy2;
    render->queryViewport(&vx1, &vx2, &vy1, &vy2);
    EXPECT_EQ(vx2 - vx1 + 1, 200);
    EXPECT_EQ(vy2 - vy1 + 1, 100);
    win->endDrawing(render.get());

    inner.setLook(nullptr);
    win->removeChild(&inner);
    win->doClose();
}

TEST_F(NT_WindowTest, NewTypeRebuildsTheNativeWindowAndKeepsItsChildren)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    win.reset(new NT_Window("typed"));
    win->setPosition(50 / ppu, 50 / ppu);
    win->setSize(200 / ppu, 100 / ppu);
    std::vector<std::string> log;
    NativeRecorder a(log, "A");
    a.setSize(100 / ppu, 100 / ppu);
    NT_Window inner("inner");
    inner.setPosition(120 / ppu, 10 / ppu);
    inner.setSize(40 / ppu, 40 / ppu);
    win->appendChild(&a);
    win->appendChild(&inner);
    win->doOpen();
    pump(100);
    const UI_NativeWindow before = win->getNativeWindow();
    ASSERT_NE(before, 0u);

    win->setType(3);
    EXPECT_EQ(win->getType(), 3);
    const UI_NativeWindow after = win->getNativeWindow();
    ASSERT_NE(after, 0u);
    EXPECT_NE(after, before);
    EXPECT_EQ(render->findWindow(before), nullptr) << "the old one is gone";
    EXPECT_EQ(render->findWindow(after), win->getRenderWindow());
    EXPECT_EQ(inner.getRenderWindow()->getParentWindow(),
              win->getRenderWindow());
    EXPECT_EQ(inner.getType(), 3);
    int x = -1, y = -1, w = 0, h = 0;
    ASSERT_TRUE(SYSgetWindowGeometry(d, inner.getNativeWindow(), &x, &y, &w,
                                     &h));
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 100 - (10 + 40));

    // Input of the new native window reaches the feels.
    pump(200);
    int ox = 0, oy = 0;
    SYStranslatePoint(d, after, 0, 0, 0, &ox, &oy);
    ASSERT_TRUE(SYSfakeMotion(d, ox + 30, oy + 50));
    pump(100);
    SYSfakeButton(d, 1, 1);
    pump(100);
    SYSfakeButton(d, 1, 0);
    pump(200);
    const std::vector<std::string> want = {"A:beginPress", "A:release"};
    EXPECT_EQ(log, want);

    win->removeChild(&a);
    win->removeChild(&inner);
    win->doClose();
}

namespace {

// A look that fills its feel's rectangle with one colour.
class FillLook : public UI_Look
{
public:
    FillLook(float red, float green, float blue)
        : myRed(red), myGreen(green), myBlue(blue)
    {
    }
    void render(RE_OGLRender *r, int x, int y, int w, int h, void *) override
    {
        r->setColorRGB(myRed, myGreen, myBlue);
        r->fillRect(short(x), short(y), short(x + w - 1), short(y + h - 1));
    }

private:
    float myRed, myGreen, myBlue;
};

} // namespace

// A double-buffered window redrawn in place swaps its buffers; after that
// the back buffer's content is undefined. A gadget redrawn alone must still
// leave the rest of the window showing, whichever way it is redrawn.
TEST_F(NT_WindowTest, PartialRedrawAfterASwapKeepsTheRestOfTheWindow)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    FillLook grey(0.5f, 0.5f, 0.5f), green(0.0f, 1.0f, 0.0f);
    UI_Feel gadget(&green, 40 / ppu, 20 / ppu);
    gadget.setPosition(10 / ppu, 70 / ppu);
    struct Redraw
    {
        const char *name;
        void (UI_Feel::*how)();
    };
    const Redraw cases[] = {{"redrawNow", &UI_Feel::redrawNow},
                            {"redrawInPlace", &UI_Feel::redrawInPlace}};
    for (const Redraw &c : cases)
    {
        SCOPED_TRACE(c.name);
        win.reset(new NT_Window("double"));
        win->setPosition(40 / ppu, 40 / ppu);
        win->setSize(200 / ppu, 100 / ppu);
        win->setLook(&grey);
        win->appendChild(&gadget);
        win->doOpen();
        pump(200);
        // A new native window: the rebuilt window's first full picture
        // comes by a swap, before any exposure draws it.
        win->setType(3);
        gadget.redrawInPlace();
        win->redrawInPlace();
        ASSERT_TRUE(render->getBufferMode() & 2);
        (gadget.*c.how)();
        render->flush(1);

        std::vector<unsigned char> rgb;
        ASSERT_TRUE(SYSgrabWindowImage(d, win->getNativeWindow(), 200, 100,
                                       rgb));
        auto pixel = [&](int px, int py) {
            const unsigned char *p = &rgb[size_t(py * 200 + px) * 3];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        // Rows from the top: the gadget spans rows 10..29, columns 10..49.
        EXPECT_EQ(pixel(20, 20), (std::vector<int>{0, 255, 0}));
        for (const auto &at : {std::pair<int, int>{150, 20}, {20, 80},
                               {150, 80}, {5, 5}})
        {
            const std::vector<int> got = pixel(at.first, at.second);
            EXPECT_NEAR(got[0], 128, 2) << at.first << "," << at.second;
            EXPECT_NEAR(got[1], 128, 2) << at.first << "," << at.second;
            EXPECT_NEAR(got[2], 128, 2) << at.first << "," << at.second;
        }
        win->removeChild(&gadget);
        win->setLook(nullptr);
        win->doClose();
        win.reset();
    }
}

// A gadget that asked to be drawn before its window opened waits for the
// window's first whole picture instead of being drawn alone just before it:
// a window that opens draws its content once.
TEST_F(NT_WindowTest, OpeningWindowDrawsAGadgetThatAskedBeforeOnce)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    struct CountingFill : FillLook
    {
        CountingFill() : FillLook(0.0f, 1.0f, 0.0f) {}
        void render(RE_OGLRender *r, int x, int y, int w, int h, void *d) override
        {
            renders++;
            FillLook::render(r, x, y, w, h, d);
        }
        int renders = 0;
    };
    FillLook grey(0.5f, 0.5f, 0.5f);
    CountingFill green;
    UI_Feel gadget(&green, 40 / ppu, 20 / ppu);
    gadget.setPosition(10 / ppu, 70 / ppu);
    win.reset(new NT_Window("opening"));
    win->setPosition(40 / ppu, 40 / ppu);
    win->setSize(200 / ppu, 100 / ppu);
    win->setLook(&grey);
    win->appendChild(&gadget);
    // The window's opening is queued, then the gadget's redraw: the window
    // opens when its record is delivered, before the gadget's.
    win->setOpen(1);
    gadget.requestRedraw(UI_REDRAW_QUEUE);
    for (int pass = 0; pass < 4; pass++)
        queue->deliverPass();
    ASSERT_NE(win->getNativeWindow(), 0u);
    EXPECT_EQ(green.renders, 1);

    // The picture is the whole window: the gadget over the window's grey.
    render->flush(1);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(SYSgrabWindowImage(d, win->getNativeWindow(), 200, 100, rgb));
    auto pixel = [&](int px, int py) {
        const unsigned char *p = &rgb[size_t(py * 200 + px) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(20, 20), (std::vector<int>{0, 255, 0}));
    const std::vector<int> back = pixel(150, 80);
    EXPECT_NEAR(back[0], 128, 2);
    EXPECT_NEAR(back[2], 128, 2);
    win->removeChild(&gadget);
    win->setLook(nullptr);
    win->doClose();
    win.reset();
}

// A placement is pending when the native window gets a new size. A size
// the desktop gave (the user maximised the window) is the newest request:
// the window takes it and the placement keeps it, in place, whether its
// RESIZE record comes before the placement or after it. The echo of a size
// the window asked for itself is left alone: the pending placement's size
// wins. A top-level window keeps its top-left corner through each new
// size, whenever the server's echo of the size before is handled.
TEST_F(NT_WindowTest, ResizeWhilePlacementIsPendingKeepsTheNewestSize)
{
    const float ppu = float(UIpixelsPerUnit(render.get()));
    FillLook grey(0.5f, 0.5f, 0.5f);
    win.reset(new NT_Window("pending"));
    win->setPosition(40 / ppu, 200 / ppu);
    win->setSize(200 / ppu, 100 / ppu);
    win->setLook(&grey);
    win->doOpen();
    const UI_NativeWindow native = win->getNativeWindow();
    ASSERT_NE(native, 0u);
    pump(200);

    // Records of the server wait in the queue, not delivered, until the
    // window's RESIZE record is among them.
    auto collectResize = [&]() {
        SYSsyncDisplay(d);
        for (int waited = 0; waited < 5000; waited += 5)
        {
            queue->pollGenerators();
            if (queue->hasEvent(UI_RESIZE, win.get()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    // A size given during a layout: placed from the event loop, queued
    // behind what waits already.
    auto sizeInLayout = [&](int w, int h) {
        win->flags().set(UI_FEEL_IN_LAYOUT, 1);
        win->setSize(float(w) / ppu, float(h) / ppu);
        win->flags().set(UI_FEEL_IN_LAYOUT, 0);
    };

    enum Sizer
    {
        DESKTOP_RECORD_FIRST, // its RESIZE record before the placement
        DESKTOP_RECORD_LATE,  // the placement runs before the record
        OWN_ECHO_FIRST,       // asked by the window, placed at once; the
                              // echo's records before the placement
        OWN_ECHO_LATE         // the placement runs before the echo's
    };
    struct Case
    {
        const char *what;
        Sizer sizer;
        int newW, newH; // the native window's new size
        int pendW, pendH;
        int wantW, wantH;
    };
    const Case cases[] = {
        {"the desktop's size wins over the pending one",
         DESKTOP_RECORD_FIRST, 320, 180, 240, 120, 320, 180},
        {"the desktop's size wins over a placement asked again",
         DESKTOP_RECORD_LATE, 360, 200, 320, 180, 360, 200},
        {"the echo of an asked size, handled first, is left alone",
         OWN_ECHO_FIRST, 240, 120, 280, 140, 280, 140},
        {"the echo of an asked size, handled late, is left alone",
         OWN_ECHO_LATE, 200, 100, 260, 150, 260, 150},
        {"a taller size asked again keeps the top edge", OWN_ECHO_FIRST,
         220, 160, 300, 110, 300, 110},
        {"a shorter size asked again keeps the top edge", OWN_ECHO_LATE,
         240, 90, 250, 170, 250, 170},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool own = c.sizer == OWN_ECHO_FIRST || c.sizer == OWN_ECHO_LATE;
        if (own)
            win->setSize(float(c.newW) / ppu, float(c.newH) / ppu);
        else
        {
            sizeInLayout(c.pendW, c.pendH);
            SYSresizeWindow(d, native, c.newW, c.newH);
        }
        int left = -1, top = -1;
        SYStranslatePoint(d, native, 0, 0, 0, &left, &top);
        if (c.sizer == DESKTOP_RECORD_LATE || c.sizer == OWN_ECHO_LATE)
        {
            if (own)
                sizeInLayout(c.pendW, c.pendH);
            // The placement is delivered before the record is collected.
            SYSsyncDisplay(d);
            ASSERT_TRUE(win->getWindowFlags() & UI_WINDOW_PLACEMENT_PENDING);
            queue->deliverPass();
        }
        else
        {
            ASSERT_TRUE(collectResize());
            // The layout asks again: the placement now waits behind the
            // RESIZE record.
            sizeInLayout(c.pendW, c.pendH);
            ASSERT_TRUE(win->getWindowFlags() &
                        UI_WINDOW_PLACEMENT_PENDING);
        }
        // A loaded server may take longer than a fixed pause to send the
        // records of the new size: wait for the size and corner wanted (or
        // five seconds), then a little more, so a later change still shows.
        pumpUntil(
            [&]() {
                int gx = 0, gy = 0, gw = 0, gh = 0, cx = -1, cy = -1;
                if ((win->getWindowFlags() & UI_WINDOW_PLACEMENT_PENDING) ||
                    !SYSgetWindowGeometry(d, native, &gx, &gy, &gw, &gh))
                    return false;
                SYStranslatePoint(d, native, 0, 0, 0, &cx, &cy);
                return gw == c.wantW && gh == c.wantH && cx == left &&
                       cy == top;
            },
            5000);
        pump(300);
        EXPECT_FALSE(win->getWindowFlags() & UI_WINDOW_PLACEMENT_PENDING);
        EXPECT_EQ(win->getWidth(), c.wantW);
        EXPECT_EQ(win->getHeight(), c.wantH);
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(SYSgetWindowGeometry(d, native, &x, &y, &w, &h));
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
        // The top-left corner stays where the new size left it.
        int nx = -1, ny = -1;
        SYStranslatePoint(d, native, 0, 0, 0, &nx, &ny);
        EXPECT_EQ(nx, left);
        EXPECT_EQ(ny, top);
        // Drawn whole at the new size: grey to the far corner.
        render->flush(1);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(SYSgrabWindowImage(d, native, c.wantW, c.wantH, rgb));
        const unsigned char *p =
            &rgb[size_t((c.wantH - 2) * c.wantW + c.wantW - 2) * 3];
        EXPECT_NEAR(p[0], 128, 2);
        EXPECT_NEAR(p[1], 128, 2);
    }
    win->setLook(nullptr);
    win->doClose();
}

TEST_F(NT_WindowTest, AFeelsRequestToStopFollowingThePointerLatchesTheKeyboard)
{
    win.reset(new NT_Window("latch"));
    UI_Feel pane;
    win->appendChild(&pane);
    ASSERT_EQ(UIgetPointerLock(), 0);
    pane.setFollowPointer(0, 0);
    EXPECT_EQ(UIgetPointerLock(), 1);
    pane.setFollowPointer(1, 0);
    EXPECT_EQ(UIgetPointerLock(), 0);
    win->removeChild(&pane);
}

// Window flag 4 (input y turned upward) follows the description's tenth
// word, the first reserved one, which is set by default.
TEST_F(NT_WindowTest, TheDescriptionsTenthWordTurnsInputYUpward)
{
    const struct {
        int word;
        bool up;
    } cases[] = {{1, true}, {0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        RE_WindowInfo info;
        info.reserved1 = c.word;
        NT_Window w(info);
        EXPECT_EQ((w.getWindowFlags() & UI_WINDOW_Y_UP) != 0, c.up);
    }
    NT_Window titled("titled");
    EXPECT_NE(titled.getWindowFlags() & UI_WINDOW_Y_UP, 0);
}

// Embedded in a page, the player's window fills the host window the
// plug-in names, and keeps filling it as the page resizes it, larger or
// smaller: the work area is the host's new size, the window takes it, its
// layout follows and it draws the whole new area.
TEST_F(NT_WindowTest, HostedWindowFollowsTheHostsSize)
{
    // The page: another connection's top-level window.
    SYS_Display *page = SYSopenDisplay();
    ASSERT_NE(page, nullptr);
    SYS_WindowRequest req = {};
    req.x = 60;
    req.y = 40;
    req.width = 400;
    req.height = 300;
    req.framed = 1;
    req.visible = 1;
    const SYS_WindowId host = SYScreateWindow(page, req);
    ASSERT_NE(host, 0u);
    SYSsyncDisplay(page);
    KelvoPluginBlock block = {};
    block.hostWindow = uint32_t(host);
    REsetPluginBlock(&block);
    render->workAreaChanged();
    ASSERT_EQ(render->getWorkWidth(), 400);
    ASSERT_EQ(render->getWorkHeight(), 300);

    const float ppu = float(UIpixelsPerUnit(render.get()));
    FillLook green(0.0f, 1.0f, 0.0f);
    win.reset(new NT_Window("hosted"));
    win->setPosition(0, 0);
    win->setSize(400 / ppu, 300 / ppu);
    win->setLook(&green);
    win->doOpen();
    ASSERT_NE(win->getNativeWindow(), 0u);
    EXPECT_EQ(REgetMainWindowHandle(), win->getNativeWindow());
    pump(200);

    struct Case
    {
        const char *what;
        int w, h;
    } cases[] = {{"the page grows", 560, 420}, {"the page shrinks", 300, 200}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        SYSresizeWindow(page, host, c.w, c.h);
        SYSsyncDisplay(page);
        EXPECT_TRUE(pumpUntil(
            [&] { return win->getWidth() == c.w && win->getHeight() == c.h; },
            5000))
            << win->getWidth() << "x" << win->getHeight();
        EXPECT_EQ(render->getWorkWidth(), c.w);
        EXPECT_EQ(render->getWorkHeight(), c.h);
        int nx = -1, ny = -1, nw = 0, nh = 0;
        ASSERT_TRUE(SYSgetWindowGeometry(page, win->getNativeWindow(), &nx,
                                         &ny, &nw, &nh));
        ASSERT_EQ(nw, c.w);
        ASSERT_EQ(nh, c.h);
        // The far corner of the new area shows the window's picture.
        pump(200);
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(SYSgrabWindowImage(d, win->getNativeWindow(), c.w, c.h,
                                       rgb));
        const unsigned char *p = &rgb[size_t((c.h - 5) * c.w + c.w - 5) * 3];
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}),
                  (std::vector<int>{0, 255, 0}));
    }
    // A page may make its host wider than the renderer's 16-bit sizes
    // hold: the work area, and the window filling it, stop at the largest.
    SYSresizeWindow(page, host, 40000, 200);
    SYSsyncDisplay(page);
    EXPECT_TRUE(pumpUntil([&] { return win->getWidth() == SHRT_MAX; }, 5000))
        << win->getWidth() << "x" << win->getHeight();
    EXPECT_EQ(render->getWorkWidth(), SHRT_MAX);
    EXPECT_EQ(render->getWorkHeight(), 200);
    win->setLook(nullptr);
    win->doClose();
    win.reset();
    REsetPluginBlock(nullptr);
    SYSdestroyWindow(page, host);
    SYScloseDisplay(page);
}
