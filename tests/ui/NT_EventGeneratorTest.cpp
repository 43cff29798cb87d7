#include "render/RE_OGLRender.h"
#include "render/RE_Window.h"
#include "tests/support/KvSlowBuild.h"
#include "tests/support/KvXvfb.h"
#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "input/UT_InputEvents.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

class Listener : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override { seen.push_back(*e); }
    int interestingEvent(int type, const UI_DeviceState *) override
    {
        return type & UI_INPUT_EVENT;
    }
    std::vector<UI_Event> seen;
};

// A real X server, a render, a queue, the input thread and one window.
class NT_EventGeneratorTest : public ::testing::Test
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
        UI_Object::setGlobals(nullptr, queue.get(), render.get());
        queue->addListener(&listener);
        queue->changeTextEntryCount(1); // every key reaches the UI
        gen.reset(new NT_EventGenerator());
        ASSERT_EQ(queue->addGenerator(gen.get()), 1);
        ASSERT_NE(REgetWindowThread(), nullptr);
        RE_WindowInfo info;
        info.setTitle("input test");
        win.reset(new RE_Window(render->getServer(), info));
        win->setGeometry(50, 50, 200, 150);
        ASSERT_NE(win->open(), 0u);
        d = render->getServer()->getDisplay();
        SYSsyncDisplay(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SYStranslatePoint(d, win->getNativeWindow(), 0, 0, 0, &ox, &oy);
        ASSERT_TRUE(SYSfakeMotion(d, ox + 20, oy + 20));
        SYSactivateWindow(REgetWindowThread()->getDisplay(),
                          win->getNativeWindow());
        pump(150);
        listener.seen.clear();
    }
    void TearDown() override
    {
        if (!x || !x->ok())
            return;
        win.reset();
        queue->removeGenerator(gen.get());
        gen.reset();
        queue->removeListener(&listener);
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        queue.reset();
        render.reset();
        x.reset();
    }
    // Lets the input thread work and the queue deliver for ms.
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
    std::vector<UI_Event> of(int type)
    {
        std::vector<UI_Event> r;
        for (const UI_Event &e : listener.seen)
            if (e.type == type)
                r.push_back(e);
        return r;
    }
    void tap(const char *key)
    {
        SYSfakeKey(d, key, 1);
        SYSfakeKey(d, key, 0);
    }
    // A second window right of the first, open; its origin on the screen
    // in (sx, sy).
    std::unique_ptr<RE_Window> secondWindow(const char *title, int &sx,
                                            int &sy)
    {
        RE_WindowInfo info;
        info.setTitle(title);
        std::unique_ptr<RE_Window> w(new RE_Window(render->getServer(), info));
        w->setGeometry(400, 50, 200, 150);
        EXPECT_NE(w->open(), 0u);
        SYSsyncDisplay(d);
        sx = sy = 0;
        SYStranslatePoint(d, w->getNativeWindow(), 0, 0, 0, &sx, &sy);
        return w;
    }
    // The input thread's records of one step, once it has read it (read
    // straight from its ring, without the queue).
    std::vector<UI_DeviceState> stepRecords(const std::function<void()> &act)
    {
        NT_GeneratorThread *t = gen->getInputThread();
        UI_DeviceState out[64];
        SYSsyncDisplay(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(kvtest::scaledMs(150)));
        t->drain(out, 64);
        act();
        SYSsyncDisplay(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(kvtest::scaledMs(250)));
        const int n = t->drain(out, 64);
        return std::vector<UI_DeviceState>(out, out + n);
    }
    static std::vector<UI_DeviceState>
    ofKind(const std::vector<UI_DeviceState> &all, int kind)
    {
        std::vector<UI_DeviceState> r;
        for (const UI_DeviceState &s : all)
            if (s.kind == kind)
                r.push_back(s);
        return r;
    }

    std::unique_ptr<kvtest::XvfbServer> x;
    std::unique_ptr<RE_OGLRender> render;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<NT_EventGenerator> gen;
    std::unique_ptr<RE_Window> win;
    Listener listener;
    SYS_Display *d = nullptr;
    int ox = 0, oy = 0;
};

