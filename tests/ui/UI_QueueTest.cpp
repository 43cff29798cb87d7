#include "ui/UI_Event.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "input/UT_InputEvents.h"
#include "sys/SYS_Tablet.h"
#include "sys/SYS_Time.h"
#include "util/UT_Env.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

class Recorder : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        seen.push_back(*e);
        if (onEvent)
            onEvent(e);
    }
    int interestingEvent(int type, const UI_DeviceState *) override
    {
        return interested < 0 || interested == type || interested == 1;
    }
    const char *className() const override { return "Recorder"; }
    std::vector<UI_Event> seen;
    int interested = -1;
    std::function<void(UI_Event *)> onEvent;
};

// A generator whose input is a list of records.
class ListGenerator : public UI_EventGenerator
{
public:
    UI_Clipboard *getClipboard() override { return nullptr; }
    int eventsWaiting() override { return next < records.size(); }
    UI_DeviceState *getEvent() override
    {
        return next < records.size() ? &records[next++] : nullptr;
    }
    void generateEvent(UI_DeviceState *r) override
    {
        if (r)
            myQueue->distributeEvent(r->kind, r);
    }
    std::vector<UI_DeviceState> records;
    size_t next = 0;
};

class UI_QueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UI_Queue::resetLastButtons();
        UTunsetEnv("GLIMRA_UI_QUEUE_DEBUG1");
    }
    void TearDown() override
    {
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UTunsetEnv("GLIMRA_UI_QUEUE_DEBUG1");
    }
    void use(UI_Queue &q) { UI_Object::setGlobals(nullptr, &q, nullptr); }
};

TEST_F(UI_QueueTest, SizeFromArgumentEnvironmentAndCap)
{
    UTsetEnv("KELVO_UI_QUEUE_SIZE", "77");
    EXPECT_EQ(UI_Queue(0).getSize(), 77);
    UTsetEnv("KELVO_UI_QUEUE_SIZE", "-3");
    EXPECT_EQ(UI_Queue(0).getSize(), 5120);
    UTunsetEnv("KELVO_UI_QUEUE_SIZE");
    EXPECT_EQ(UI_Queue(0).getSize(), 5120);
    EXPECT_EQ(UI_Queue(100000).getSize(), 32767);
}

TEST_F(UI_QueueTest, RingGrowsTwiceThenDrops)
{
    UI_Queue q(2);
    use(q);
    Recorder r;
    UI_Event e(UI_APP_SPECIFIC, &r, &r);
    q.queueEvent(e, 0);
    EXPECT_EQ(q.getSize(), 2);
    q.queueEvent(e, 0);
    EXPECT_EQ(q.getSize(), 4);
    q.queueEvent(e, 0);
    q.queueEvent(e, 0);
    EXPECT_EQ(q.getSize(), 8);
    for (int i = 0; i < 3; i++)
        q.queueEvent(e, 0);
    EXPECT_EQ(q.getUnread(), 7);
    testing::internal::CaptureStderr();
    q.queueEvent(e, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "UI_Queue::queueEvent event queue full. Event dropped.\n");
    EXPECT_EQ(q.getSize(), 8);
    EXPECT_EQ(q.getUnread(), 7);
    // The queue keeps working.
    q.processEvents(0);
    EXPECT_EQ(r.seen.size(), 7u);
    q.queueEvent(e, 0);
    q.processEvents(0);
    EXPECT_EQ(r.seen.size(), 8u);
}

// A REDRAW that a full ring drops is not owed: the listener's pending count
// grows only with a queued record. Counted anyway, the count would stay one
// above the records forever, and a window that redraws when its count
// reaches 0 would never draw again.
TEST_F(UI_QueueTest, DroppedRedrawLeavesNoPendingCount)
{
    UI_Queue q(2);
    use(q);
    Recorder filler, window;
    filler.interested = 0;
    window.interested = UI_REDRAW;
    q.addListener(&filler);
    q.addListener(&window);
    UI_Event e(UI_APP_SPECIFIC, &filler, &filler);
    // Two growths (2 -> 4 -> 8), then a full ring that may grow no more.
    while (q.getSize() < 8 || q.getUnread() < q.getSize() - 1)
        q.queueEvent(e, 0);
    testing::internal::CaptureStderr();
    UI_DeviceState st;
    q.distributeEvent(UI_REDRAW, &st);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(q.hasEventsFor(&window), 0);
    EXPECT_EQ(window.getPendingRedraws(), 0);
    q.processEvents(0);
    q.distributeEvent(UI_REDRAW, &st);
    EXPECT_EQ(q.hasEventsFor(&window), 1);
    EXPECT_EQ(window.getPendingRedraws(), 1);
}

