#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "sys/SYS_Display.h"
#include "tests/support/KvXvfb.h"
#include "ui/NT_Window.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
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
class NT_WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        x.reset(new kvtest::XvfbServer());
        if (!x->ok())
            GTEST_SKIP() << x->why();
        UI_Queue::resetLastButtons();
        render.reset(new RE_OGLRender(nullptr));
        render->makeAppRender();
        queue.reset(new UI_Queue(0));
        testing::internal::CaptureStderr(); // the missing resource file
        manager.reset(new UI_Manager(queue.get(), render.get()));
        testing::internal::GetCapturedStderr();
        UI_Object::setGlobals(manager.get(), queue.get(), render.get());
        gen.reset(new NT_EventGenerator());
        ASSERT_EQ(queue->addGenerator(gen.get()), 1);
        d = render->getServer()->getDisplay();
    }
    void TearDown() override
    {
        if (!x || !x->ok())
            return;
        win.reset();
        queue->removeGenerator(gen.get());
        gen.reset();
        manager.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
        render.reset();
        x.reset();
        UIresetWindowState();
    }
    void pump(int ms)
    {
        SYSsyncDisplay(d);
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            queue->pollGenerators();
            queue->deliverPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::unique_ptr<kvtest::XvfbServer> x;
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<NT_EventGenerator> gen;
    std::unique_ptr<NT_Window> win;
    SYS_Display *d = nullptr;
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