TEST_F(NT_EventGeneratorTest, KeysArriveAsToolkitRecords)
{
    SYSfakeKey(d, "Control_L", 1);
    tap("c");
    SYSfakeKey(d, "Control_L", 0);
    tap("F1");
    tap("F12");
    tap("Left");
    tap("Home");
    tap("Delete");
    pump(300);
    std::vector<UI_Event> kb = of(UI_KEYBOARD);
    ASSERT_EQ(kb.size(), 2u);
    EXPECT_EQ(kb[0].state.value, 99);
    EXPECT_TRUE(kb[0].state.modifiers & UI_MOD_CTRL);
    EXPECT_EQ(kb[0].state.window, win->getNativeWindow());
    EXPECT_EQ(kb[1].state.value, 127);
    std::vector<UI_Event> fk = of(UI_FUNCTION_KEY);
    ASSERT_EQ(fk.size(), 2u);
    EXPECT_EQ(fk[0].state.value, 0);
    EXPECT_EQ(fk[1].state.value, 11);
    std::vector<UI_Event> ar = of(UI_ARROW_KEY);
    ASSERT_EQ(ar.size(), 1u);
    EXPECT_EQ(ar[0].state.value, 3);
    std::vector<UI_Event> other = of(UI_KEYOTHER);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].state.value, UI_KEY_HOME);
    // Ctrl going down and up reads as motion.
    EXPECT_GE(of(UI_MOTION).size(), 1u);
}

TEST_F(NT_EventGeneratorTest, ButtonsFollowTheOneButtonRule)
{
    SYSfakeButton(d, 1, 1);
    SYSfakeButton(d, 3, 1);
    SYSfakeButton(d, 1, 0);
    SYSfakeButton(d, 3, 0);
    pump(300);
    std::vector<UI_Event> b = of(UI_BUTTON);
    std::vector<int> sets;
    for (const UI_Event &e : b)
        sets.push_back(e.state.buttons);
    EXPECT_EQ(sets, std::vector<int>({1, 4, 0}));
    EXPECT_EQ(b[0].state.x, 20);
    EXPECT_EQ(b[0].state.y, 20);
}

TEST_F(NT_EventGeneratorTest, TwoMovesCollapseIntoOneMotion)
{
    NT_GeneratorThread *t = gen->getInputThread();
    UI_DeviceState out[16];
    // On a slow build or a loaded machine the input thread may still be
    // reading what the set-up's activation sent (focus, crossing): it is
    // let in and put aside until a quiet moment, so that only the moves
    // are left to count.
    SYSsyncDisplay(d);
    for (int quiet = 0, tries = 0; quiet < 2 && tries < 40; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kvtest::scaledMs(25)));
        quiet = t->drain(out, 16) == 0 ? quiet + 1 : 0;
    }
    ASSERT_FALSE(t->hasEvents());
    SYSfakeMotion(d, ox + 30, oy + 31);
    SYSfakeMotion(d, ox + 40, oy + 41);
    SYSsyncDisplay(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(kvtest::scaledMs(200)));
    const int n = t->drain(out, 16);
    // The two moves are one motion. A record the set-up's activation sent
    // may still come late on a loaded machine (the quiet wait above cannot
    // rule that out), so only the motions are counted; any other record
    // must be one the set-up sends, not a second motion.
    std::vector<UI_DeviceState> motions;
    for (int i = 0; i < n; i++) {
        if (out[i].kind == UI_MOTION)
            motions.push_back(out[i]);
        else
            EXPECT_NE(out[i].kind, UI_BUTTON) << "record " << i;
    }
    ASSERT_EQ(motions.size(), 1u) << n << " records";
    EXPECT_EQ(motions[0].x, 40);
    EXPECT_EQ(motions[0].y, 41);
}