// A handler that floods a ring which may grow no more (a script opening
// and closing panels hundreds of times in one cook): the first record
// dropped is told at once and the others as one count, once the ring
// takes records again a second after the latest drop, instead of one line
// each; timer and input records still get in, so the frames go on and a
// user can stop the synth; and the ring delivers what it held.
TEST_F(UI_QueueTest, AFloodIsToldOnceAndLeavesRoomForTimerAndInput)
{
    UI_Queue q(256);
    use(q);
    Recorder flood, listener;
    q.addListener(&listener);
    std::vector<int> types;
    listener.onEvent = [&](UI_Event *e) { types.push_back(e->type); };
    int queued = 0;
    flood.onEvent = [&](UI_Event *) {
        UI_Event e(UI_VALUE_CHANGE, &flood, &flood);
        for (int i = 0; i < 5000; i++)
            queued += q.queueEvent(e, 0);
    };
    UI_Event start(UI_APP_SPECIFIC, &flood, &flood);
    q.queueEvent(start, 0);
    testing::internal::CaptureStderr();
    q.deliverOne();
    // Grown twice to 1024 records, less the reserve for timer and input.
    EXPECT_EQ(q.getSize(), 1024);
    EXPECT_EQ(queued, 1023 - 1024 / 16);
    UI_DeviceState st;
    q.distributeEvent(UI_TIMER, &st);
    st.key = UI_KEY_ESCAPE;
    q.distributeEvent(UI_KEYBOARD, &st);
    for (int i = 0; i < 3; i++)
        queued += q.queueEvent(UI_Event(UI_VALUE_CHANGE, &flood, &flood), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "UI_Queue::queueEvent event queue full. Event dropped.\n");
    EXPECT_EQ(q.getUnread(), queued + 2);

    flood.onEvent = nullptr;
    q.processEvents(0);
    EXPECT_EQ(types, (std::vector<int>{UI_TIMER, UI_KEYBOARD}));
    EXPECT_EQ(flood.seen.size(), size_t(queued) + 1);
    // A second after the latest drop the ring tells how many followed the
    // first, once.
    testing::internal::CaptureStderr();
    q.queueEvent(UI_Event(UI_APP_SPECIFIC, &flood, &flood), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    SYSsleepMs(1100);
    testing::internal::CaptureStderr();
    q.queueEvent(UI_Event(UI_APP_SPECIFIC, &flood, &flood), 0);
    q.queueEvent(UI_Event(UI_APP_SPECIFIC, &flood, &flood), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "UI_Queue::queueEvent event queue full. " +
                       std::to_string(5000 + 3 - queued - 1) +
                       " more events dropped.\n");
    q.removeListener(&listener);
}

TEST_F(UI_QueueTest, VoidRecordsAreReclaimedUnlessDebugging)
{
    for (int debug = 0; debug < 2; debug++)
    {
        SCOPED_TRACE(debug);
        if (debug)
            UTsetEnv("GLIMRA_UI_QUEUE_DEBUG1", "1");
        UI_Queue q(4);
        use(q);
        Recorder a, b;
        UI_Event ea(UI_APP_SPECIFIC, &a, &a);
        UI_Event eb(UI_REDRAW, &b, &b);
        q.queueEvent(ea, 0);
        q.queueEvent(eb, 0);
        q.queueEvent(ea, 0);
        q.cancelEvents(UI_APP_SPECIFIC, &a, nullptr);
        q.queueEvent(eb, 0);
        EXPECT_EQ(q.getSize(), debug ? 8 : 4);
        q.processEvents(0);
        EXPECT_EQ(a.seen.size(), 0u);
        EXPECT_EQ(b.seen.size(), 2u);
    }
}

// Compaction moves the pass end back by the void records before it, not
// only when it equalled the write index: left where it was, the end would
// then mark records that handlers of this pass queued, which would be
// delivered in the same pass against the rule that they wait for the next.
TEST_F(UI_QueueTest, CompactionDuringAPassKeepsLaterRecordsForTheNextPass)
{
    UI_Queue q(6);
    use(q);
    Recorder a, b;
    std::vector<int> order;
    b.onEvent = [&](UI_Event *e) { order.push_back(e->data); };
    UI_Event ea(UI_APP_SPECIFIC, &a, &a);
    // Four records of this pass; the first handler voids the next three
    // and queues three more, which fill the ring and force a compaction.
    a.onEvent = [&](UI_Event *)
    {
        q.cancelEvents(UI_APP_SPECIFIC, &a, nullptr);
        for (int i = 0; i < 3; i++)
        {
            UI_Event e(UI_APP_SPECIFIC, &b, &b);
            e.data = 10 + i;
            q.queueEvent(e, 0);
        }
        order.push_back(-1);
    };
    for (int i = 0; i < 4; i++)
        q.queueEvent(ea, 0);
    q.deliverPass();
    // Nothing queued during the pass may have been delivered in it.
    EXPECT_EQ(order, std::vector<int>({-1}));
    EXPECT_EQ(q.getUnread(), 3);
    q.deliverPass();
    EXPECT_EQ(order, std::vector<int>({-1, 10, 11, 12}));
}

TEST_F(UI_QueueTest, ReplaceVoidsOlderRedrawAndLowersPendingCount)
{
    UI_Queue q(16);
    use(q);
    Recorder w;
    w.interested = UI_REDRAW;
    q.addListener(&w);
    UI_DeviceState st;
    q.distributeEvent(UI_REDRAW, &st);
    EXPECT_EQ(w.getPendingRedraws(), 1);
    UI_Event e(UI_REDRAW, &w, &w);
    q.queueEvent(e, 1);
    EXPECT_EQ(w.getPendingRedraws(), 0);
    q.processEvents(0);
    EXPECT_EQ(w.seen.size(), 1u);
}

TEST_F(UI_QueueTest, ButtonFilter)
{
    UI_Queue q(64);
    use(q);
    Recorder w;
    q.addListener(&w);
    q.changeTextEntryCount(1); // keep the hub out of this test
    struct Step
    {
        int type;
        int buttons;
        bool delivered;
        int carried;
    } steps[] = {{UI_BUTTON, 1, true, 1},   {UI_BUTTON, 1, false, 0},
                 {UI_BUTTON, 3, false, 0},  {UI_MOTION, 0, true, 1},
                 {UI_BUTTON, 0, true, 0},   {UI_BUTTON, 4, true, 4},
                 {UI_MOTION, 7, true, 4}};
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.buttons);
        size_t before = w.seen.size();
        UI_DeviceState st;
        st.buttons = uint16_t(s.buttons);
        q.distributeEvent(s.type, &st);
        q.processEvents(0);
        ASSERT_EQ(w.seen.size(), before + (s.delivered ? 1 : 0));
        if (s.delivered)
        {
            EXPECT_EQ(w.seen.back().state.buttons, s.carried);
        }
    }
}

static std::vector<UI_HubRecord> theHub;
static int hubTake(int, void *, const void *rec, int, int, int)
{
    theHub.push_back(*static_cast<const UI_HubRecord *>(rec));
    return 1;
}

TEST_F(UI_QueueTest, KeyboardReachesUIOnlyWithAltEscapeTextEntryOrNoDevice)
{
    UI_Queue q(64);
    use(q);
    Recorder w;
    q.addListener(&w);
    theHub.clear();
    int slot = UTgetInputEvents()->addCallback(hubTake, nullptr, 0);
    struct Case
    {
        int key, value, mods, textEntry;
        bool delivered;
    } cases[] = {{1, 'a', 0, 0, false},
                 {1, 'a', UI_MOD_ALT, 0, true},
                 {UI_KEY_ESCAPE, 27, 0, 0, true},
                 {UI_KEY_ALT, 1, 0, 0, true},
                 {1, 'a', 0, 1, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.key);
        q.changeTextEntryCount(c.textEntry);
        size_t before = w.seen.size();
        UI_DeviceState st(uint16_t(c.key));
        st.value = c.value;
        st.modifiers = uint16_t(c.mods);
        q.distributeEvent(UI_KEYBOARD, &st);
        q.processEvents(0);
        EXPECT_EQ(w.seen.size(), before + (c.delivered ? 1 : 0));
        q.changeTextEntryCount(-c.textEntry);
    }
    EXPECT_TRUE(theHub.empty()); // KEYBOARD is never shown to the hub

    // KEYUPDOWN: plain keys go to the hub with its numbers; Alt ones to the UI.
    UI_DeviceState down(UI_KEY_A + 2); // C
    down.value = 1;
    q.distributeEvent(UI_KEYUPDOWN, &down);
    ASSERT_EQ(theHub.size(), 1u);
    EXPECT_EQ(theHub[0].kind, 13);
    EXPECT_EQ(theHub[0].flags, 4);
    UI_DeviceState alt(UI_KEY_ALT);
    alt.value = 1;
    size_t before = w.seen.size();
    q.distributeEvent(UI_KEYUPDOWN, &alt);
    q.processEvents(0);
    EXPECT_EQ(theHub.size(), 1u);
    EXPECT_EQ(w.seen.size(), before + 1);

    // Mouse records are shown to the hub and still distributed, key 0xFFFF.
    UI_DeviceState m;
    m.buttons = 1;
    m.x = 3;
    m.y = 4;
    m.modifiers = UI_MOD_CTRL;
    q.distributeEvent(UI_BUTTON, &m);
    q.processEvents(0);
    ASSERT_EQ(theHub.size(), 2u);
    EXPECT_EQ(theHub[1].buttons, 1);
    EXPECT_EQ(theHub[1].flags, 2);
    EXPECT_EQ(w.seen.back().state.key, 0xFFFF);
    UTgetInputEvents()->removeCallback(slot);

    // With no keyboard device listening at the hub plain typing reaches
    // the UI (the player's single-key commands).
    ASSERT_FALSE(UTgetInputEvents()->hasCallbacks(0));
    UI_DeviceState plain(1);
    plain.value = 'q';
    before = w.seen.size();
    q.distributeEvent(UI_KEYBOARD, &plain);
    q.processEvents(0);
    EXPECT_EQ(w.seen.size(), before + 1);

    EXPECT_EQ(UIhubKeyNumber(1), 11);
    EXPECT_EQ(UIhubKeyNumber(27), 1);
    EXPECT_EQ(UIhubKeyNumber(UI_KEY_COMMA), 37);
    EXPECT_EQ(UIhubKeyNumber(UI_KEY_PERIOD), 38);
    EXPECT_EQ(UIhubKeyNumber(100), 49);
    EXPECT_EQ(UIhubKeyNumber(UI_KEY_F1), 0);
}