// The pointer leaving the window with no button held for the bare screen
// ends the window's turn (a FOCUS_OFF record naming it), and coming back
// starts it again (FOCUS_ON); leaving with a button held (the window keeps
// the pointer's input) or onto an overlay whose pointer input goes on to
// the window says nothing. A help box left over a window's edge once
// stayed on the screen after the pointer had gone.
TEST_F(NT_EventGeneratorTest, LeavingForNoWindowOfTheProgramEndsTheWindowsTurn)
{
    const SYS_WindowId w = win->getNativeWindow();
    int wx = 0, wy = 0;
    std::unique_ptr<RE_Window> overlayWindow = secondWindow("overlay test", wx, wy);
    RE_Window &overlay = *overlayWindow;
    render->getServer()->setRedirect(overlay.getNativeWindow(), w);
    // The crossings of one step, once the input thread has read it.
    auto step = [&](const std::function<void()> &act) {
        std::vector<UI_DeviceState> got;
        for (const UI_DeviceState &s : stepRecords(act))
            if (s.kind == UI_FOCUS_OFF || s.kind == UI_FOCUS_ON)
                got.push_back(s);
        return got;
    };

    std::vector<UI_DeviceState> got = step([&] { SYSfakeMotion(d, ox + 20, oy + 300); });
    ASSERT_EQ(got.size(), 1u) << "leaving for the bare screen";
    EXPECT_EQ(got[0].kind, UI_FOCUS_OFF);
    EXPECT_EQ(got[0].window, w);
    got = step([&] { SYSfakeMotion(d, ox + 20, oy + 20); });
    ASSERT_EQ(got.size(), 1u) << "coming back";
    EXPECT_EQ(got[0].kind, UI_FOCUS_ON);
    EXPECT_EQ(got[0].window, w);

    got = step([&] {
        SYSfakeButton(d, 1, 1);
        SYSfakeMotion(d, ox + 20, oy + 300);
    });
    EXPECT_TRUE(got.empty()) << "leaving with a button held";
    got = step([&] {
        SYSfakeMotion(d, ox + 20, oy + 20);
        SYSfakeButton(d, 1, 0);
    });
    EXPECT_TRUE(got.empty()) << "coming back with the button held";

    got = step([&] { SYSfakeMotion(d, wx + 20, wy + 20); });
    EXPECT_TRUE(got.empty()) << "moving onto the overlay";
    render->getServer()->clearRedirect(overlay.getNativeWindow());
}

TEST_F(NT_EventGeneratorTest, KeyTrackingGivesUpDownRecords)
{
    queue->setUpDownInterest(nullptr, 1);
    SYSfakeKey(d, "a", 1);
    SYSfakeKey(d, "a", 0);
    pump(300);
    std::vector<UI_Event> ud = of(UI_KEYUPDOWN);
    ASSERT_EQ(ud.size(), 2u);
    EXPECT_EQ(ud[0].state.key, UI_KEY_A);
    EXPECT_EQ(ud[0].state.value, 1);
    EXPECT_EQ(ud[1].state.value, 0);
}

TEST_F(NT_EventGeneratorTest, TimersRunOnTheInputThreadsTicks)
{
    std::vector<int> order;
    struct T : UI_Object
    {
        std::function<void()> f;
        void fired(UI_Event *) { f(); }
    } a, b, c;
    testing::internal::CaptureStderr();
    UI_Manager manager(queue.get(), render.get());
    testing::internal::GetCapturedStderr();
    a.f = [&]() { order.push_back(100); UI_Manager::quit(0); };
    b.f = [&]() { order.push_back(501); };
    c.f = [&]() { order.push_back(502); };
    UI_EventMethod m = static_cast<UI_EventMethod>(&T::fired);
    manager.addTimer(&a, 100, m);
    manager.addTimer(&b, 50, m);
    manager.addTimer(&c, 50, m);
    auto start = std::chrono::steady_clock::now();
    UI_Manager::run();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(order, std::vector<int>({502, 501, 100}));
    EXPECT_LT(took, std::chrono::seconds(5));
    // The manager's destructor left the globals; restore the queue's.
    UI_Object::setGlobals(nullptr, queue.get(), render.get());
}