// A hot-key device: takes only the hub key 13 (C).
static int hubTakeC(int, void *, const void *rec, int, int, int)
{
    return static_cast<const UI_HubRecord *>(rec)->kind == 13;
}

// Plain typing goes to the keyboard devices of the hub first; a key none of
// them took reaches the interface. Held back whenever a device listens, it
// would reach nothing at all, and the player's own single-key commands
// would stop working as soon as a panel with hot keys is open.
TEST_F(UI_QueueTest, TypingReachesUIWhenNoHubDeviceTookItsKey)
{
    UI_Queue q(64);
    use(q);
    Recorder w;
    q.addListener(&w);
    int slot = UTgetInputEvents()->addCallback(hubTakeC, nullptr, 0);
    struct Case
    {
        int downKey; // key sent down through the hub first, -1 for none
        int key;     // key number of the typed character
        int value;
        bool delivered;
    } cases[] = {
        {UI_KEY_A + 16, UI_KEY_A + 16, 'q', true}, // nobody took q
        {UI_KEY_A + 2, UI_KEY_A + 2, 'c', false},  // the device took C
        {UI_KEY_A + 16, UI_KEY_A + 4, 'e', false}, // not the key that went down
        {-1, UI_KEY_A + 4, 'e', false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.value);
        if (c.downKey >= 0)
        {
            UI_DeviceState down(uint16_t(c.downKey));
            down.value = 1;
            q.distributeEvent(UI_KEYUPDOWN, &down);
        }
        size_t before = w.seen.size();
        UI_DeviceState st(uint16_t(c.key));
        st.value = c.value;
        q.distributeEvent(UI_KEYBOARD, &st);
        q.processEvents(0);
        EXPECT_EQ(w.seen.size(), before + (c.delivered ? 1 : 0));
    }
    UTgetInputEvents()->removeCallback(slot);
}

TEST_F(UI_QueueTest, GrabStealsInputAndRedrawReopensHolder)
{
    UI_Queue q(64);
    use(q);
    q.changeTextEntryCount(1);
    Recorder w1, w2, holder;
    q.addListener(&w1);
    q.addListener(&w2);
    q.pushGrab(&holder, 1);
    UI_DeviceState st(UI_KEY_A);
    q.distributeEvent(UI_KEYOTHER, &st);
    q.distributeEvent(UI_REDRAW, &st);
    q.processEvents(0);
    ASSERT_EQ(holder.seen.size(), 3u); // the key and two OPENs
    EXPECT_EQ(holder.seen[0].type, UI_KEYOTHER);
    EXPECT_EQ(holder.seen[1].type, UI_OPEN);
    EXPECT_EQ(w1.seen.size(), 1u);
    EXPECT_EQ(w1.seen[0].type, UI_REDRAW);
    q.pushGrab(&w1, 0); // another object on top: nothing happens
    EXPECT_EQ(q.getGrab(), &holder);
    q.pushGrab(nullptr, 0);
    EXPECT_EQ(q.getGrab(), nullptr);
}

TEST_F(UI_QueueTest, ShutdownSendsCloseOnce)
{
    {
        UI_Queue q(8);
        use(q);
        Recorder w;
        q.addListener(&w);
        q.shutdown(0);
        EXPECT_FALSE(q.hasRing());
        EXPECT_TRUE(w.seen.empty());
    }
    UI_Queue q(8);
    use(q);
    Recorder w;
    q.addListener(&w);
    q.shutdown(1);
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0].type, UI_CLOSE);
    EXPECT_EQ(w.seen[0].target, nullptr);
    q.shutdown(1);
    EXPECT_EQ(w.seen.size(), 1u);
    // A timer asked for after the shutdown (by a handler of the CLOSE, say)
    // leaves the shut-down mark: taken literally it would arm the timeout
    // again, so that the next shutdown closed every listener a second time
    // and the input thread kept a timer for a queue that is gone.
    q.setTimeout(0);
    EXPECT_EQ(q.getTimeout(nullptr), UI_TIMEOUT_SHUT_DOWN);
    q.shutdown(1);
    EXPECT_EQ(w.seen.size(), 1u);
    UI_Event e(UI_APP_SPECIFIC, &w, &w);
    q.queueEvent(e, 0); // ignored after shutdown
    q.processEvents(1);
    EXPECT_EQ(w.seen.size(), 1u);
}

TEST_F(UI_QueueTest, HandlerRecordsWaitForNextPassAfterPolling)
{
    UI_Queue q(64);
    use(q);
    ListGenerator g;
    q.addGenerator(&g);
    Recorder w;
    q.addListener(&w);
    q.changeTextEntryCount(1);
    std::vector<std::string> log;
    w.onEvent = [&](UI_Event *e)
    {
        log.push_back(e->typeName());
        if (e->type == UI_APP_SPECIFIC && e->data == 0)
        {
            UI_Event again(UI_APP_SPECIFIC, &w, &w);
            again.data = 1;
            q.queueEvent(again, 0);
            UI_DeviceState k(UI_KEY_A);
            k.kind = UI_KEYOTHER;
            g.records.push_back(k);
        }
        if (e->type == UI_KEYOTHER)
            q.shutdown(0);
    };
    UI_Event first(UI_APP_SPECIFIC, &w, &w);
    q.queueEvent(first, 0);
    q.eventLoop();
    // The record queued by the handler waits for the next pass; the key
    // polled between the passes comes after it.
    std::vector<std::string> want = {"APP_SPECIFIC", "APP_SPECIFIC",
                                     "KEYOTHER"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(g.next, 1u);
}

// Start-up work given to the queue waits for the first whole frame and
// the end of the pass that drew it, yet never for longer than the first
// input record or the start of the event loop; later work runs at once.
TEST_F(UI_QueueTest, FirstFrameTasksRunAfterTheDrawingPassOrBeforeInput)
{
    struct Case
    {
        const char *name;
        // Records of one pass: 'd' draws the first frame, 'a' is an
        // application record, 'k' a key.
        const char *records;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"frame drawn mid-pass", "ada",
         {"a", "d", "a", "task1", "task2"}},
        {"no frame, no input", "aa", {"a", "a"}},
        {"input before any frame", "ak", {"a", "task1", "task2", "k"}},
        {"input in the frame's pass", "dk", {"d", "task1", "task2", "k"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        UI_Queue q(64);
        use(q);
        Recorder w;
        q.changeTextEntryCount(1);
        std::vector<std::string> log;
        w.onEvent = [&](UI_Event *e)
        {
            if (e->type == UI_KEYOTHER)
                log.push_back("k");
            else if (e->data == 1)
            {
                log.push_back("d");
                q.firstFrameDrawn();
            }
            else
                log.push_back("a");
        };
        q.runAfterFirstFrame([&] { log.push_back("task1"); });
        q.runAfterFirstFrame([&] { log.push_back("task2"); });
        for (const char *r = c.records; *r; ++r)
        {
            UI_Event e(*r == 'k' ? UI_KEYOTHER : UI_APP_SPECIFIC, &w, &w);
            e.data = *r == 'd' ? 1 : 0;
            q.queueEvent(e, 0);
        }
        q.processEvents(0);
        EXPECT_EQ(log, c.want);
        EXPECT_EQ(q.hasFirstFrameTasks(), c.want.size() == 2 ? 1 : 0);
        if (q.hasFirstFrameTasks())
            continue;
        // Given after they ran: at once.
        q.runAfterFirstFrame([&] { log.push_back("late"); });
        EXPECT_EQ(log.back(), "late");
    }
}

TEST_F(UI_QueueTest, InputReachingTheQueueRunsFirstFrameTasksFirst)
{
    // Distributed input may reach the hub's devices before it is queued:
    // the tasks are done by then. Other records leave them waiting.
    UI_Queue q(64);
    use(q);
    Recorder w;
    q.addListener(&w);
    int ran = 0;
    q.runAfterFirstFrame([&] { ran++; });
    q.distributeEvent(UI_TIMER, nullptr);
    EXPECT_EQ(ran, 0);
    UI_DeviceState k(UI_KEY_A);
    k.kind = UI_KEYOTHER;
    q.distributeEvent(UI_KEYOTHER, &k);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(q.hasFirstFrameTasks());
}

TEST_F(UI_QueueTest, EventLoopRunsFirstFrameTasksBeforeItsFirstPass)
{
    UI_Queue q(64);
    use(q);
    ListGenerator g;
    q.addGenerator(&g);
    Recorder w;
    std::vector<std::string> log;
    w.onEvent = [&](UI_Event *)
    {
        log.push_back("record");
        q.shutdown(0);
    };
    q.runAfterFirstFrame([&] { log.push_back("task"); });
    UI_Event e(UI_APP_SPECIFIC, &w, &w);
    q.queueEvent(e, 0);
    q.eventLoop();
    std::vector<std::string> want = {"task", "record"};
    EXPECT_EQ(log, want);
}

TEST_F(UI_QueueTest, LoopWithoutGeneratorReportsError)
{
    UI_Queue q(8);
    use(q);
    testing::internal::CaptureStderr();
    q.eventLoop();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "ERROR: UI_Queue::eventLoop invoked with no event generators.\n");
    EXPECT_TRUE(q.hasRing());
}

TEST_F(UI_QueueTest, TimeoutArmsFiresOnce)
{
    UI_Queue q(8);
    use(q);
    UI_TimeoutValue rem;
    EXPECT_EQ(q.getTimeout(&rem), 0);
    q.setTimeout(0);
    EXPECT_EQ(q.getTimeout(&rem), 1);
    EXPECT_EQ(rem.sec, 0);
    EXPECT_EQ(rem.usec, 0);
    EXPECT_EQ(q.fireTimeout(), 1);
    EXPECT_EQ(q.getTimeoutState(), 0);
    EXPECT_EQ(q.fireTimeout(), 0);
    q.setTimeout(60000);
    EXPECT_EQ(q.fireTimeout(), 0);
    q.getTimeout(&rem);
    EXPECT_GT(rem.sec, 58);
    q.setTimeout(-1);
    EXPECT_EQ(q.getTimeout(nullptr), 0);
}

TEST_F(UI_QueueTest, ObjectGoneVoidsRecordsAndTellsListeners)
{
    UI_Queue q(16);
    use(q);
    Recorder listener;
    q.addListener(&listener);
    UI_Object *o = new UI_Object();
    UI_Event e(UI_REDRAW, o, o);
    q.queueEvent(e, 0);
    EXPECT_EQ(q.hasEventsFor(o), 1);
    delete o;
    EXPECT_EQ(q.hasEventsFor(o), 0);
    q.processEvents(0);
    EXPECT_TRUE(listener.seen.empty());
}

// Every value's end asks the queue to drop the records that carry it. A
// long queue of announcements and a panel that makes and drops many values
// (a palette file of many records, a dialog of many gadgets) must not cost
// a walk over the ring per value: a value no record carries is answered by
// the count. The records of a value that does die still go, and those of
// a value sharing their target stay.
TEST_F(UI_QueueTest, DyingValuesWalkTheRingOnlyWhenARecordCarriesThem)
{
    UI_Queue q(32767);
    use(q);
    Recorder r;
    UI_Value kept(1);
    const int waiting = 20000;
    for (int i = 0; i < waiting; i++)
    {
        UI_Event e(&kept, &r, &r, i);
        ASSERT_EQ(q.queueEvent(e, 0), 1);
    }
    for (int i = 0; i < 200000; i++)
        delete new UI_Value(i);
    // A walk per value would be 4e9 record visits.
    EXPECT_EQ(q.getValueWalkSteps(), 0);

    UI_Value *gone = new UI_Value(2);
    for (int i = 0; i < 3; i++)
    {
        UI_Event e(gone, &r, &r, -1);
        q.queueEvent(e, 0);
    }
    UI_Event last(&kept, &r, &r, waiting);
    q.queueEvent(last, 0);
    delete gone;
    // One walk over the waiting records, for the value they carry.
    EXPECT_EQ(q.getValueWalkSteps(), waiting + 3 + 1);
    EXPECT_EQ(q.hasEventsFor(&r), 1);
    while (q.deliverOne())
    {
    }
    ASSERT_EQ(r.seen.size(), size_t(waiting) + 1);
    for (const UI_Event &e : r.seen)
        ASSERT_EQ(e.value, &kept);
    EXPECT_EQ(r.seen.back().data, waiting);
    EXPECT_EQ(q.hasEventsFor(&r), 0);
}

// The queue's count of each target's waiting records answers as a walk
// over the ring would: a long mixed run of queueing (with and without
// replacing), cancelling, objects going, delivery, compaction and growth
// over many targets is checked after every step against a list of the
// records that should wait.
TEST_F(UI_QueueTest, WaitingRecordsAreKnownPerTargetThroughEveryChange)
{
    UI_Queue q(8);
    use(q);
    const int n = 40;
    std::vector<Recorder> targets(n);
    struct Waiting
    {
        int target, type;
    };
    std::vector<Waiting> model;
    unsigned seed = 12345u;
    auto next = [&seed](unsigned m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % m;
    };
    auto drop = [&model](int t, int type) {
        for (size_t i = model.size(); i-- > 0;)
            if (model[i].target == t && (type < 0 || model[i].type == type))
                model.erase(model.begin() + long(i));
    };
    for (int step = 0; step < 4000; step++)
    {
        SCOPED_TRACE(step);
        const int t = int(next(n));
        const int type = next(2) ? UI_REDRAW : UI_APP_SPECIFIC;
        switch (next(8))
        {
        case 0:
        case 1:
        case 2:
        {
            if (model.size() >= 24)
                break;
            const int replace = int(next(2));
            UI_Event e(type, &targets[size_t(t)], &targets[size_t(t)]);
            if (replace)
                drop(t, type);
            if (q.queueEvent(e, replace))
                model.push_back({t, type});
            break;
        }
        case 3:
            q.cancelEvents(type, &targets[size_t(t)], nullptr);
            drop(t, type);
            break;
        case 4:
            q.objectGone(&targets[size_t(t)]);
            drop(t, -1);
            break;
        default:
        {
            // The next waiting record is delivered (void records before
            // it pass unseen).
            size_t before = 0;
            for (const Recorder &r : targets)
                before += r.seen.size();
            size_t after = before;
            while (after == before && q.deliverOne())
            {
                after = 0;
                for (const Recorder &r : targets)
                    after += r.seen.size();
            }
            ASSERT_EQ(after - before, model.empty() ? 0u : 1u);
            if (!model.empty())
            {
                const Recorder &got = targets[size_t(model.front().target)];
                ASSERT_FALSE(got.seen.empty());
                EXPECT_EQ(got.seen.back().type, model.front().type);
                model.erase(model.begin());
            }
            break;
        }
        }
        for (int k = 0; k < n; k++)
        {
            int any = 0, redraw = 0, other = 0;
            for (const Waiting &w : model)
                if (w.target == k)
                {
                    any = 1;
                    redraw |= w.type == UI_REDRAW;
                    other |= w.type == UI_APP_SPECIFIC;
                }
            UI_Object *o = &targets[size_t(k)];
            ASSERT_EQ(q.hasEventsFor(o), any) << "target " << k;
            ASSERT_EQ(q.hasEvent(UI_REDRAW, o), redraw) << "target " << k;
            ASSERT_EQ(q.hasEvent(UI_APP_SPECIFIC, o), other) << "target " << k;
        }
    }
    EXPECT_GT(q.getSize(), 8); // the ring grew on the way
    q.shutdown(0);
    for (Recorder &r : targets)
        EXPECT_EQ(q.hasEventsFor(&r), 0);
}

} // namespace