TEST_F(NT_EventGeneratorTest, ShutdownJoinsTheThread)
{
    NT_GeneratorThread *t = gen->getInputThread();
    ASSERT_TRUE(t->isRunning());
    auto start = std::chrono::steady_clock::now();
    win.reset();
    // The thread's end is announced on stderr when its loop returns.
    testing::internal::CaptureStderr();
    queue->removeGenerator(gen.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "NT_EventGenerator: thread ended!\n");
    EXPECT_EQ(gen->getInputThread(), nullptr);
    EXPECT_EQ(REgetWindowThread(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Windows are made on the main connection once the thread is gone.
    RE_WindowInfo info;
    RE_Window w2(render->getServer(), info);
    w2.setGeometry(0, 0, 10, 10);
    EXPECT_NE(w2.open(), 0u);
}

TEST_F(NT_EventGeneratorTest, ClipboardTextBothWays)
{
    UI_Clipboard *clip = gen->getClipboard();
    ASSERT_NE(clip, nullptr);
    clip->setText("from us", 0);
    pump(100);
    // Another program (a second connection) pastes our text.
    SYS_Display *other = SYSopenDisplay();
    ASSERT_NE(other, nullptr);
    SYS_WindowRequest r = {};
    r.width = r.height = 1;
    r.overrideRedirect = 1;
    SYS_WindowId w = SYScreateWindow(other, r);
    SYSrequestClipboard(other, w);
    std::string got;
    for (int i = 0; i < 200 && got.empty(); i++)
    {
        while (SYSpendingEvents(other))
        {
            SYS_InputEvent e;
            SYSnextEvent(other, &e);
            if (e.kind == SYS_EV_SELECTION_NOTIFY)
                SYSreadClipboardText(other, w, got, 1000);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(got, "from us");
    // Our own text is read back from our copy.
    int len = 0, type = -1;
    EXPECT_STREQ(clip->get(&len, &type), "from us");
    EXPECT_EQ(type, 0);

    // The other program copies text; we paste it.
    SYSownClipboard(other, w);
    // The claim must reach the server before we ask who owns the clipboard:
    // unflushed, our reads would still find ourselves the owner.
    SYSsyncDisplay(other);
    std::atomic<bool> stop{false};
    std::thread owner([&]()
                      {
                          while (!stop)
                          {
                              while (SYSpendingEvents(other))
                              {
                                  SYS_InputEvent e;
                                  SYSnextEvent(other, &e);
                                  if (e.kind == SYS_EV_SELECTION_REQUEST)
                                      SYSanswerSelectionRequest(other, e,
                                                                "from them", 9);
                              }
                              std::this_thread::sleep_for(
                                  std::chrono::milliseconds(2));
                          }
                      });
    // One read waits a bounded time for the other program's answer; on a
    // loaded machine the first ones may give up, so read until it comes.
    std::string pasted;
    for (int tries = 0; tries < 20 && pasted != "from them"; ++tries) {
        const char *text = clip->get(&len, &type);
        pasted = text ? text : "";
    }
    EXPECT_EQ(pasted, "from them");
    EXPECT_EQ(len, 9);
    stop = true;
    owner.join();
    SYSdestroyWindow(other, w);
    SYScloseDisplay(other);
}

TEST_F(NT_EventGeneratorTest, WorkAreaChangeIsFollowed)
{
    int oldW = render->getWorkWidth();
    // A window as wide as the work area may be as wide as the new one.
    win->setMaxSize(oldW, render->getWorkHeight());
    ASSERT_TRUE(kvtest::publishWorkArea(0, 0, 900, 700));
    for (int i = 0; i < 100 && render->getWorkWidth() == oldW; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(render->getWorkWidth(), 900);
    EXPECT_EQ(render->getWorkHeight(), 700);
    EXPECT_EQ(win->getMaxTrack(0), 900);
}

// A generator without a thread: only the main loop's wake-ups poll it.
// The main loop's sleep can miss a wake-up that comes between its test of
// the posted flag and its wait; the input thread's tick makes up for it: a
// record left unread while the loop sleeps wakes it again within a tick.
TEST_F(NT_EventGeneratorTest, UnreadRecordsWakeALoopThatMissedItsWakeUp)
{
    NT_GeneratorThread *t = gen->getInputThread();
    pump(50);
    t->queueWindowEvent(UI_MOTION, t->getSnapshot());
    // The wake-up of that record is taken before the loop sleeps, as a lost
    // one would be: the record is unread and no wake-up is pending.
    queue->waitForWake();
    std::atomic<int> woke{0};
    std::thread sleeper([&]() {
        queue->waitForWake();
        woke = 1;
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!woke && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int gotWoken = woke.load();
    if (!gotWoken)
        queue->wake();
    sleeper.join();
    EXPECT_TRUE(gotWoken) << "the loop slept with a record in the ring";
    pump(50);
}

class PolledGenerator : public UI_EventGenerator
{
public:
    UI_Clipboard *getClipboard() override { return nullptr; }
};

// The input thread does not wake an idle main loop every 10 ms. X has no
// thread timers: the thread's wait on the connection takes a timeout
// instead, and what the tick served still gets its wake-up (a polled
// generator every tick, the queue's timer when it is due, records left
// unread in the ring). Waking a loop with nothing to do a hundred times a
// second would only burn the processor of an idle player.
TEST_F(NT_EventGeneratorTest, IdleThreadSleepsUntilSomethingNeedsIt)
{
    NT_GeneratorThread *t = gen->getInputThread();
    auto passesOver = [t](int ms) {
        long before = t->getPassCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return t->getPassCount() - before;
    };
    // Records left unread in the ring keep the thread ticking (it wakes
    // the loop that may have missed them): the set-up's last ones, late on
    // a loaded machine, are read first.
    pump(150);
    // No input, no timer, no polled generator: the thread blocks (a 10 ms
    // tick would have made about 20 turns).
    EXPECT_LE(passesOver(200), 2);
    // An armed timer is waited for in one piece, not polled.
    queue->setTimeout(150);
    EXPECT_LE(passesOver(100), 3);
    queue->setTimeout(-1);
    // A polled generator brings the tick back for as long as it stays.
    PolledGenerator polled;
    queue->addGenerator(&polled);
    EXPECT_GE(passesOver(200), 5);
    queue->removeGenerator(&polled);
    pump(100);
    EXPECT_LE(passesOver(200), 2);
}

} // namespace

static std::vector<int> theWheelDeltas;
static int wheelTake(int, void *, const void *rec, int, int, int)
{
    theWheelDeltas.push_back(static_cast<const UI_HubRecord *>(rec)->delta);
    return 1;
}

// X reports the wheel as presses of buttons 4 and 5: each notch reaches the
// input-event hub as a wheel record of +120 or -120, and no button event.
TEST_F(NT_EventGeneratorTest, WheelNotchesReachTheHub)
{
    theWheelDeltas.clear();
    int slot = UTgetInputEvents()->addCallback(wheelTake, nullptr, UT_INPUT_WHEEL);
    SYSfakeMotion(d, ox + 10, oy + 10);
    for (int b : {4, 4, 5})
    {
        SYSfakeButton(d, b, 1);
        SYSfakeButton(d, b, 0);
    }
    pump(300);
    UTgetInputEvents()->removeCallback(slot);
    EXPECT_EQ(theWheelDeltas, std::vector<int>({120, 120, -120}));
    EXPECT_TRUE(of(UI_BUTTON).empty());
}

TEST_F(NT_EventGeneratorTest, LatchedKeysGoToTheWindowThatHadThem)
{
    int wx = 0, wy = 0;
    std::unique_ptr<RE_Window> second = secondWindow("second window", wx, wy);
    RE_Window &other = *second;
    auto keyWindow = [&]() {
        listener.seen.clear();
        tap("a");
        pump(250);
        std::vector<UI_Event> kb = of(UI_KEYBOARD);
        return kb.size() == 1 ? kb[0].state.window : SYS_WindowId(0);
    };
    EXPECT_EQ(keyWindow(), win->getNativeWindow());
    // Latched, the keys stay with the first window wherever the pointer
    // goes; let go, they follow the pointer again.
    UIsetPointerLock(1);
    SYSfakeMotion(d, wx + 20, wy + 20);
    pump(150);
    EXPECT_EQ(keyWindow(), win->getNativeWindow());
    UIsetPointerLock(0);
    SYSfakeMotion(d, wx + 30, wy + 30);
    pump(150);
    EXPECT_EQ(keyWindow(), other.getNativeWindow());
}

// While the pointer is locked the pointer's input stays with the window
// that has it: moving into another window stores no crossing, and the
// motion is told in the first window's coordinates. Let go, the next move
// there crosses into it.
TEST_F(NT_EventGeneratorTest, LockedPointerStaysWithItsWindow)
{
    const SYS_WindowId w = win->getNativeWindow();
    int wx = 0, wy = 0;
    std::unique_ptr<RE_Window> other = secondWindow("second window", wx, wy);

    UIsetPointerLock(1);
    std::vector<UI_DeviceState> got =
        stepRecords([&] { SYSfakeMotion(d, wx + 20, wy + 20); });
    UIsetPointerLock(0);
    EXPECT_TRUE(ofKind(got, UI_FOCUS_OFF).empty());
    EXPECT_TRUE(ofKind(got, UI_FOCUS_ON).empty());
    std::vector<UI_DeviceState> moves = ofKind(got, UI_MOTION);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().window, w);
    EXPECT_EQ(moves.back().x, wx + 20 - ox);
    EXPECT_EQ(moves.back().y, wy + 20 - oy);

    got = stepRecords([&] { SYSfakeMotion(d, wx + 30, wy + 30); });
    std::vector<UI_DeviceState> off = ofKind(got, UI_FOCUS_OFF),
                                on = ofKind(got, UI_FOCUS_ON);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].window, w);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].window, other->getNativeWindow());
}