namespace {

class Redrawn : public UI_Object
{
public:
    void handleEvent(UI_Event *e) override
    {
        if (e->type == UI_REDRAW)
        {
            draws++;
            decPendingRedraws();
        }
    }
    int interestingEvent(int type, const UI_DeviceState *) override
    {
        return type == UI_REDRAW;
    }
    int draws = 0;
};

TEST(UI_QueueRedrawTest, ThreeRequestsBeforeAPassDrawOnce)
{
    UI_Queue q(32);
    UI_Object::setGlobals(nullptr, &q, nullptr);
    {
        Redrawn w;
        for (int i = 0; i < 3; i++)
        {
            UI_Event e(UI_REDRAW, &w, &w);
            w.incPendingRedraws();
            q.queueEvent(e, 1);
        }
        EXPECT_EQ(w.getPendingRedraws(), 1);
        q.processEvents(0);
        EXPECT_EQ(w.draws, 1);
        EXPECT_EQ(w.getPendingRedraws(), 0);
    }
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}

} // namespace

TEST_F(UI_QueueTest, PollingWithoutGeneratorNeverWaits)
{
    UI_Queue q(8);
    use(q);
    // Nothing could wake the wait: each call returns at once.
    for (int i = 0; i < 3; i++)
        q.processEvents(1);
    SUCCEED();
}

static std::vector<UT_TabletPacket> thePackets;
static int packetTake(int, void *, const void *rec, int, int, int)
{
    thePackets.push_back(*static_cast<const UT_TabletPacket *>(rec));
    return 1;
}

// Wheel notches and pen packets go only to the hub, each under its own
// event type, from the loop that distributes them.
TEST_F(UI_QueueTest, WheelAndTabletRecordsGoToTheHubOnly)
{
    UI_Queue q(64);
    use(q);
    Recorder w;
    q.addListener(&w);
    theHub.clear();
    thePackets.clear();
    int wheelSlot = UTgetInputEvents()->addCallback(hubTake, nullptr, UT_INPUT_WHEEL);
    int packetSlot =
        UTgetInputEvents()->addCallback(packetTake, nullptr, UT_INPUT_TABLET_PACKET);
    const size_t before = w.seen.size();
    for (int delta : {120, -120}) {
        UI_DeviceState st;
        st.x = 7;
        st.y = 9;
        st.value = delta;
        q.distributeEvent(UI_WHEEL, &st);
    }
    SYSresetTablet();
    SYS_TabletPacket p = {};
    p.cursor = 1;
    p.x = 42;
    SYSqueueTabletPacket(p);
    p.x = 43;
    SYSqueueTabletPacket(p);
    UI_DeviceState tablet;
    q.distributeEvent(UI_TABLET, &tablet);
    q.processEvents(0);
    EXPECT_EQ(w.seen.size(), before);
    ASSERT_EQ(theHub.size(), 2u);
    EXPECT_EQ(theHub[0].delta, 120);
    EXPECT_EQ(theHub[1].delta, -120);
    EXPECT_EQ(theHub[0].x, 7);
    ASSERT_EQ(thePackets.size(), 2u);
    EXPECT_EQ(thePackets[0].x, 42);
    EXPECT_EQ(thePackets[1].x, 43);
    UTgetInputEvents()->removeCallback(wheelSlot);
    UTgetInputEvents()->removeCallback(packetSlot);
    SYSresetTablet();
}

// The override toggle flips the flag and tells the dependents of the
// object that the input-event hub names as its receiver (the transport's
// frame value): an OVERRIDE whose state value is the new flag, then a
// REDRAW. Without a receiver only the flag flips.
TEST_F(UI_QueueTest, OverrideToggleReachesTheHubReceiversDependents)
{
    UI_Queue q(64);
    use(q);
    q.toggleOverride();
    EXPECT_EQ(q.getOverride(), 1);
    EXPECT_EQ(q.getUnread(), 0);

    UI_Value frame(1);
    Recorder gauge;
    frame.addDependent(&gauge);
    UTgetInputEvents()->setFrameValue(&frame);
    for (int flag : {0, 1})
    {
        SCOPED_TRACE(flag);
        gauge.seen.clear();
        q.toggleOverride();
        EXPECT_EQ(q.getOverride(), flag);
        q.processEvents(0);
        ASSERT_EQ(gauge.seen.size(), 2u);
        EXPECT_EQ(gauge.seen[0].type, UI_OVERRIDE);
        EXPECT_EQ(gauge.seen[0].state.value, flag);
        EXPECT_EQ(gauge.seen[0].source, &frame);
        EXPECT_EQ(gauge.seen[1].type, UI_REDRAW);
    }
    UTgetInputEvents()->setFrameValue(nullptr);
    frame.removeDependent(&gauge);
}

// Growing a wrapped ring moves the records from the read index to the old
// end up to the new end: every record is still delivered once, in the
// order it was queued.
TEST_F(UI_QueueTest, GrowingAWrappedRingKeepsTheOrder)
{
    UI_Queue q(4);
    use(q);
    Recorder r;
    auto rec = [&](int tag) {
        UI_Event e(UI_APP_SPECIFIC, &r, &r);
        e.data = tag;
        return e;
    };
    q.queueEvent(rec(1), 0);
    q.queueEvent(rec(2), 0);
    q.queueEvent(rec(3), 0);
    ASSERT_EQ(q.deliverOne(), 1);
    ASSERT_EQ(q.deliverOne(), 1);
    q.queueEvent(rec(4), 0); // the write index wraps to 0
    q.queueEvent(rec(5), 0); // read 2, write 1: full
    ASSERT_EQ(q.getSize(), 4);
    q.queueEvent(rec(6), 0);
    EXPECT_EQ(q.getSize(), 8);
    EXPECT_EQ(q.getUnread(), 4);
    q.processEvents(0);
    std::vector<int> tags;
    for (const UI_Event &e : r.seen)
        tags.push_back(e.data);
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The hub's key numbers for every toolkit key number, and the flags of the
// key records a tracked key sends.
TEST_F(UI_QueueTest, HubKeyNumbersAndKeyRecordFlags)
{
    for (int key = 0; key <= 105; key++)
    {
        SCOPED_TRACE(key);
        int want = 0;
        if (key >= 1 && key <= 26)
            want = key + 10;
        else if (key >= 27 && key <= 36)
            want = key - 26;
        else if (key == 55)
            want = 37;
        else if (key == 54)
            want = 38;
        else if (key >= 90 && key <= 100)
            want = key - 90 + 39;
        EXPECT_EQ(UIhubKeyNumber(key), want);
    }

    UI_Queue q(64);
    use(q);
    Recorder w;
    q.addListener(&w);
    theHub.clear();
    int slot = UTgetInputEvents()->addCallback(hubTake, nullptr, 0);
    struct Case
    {
        int key, down, mods;
        bool toHub;
        int flags;
    } cases[] = {{UI_KEY_CTRL, 1, 0, true, 4 | 2},
                 {43, 1, 0, true, 4 | 2},
                 {UI_KEY_CTRL, 0, 0, true, 0},
                 {1, 0, UI_MOD_CTRL, true, 2},
                 {41, 1, 0, false, 0},
                 {41, 0, 0, true, 0},
                 {1, 1, UI_MOD_ALT, false, 0},
                 {UI_KEY_ESCAPE, 1, 0, false, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.key);
        theHub.clear();
        size_t before = w.seen.size();
        UI_DeviceState st(uint16_t(c.key));
        st.value = c.down;
        st.modifiers = uint16_t(c.mods);
        q.distributeEvent(UI_KEYUPDOWN, &st);
        q.processEvents(0);
        ASSERT_EQ(theHub.size(), c.toHub ? 1u : 0u);
        EXPECT_EQ(w.seen.size(), before + (c.toHub ? 0 : 1));
        if (c.toHub)
        {
            EXPECT_EQ(theHub[0].flags, c.flags);
            EXPECT_EQ(theHub[0].x, 0);
            EXPECT_EQ(theHub[0].y, 0);
        }
    }
    UTgetInputEvents()->removeCallback(slot);
}

// A handler that fills the ring past its wrap during a pass: the ring
// grows with the pass end above the write index, which moves up with the
// records, so the pass still ends where it began and the new records wait
// for the next pass.
TEST_F(UI_QueueTest, GrowingDuringAWrappedPassKeepsItsEnd)
{
    UI_Queue q(8);
    use(q);
    Recorder r;
    auto rec = [&](int tag) {
        UI_Event e(UI_APP_SPECIFIC, &r, &r);
        e.data = tag;
        return e;
    };
    for (int i = 1; i <= 6; i++)
        q.queueEvent(rec(i), 0);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(q.deliverOne(), 1);
    r.onEvent = [&](UI_Event *e) {
        if (e->data == 4)
            for (int i = 101; i <= 106; i++)
                q.queueEvent(rec(i), 0);
    };
    q.deliverPass();
    EXPECT_EQ(q.getSize(), 16);
    std::vector<int> tags;
    for (const UI_Event &e : r.seen)
        tags.push_back(e.data);
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    q.processEvents(0);
    tags.clear();
    for (const UI_Event &e : r.seen)
        tags.push_back(e.data);
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6, 101, 102, 103, 104,
                                      105, 106}));
}
