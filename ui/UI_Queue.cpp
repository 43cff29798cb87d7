/*
 * Delivers UI events through a ring of records. Device and timer events enter at
 * distributeEvent(), which filters them, offers some to the input-event hub and queues a record
 * for the top grab or for the interested listeners. deliverPass() takes records out in order and
 * calls their handlers, while eventLoop() alternates passes with polling, the one-shot timer and
 * sleep. A record is cancelled in place by clearing its target, so the ring, myVoidCount and the
 * per-object count table have to change together. A null myRing means there is no queue any more;
 * handlers can cause that, so the loops test it again after calling out.
 */
#include "ui/UI_Queue.h"
#include "ui/UI_EventGenerator.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "sys/SYS_Tablet.h"
#include "sys/SYS_Time.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Env.h"
#include "util/UT_NumberString.h"
#include "input/UT_InputEvents.h"

#include <algorithm>
#include <climits>
#include <errno.h>
#include <stdio.h>
#include <cstring>
#include <stdlib.h>
#include <string.h>

// The last button set that distributeEvent() accepted: 0, 1, 2 or 4. It is static, so every queue
// in the process shares it.
static int theLastButtons = 0;

int UI_Queue::getLastButtons() { return theLastButtons; }
void UI_Queue::resetLastButtons() { theLastButtons = 0; }

UI_Queue::UI_Queue(int size)
    : myPrimary(nullptr), myStamp{0, 0}, myLength{0, 0}, myTimeoutState(UI_TIMEOUT_NONE),
      myRing(nullptr), myTimerLock(UT_SpinLock::YIELD),
      myWakeLock(UT_SpinLock::WAKEUP), myPassEnd(0), myWrite(0), myRead(0),
      mySize(0), myFullCount(0), myTextEntry(0), myHubDownKey(-1),
      myHubDownTaken(0), myOverride(0), myPosted(0)
{
    // An explicit size of 1 or more wins over the environment variable; a missing or non-positive
    // variable falls back to 5120.
    if (size < 1)
    {
        const char *env = UTgetEnv("KELVO_UI_QUEUE_SIZE");
        size = env ? UTleadingInt(env) : 0;
        if (size < 1)
            size = 5120;
    }
    // The cap holds for the starting size alone: grow() may still double it, twice at most, so
    // 32767 can become 131068.
    if (size > 32767)
        size = 32767;
    mySize = size;
    myRing = static_cast<UI_Event *>(calloc(size_t(mySize), sizeof(UI_Event)));
    if (!myRing)
    {
        UTprintError("%s: %s\n", "UI_Queue alloc failed",
                     std::strerror(errno));
        abort();
    }
    sizeCounts();
}

// Frees the ring and nothing else: listeners get no UI_CLOSE here, and the generators, listeners
// and grabs are not owned. After shutdown() the pointer is already null, which free() accepts.
UI_Queue::~UI_Queue()
{
    free(myRing);
    myRing = nullptr;
}

// Counts void records too, since they hold their places until they are passed or compacted. With
// size 8, read 6 and write 2 the result is (2 - 6 + 8) % 8 = 4; adding mySize keeps the remainder
// from going negative.
int UI_Queue::getUnread() const
{
    if (!myRing)
        return 0;
    return (myWrite - myRead + mySize) % mySize;
}

// Cancels a waiting record without moving any other, so callers can go on walking the ring by
// index. The record must still have its target: the redraw count and the table are both lowered
// through it, which is why it is cleared after them.
void UI_Queue::voidRecord(UI_Event &e)
{
    if (e.target && (e.type == UI_REDRAW || e.type == UI_REDRAW_INPLACE))
        e.target->decPendingRedraws();
    countRecord(e, -1);
    e.target = nullptr;
    myVoidCount++;
}

// The table length is a power of two because the probes wrap with a mask. A ring of 5120 needs
// 20480 slots and gets 32768. A slot depends on the mask, so a larger table means placing the old
// entries anew.
void UI_Queue::sizeCounts()
{
    size_t want = 16;
    while (want < 4 * size_t(mySize))
        want *= 2;
    if (myCounts.size() >= want)
        return;
    std::vector<TargetCount> old;
    old.swap(myCounts);
    myCounts.assign(want, TargetCount());
    for (const TargetCount &c : old)
        if (c.target)
            myCounts[countSlot(c.target)] = c;
}

// The slot of target, or the free slot where it would go.
size_t UI_Queue::countSlot(const UI_Object *target) const
{
    const size_t mask = myCounts.size() - 1;
    size_t i = size_t((uintptr_t(target) >> 4) * 0x9E3779B97F4A7C15ull) & mask;
    while (myCounts[i].target && myCounts[i].target != target)
        i = (i + 1) & mask;
    return i;
}

const UI_Queue::TargetCount *UI_Queue::findCount(const UI_Object *target) const
{
    if (!target || myCounts.empty())
        return nullptr;
    const TargetCount &c = myCounts[countSlot(target)];
    // An object can have a slot merely because records carry it as their value; with no record
    // aimed at it, it counts as not found here.
    return c.target && c.records > 0 ? &c : nullptr;
}

void UI_Queue::countRecord(const UI_Event &e, int delta)
{
    if (!e.target || myCounts.empty())
        return;
    // In-place redraws raise records but not redraws. When target and value are the same object,
    // both calls meet in one slot, which stays in use until the second has lowered it.
    countObject(e.target, delta, e.type == UI_REDRAW ? delta : 0, 0);
    if (e.value)
        countObject(e.value, 0, 0, delta);
}

// Adds the deltas to the object's slot, claims a free slot on the first count and gives it back on
// the last. Giving back may move other entries, so a TargetCount reference or pointer must not be
// used after this call.
void UI_Queue::countObject(const UI_Object *key, int records, int redraws,
                           int values)
{
    const size_t mask = myCounts.size() - 1;
    size_t i = countSlot(key);
    TargetCount &c = myCounts[i];
    if (!c.target)
    {
        // Lowering an object that has no slot does nothing, so no entry starts with a negative
        // count.
        if (records < 0 || values < 0)
            return;
        c.target = key;
    }
    c.records += records;
    c.redraws += redraws;
    c.values += values;
    // The redraws are part of the records, so they need no test of their own.
    if (c.records > 0 || c.values > 0)
        return;
    // The last record went: the slot is freed and the entries after it in
    // its run move back into the places their probes pass.
    for (size_t j = i;;)
    {
        j = (j + 1) & mask;
        if (!myCounts[j].target)
            break;
        const size_t home =
            size_t((uintptr_t(myCounts[j].target) >> 4) * 0x9E3779B97F4A7C15ull) & mask;
        // An entry may stay if its home lies after the hole, as its probe then never crosses it.
        // With the hole at 3 and an entry at 5, home 4 stays, while home 2 moves to 3 and the hole
        // becomes 5. The second form serves a run that wraps: hole 14, entry at 1, home 15 stays.
        const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!between)
        {
            myCounts[i] = myCounts[j];
            i = j;
        }
    }
    myCounts[i] = TargetCount();
}

// Stores a copy of the event at the write index. With replace set, waiting records of the same
// type and target are voided first, whatever their handler, so the new record takes a place at the
// end and not that of the old one.
int UI_Queue::queueEvent(const UI_Event &event, int replace)
{
    if (!myRing)
        return 0;
    if (replace && findCount(event.target))
    {
        for (int i = myRead; i != myWrite; i = (i + 1) % mySize)
        {
            UI_Event &e = myRing[i];
            if (e.target && e.type == event.type && e.target == event.target)
                voidRecord(e);
        }
    }
    const int unread = getUnread();
    // Once the ring may grow no more, the other records leave a reserve
    // for timer and input records: a flood of records that handlers queue
    // drops its own and never the timer that runs the frames, nor the
    // input that lets a user stop it.
    const bool vital = event.type == UI_TIMER || (event.type & UI_INPUT_EVENT);
    // One slot stays empty, because equal read and write indexes mean an empty ring. After two
    // growths from 5120 the size is 20480: timer and input records may fill 20479 places, the
    // others stop at 20479 - 1280 = 19199.
    const int limit = mySize - 1 - (myFullCount >= 2 && !vital ? mySize / 16 : 0);
    if (unread >= limit)
    {
        // Compaction walks the ring: it runs only while void records are
        // there to reclaim, so a full ring refuses a record at once.
        if (myVoidCount > 0 && !UTgetEnv("GLIMRA_UI_QUEUE_DEBUG1"))
            compact();
        // The first two times the ring is still full after compaction it doubles; from the third
        // time on the record is dropped. The count is not reset when the ring empties, so growth
        // ends for good.
        if (getUnread() >= limit)
        {
            if (myFullCount < INT_MAX)
                myFullCount++;
            if (myFullCount >= 3)
            {
                dropped();
                return 0;
            }
            grow();
        }
    }
    if (myDropping)
        endDropping(0);
    myRing[myWrite] = event;
    myWrite = (myWrite + 1) % mySize;
    countRecord(event, 1);
    return 1;
}

void UI_Queue::dropped()
{
    myLastDropMs = SYSgetProcessMs();
    if (myDropping)
    {
        myDroppedSince++;
        return;
    }
    // The first record dropped says so; the others dropped while the
    // ring stays full are told as one count once it takes records again.
    myDropping = 1;
    myDroppedSince = 0;
    UTprintError("%s::queueEvent event queue full. Event dropped.\n", "UI_Queue");
}

void UI_Queue::endDropping(int now)
{
    // Without now, a second must have passed since the latest drop. A ring that keeps switching
    // between full and not full thus stays in one dropping period and adds to one count instead of
    // printing a message each time.
    if (!now && SYSgetProcessMs() - myLastDropMs < 1000)
        return;
    myDropping = 0;
    if (myDroppedSince > 0)
        UTprintError("%s::queueEvent event queue full. %lld more events dropped.\n",
                     "UI_Queue", myDroppedSince);
    myDroppedSince = 0;
}

// Squeezes out the void records and returns how many went. For A, void, B, void, C from index 0
// with the pass end at 3, the live records land at 0, 1 and 2, the pass end becomes 2, the write
// index 3, and the result is 2.
int UI_Queue::compact()
{
    // Slide the live records toward the read index, keeping their order.
    // The pass end keeps marking the same live records: it moves back by
    // the number of void records that lay before it, so it never passes
    // the write index.
    int passOffset = (myPassEnd - myRead + mySize) % mySize;
    int unread = getUnread();
    // Outside a pass, deliverOne() can move the read index beyond an old pass end. With size 8,
    // read 5 and pass end 4 the offset comes out as 7, so it is cut to the unread count.
    if (passOffset > unread)
        passOffset = unread;
    int dst = myRead;
    int newPass = -1;
    int k = 0;
    for (int i = myRead; i != myWrite; i = (i + 1) % mySize, k++)
    {
        // Tested before void records are skipped, so a pass end that sits on a void record is
        // still carried over.
        if (k == passOffset)
            newPass = dst;
        if (!myRing[i].target)
            continue;
        if (dst != i)
            myRing[dst] = myRing[i];
        dst = (dst + 1) % mySize;
    }
    // A pass end equal to the write index is not met inside the loop; it maps to the new write
    // index.
    if (newPass < 0)
        newPass = dst;
    int removed = (myWrite - dst + mySize) % mySize;
    myWrite = dst;
    myVoidCount = 0;
    myPassEnd = newPass;
    return removed;
}

// Doubles the ring. The block may move, so references into it die here, and records are shifted as
// raw bytes, so UI_Event has to remain trivially copyable. The added space is not cleared, as
// nothing outside the read to write range is looked at.
void UI_Queue::grow()
{
    int oldSize = mySize;
    int newSize = oldSize * 2;
    UI_Event *ring = static_cast<UI_Event *>(
        realloc(myRing, size_t(newSize) * sizeof(UI_Event)));
    if (!ring)
    {
        UTprintError("%s: %s\n", "UI_Queue realloc failed",
                     std::strerror(errno));
        abort();
    }
    myRing = ring;
    mySize = newSize;
    sizeCounts();
    // In a wrapped ring the part from the read index to the old end moves to the new end, and the
    // part before the write index stays. From size 8 with read 3 and write 2, records 3 to 7 go to
    // 11 to 15 and read becomes 11; a pass end of 5 becomes 13, one of 1 stays.
    if (myRead > myWrite)
    {
        int added = newSize - oldSize;
        memmove(myRing + myRead + added, myRing + myRead,
                size_t(oldSize - myRead) * sizeof(UI_Event));
        if (myPassEnd > myWrite)
            myPassEnd += added;
        myRead += added;
    }
}

// Sends one pointer record to the hub under two event kinds, 0 and the pointer kind. Positions go
// out in screen coordinates when a primary generator can convert them, otherwise as they came, and
// are narrowed to 16 bits.
static void hubMouseRecord(UI_Queue *q, UI_DeviceState *state)
{
    UI_HubRecord rec;
    memset(&rec, 0, sizeof(rec));
    int x = state->x, y = state->y;
    UI_EventGenerator *g = q->getPrimaryGenerator();
    if (g)
        g->clientToScreen(state->window, x, y);
    rec.x = int16_t(x);
    rec.y = int16_t(y);
    rec.buttons = state->buttons;
    rec.flags = ((state->modifiers & UI_MOD_ALT) ? 1 : 0) |
                ((state->modifiers & UI_MOD_CTRL) ? 2 : 0);
    UTgetInputEvents()->dispatch(&rec, 0);
    UTgetInputEvents()->dispatch(&rec, UI_HUB_POINTER_EVENTS);
}

static void hubWheelRecord(UI_Queue *q, UI_DeviceState *state)
{
    UI_HubRecord rec;
    memset(&rec, 0, sizeof(rec));
    int x = state->x, y = state->y;
    UI_EventGenerator *g = q->getPrimaryGenerator();
    if (g)
        g->clientToScreen(state->window, x, y);
    rec.x = int16_t(x);
    rec.y = int16_t(y);
    rec.buttons = state->buttons;
    rec.delta = state->value;
    UTgetInputEvents()->dispatch(&rec, UT_INPUT_WHEEL);
}

// Takes packets in batches of up to 64 and asks again until a batch comes back empty, so a backlog
// larger than the array is emptied in one call.
void UIdispatchTabletPackets()
{
    UT_TabletPacket packets[64];
    int n;
    while ((n = SYStakeTabletPackets(packets, 64)) > 0)
        for (int i = 0; i < n; i++)
            UTgetInputEvents()->dispatch(&packets[i], UT_INPUT_TABLET_PACKET);
}

// Maps separate key ranges onto separate hub numbers: 1 to 26 give 11 to 36, 27 to 36 give 1 to
// 10, and 90 to 100 give 39 to 49. Key 5 becomes 15, key 30 becomes 4 and key 95 becomes 44.
int UIhubKeyNumber(int key)
{
    if (key >= 1 && key <= 26)
        return key + 10;
    if (key >= 27 && key <= 36)
        return key - 26;
    if (key == UI_KEY_COMMA)
        return 37;
    if (key == UI_KEY_PERIOD)
        return 38;
    if (key >= 90 && key <= 100)
        return key - 51;
    return 0;
}

// 1 when the hub took the event (distribution ends).
int UI_Queue::hubFilter(int type, UI_DeviceState *state)
{
    switch (type)
    {
    case UI_BUTTON:
    case UI_MOTION:
        // This writes into the caller's state, so the records queued from it afterwards carry the
        // same neutral key and value.
        state->key = 0xFFFF;
        state->value = 0;
        hubMouseRecord(this, state);
        return 0;
    case UI_KEYBOARD:
        if (state->key == UI_KEY_ESCAPE)
            return 0;
        if ((state->key == UI_KEY_ALT || state->key == UI_KEY_RALT) &&
            state->value != 0)
            return 0;
        if (state->modifiers & UI_MOD_ALT)
            return 0;
        // Plain typing belongs to the keyboard devices that listen at the
        // hub. A key none of them took (no device listens, or every one
        // passed on the key that went down just before) reaches the UI, so
        // that single-key commands of the application work beside panels
        // with hot keys.
        if (!UTgetInputEvents()->hasCallbacks(0))
            return 0;
        if (state->key == myHubDownKey && !myHubDownTaken)
            return 0;
        return 1;
    case UI_KEYUPDOWN:
    {
        if (state->key == UI_KEY_ESCAPE)
            return 0;
        int down = state->value != 0;
        int key = state->key;
        UI_HubRecord rec;
        memset(&rec, 0, sizeof(rec));
        rec.kind = UIhubKeyNumber(key);
        int flags = down ? 4 : 0;
        // The press of Alt itself counts as Alt held, even if the modifiers do not show it yet.
        // The same goes for Ctrl below.
        if ((state->modifiers & UI_MOD_ALT) ||
            ((key == UI_KEY_ALT || key == UI_KEY_RALT) && down))
            flags |= 1;
        if ((state->modifiers & UI_MOD_CTRL) ||
            ((key == UI_KEY_CTRL || key == UI_KEY_RCTRL) && down))
            flags |= 2;
        rec.flags = flags;
        // With Alt in play the hub is not asked and the event goes on to the UI; the remembered
        // down key stays as it was.
        if (flags & 1)
            return 0;
        int taken = UTgetInputEvents()->dispatch(&rec, 0);
        // Releases leave the remembered key alone, so the typed character that follows a press is
        // still judged by that press.
        if (down)
        {
            myHubDownKey = key;
            myHubDownTaken = taken > 0;
        }
        // Taken or not, a key transition that was offered to the hub goes no further; an untaken
        // key reaches the UI through its UI_KEYBOARD event.
        return 1;
    }
    }
    return 0;
}

// Routes one event. Wheel and tablet events end at the hub and are never queued; the others pass
// the button filter and the hub filter, then go to the top grab or to the listeners. The state may
// be null, and it may be changed on the way.
void UI_Queue::distributeEvent(int type, UI_DeviceState *state)
{
    if (!myRing)
        return;
    // Input may reach the hub's devices here, before it is queued: work
    // that waited for the first frame is done before any input is seen.
    if ((type & UI_INPUT_EVENT) && !myFirstFrameDone)
        runFirstFrameTasks();
    UI_DeviceState zero;
    if (!state)
        state = &zero;
    if (type == UI_WHEEL)
    {
        hubWheelRecord(this, state);
        return;
    }
    if (type == UI_TABLET)
    {
        UIdispatchTabletPackets();
        return;
    }
    if (type == UI_BUTTON || type == UI_MOTION)
    {
        if (type == UI_BUTTON)
        {
            int b = state->buttons;
            // Sets with more than one button are ignored and leave theLastButtons as it is. If 1
            // is held and 3 arrives, nothing is queued and later motion still reports 1.
            if (b != 0 && b != 1 && b != 2 && b != 4)
                return;
            if (b == theLastButtons)
                return;
            theLastButtons = b;
        }
        // Motion gets the last accepted set instead of its own, so it agrees with the button
        // events handlers have been sent.
        state->buttons = uint16_t(theLastButtons);
    }
    // While the text entry count is not zero the hub is passed over, so typed keys go straight to
    // the UI.
    if (myTextEntry == 0 && hubFilter(type, state))
        return;
    // The top grab gets input events without being asked for its interest. Timer events are not
    // input and go on to the listeners even during a grab.
    if (!myGrabs.empty() && (type & UI_INPUT_EVENT))
    {
        UI_Object *top = myGrabs.back();
        UI_Event e(type, top, top, state);
        queueEvent(e, 0);
        return;
    }
    // Walked by index without a copy (no allocation per event); a listener
    // that its interest test removes only shortens the walk.
    for (size_t i = 0; i < myListeners.size(); i++)
    {
        UI_Object *l = myListeners[i];
        if (!l->interestingEvent(type, state))
            continue;
        UI_Event e(type, l, l, state);
        // Only a queued redraw is owed: a record the full ring dropped
        // would leave the count above the records for good.
        if (queueEvent(e, 0) && (type == UI_REDRAW || type == UI_REDRAW_INPLACE))
            l->incPendingRedraws();
        // When another listener is redrawn during a grab, the grab holder gets a UI_OPEN queued
        // behind that redraw, so it is handled after it.
        if (type == UI_REDRAW && !myGrabs.empty() && l != myGrabs.back())
        {
            UI_Object *top = myGrabs.back();
            UI_Event open(UI_OPEN, top, top);
            queueEvent(open, 0);
        }
    }
}

void UI_Queue::deliverAt(int index)
{
    // Deliver a copy: the handler may queue enough records to move the ring.
    UI_Event copy = myRing[index];
    // The read index moves on before the handler runs. A handler that delivers events itself then
    // starts at the next record and does not get this one again.
    myRead = (index + 1) % mySize;
    if (!copy.target)
    {
        myVoidCount--;
        return;
    }
    // Counted out before the call, so hasEvent() asked from inside the handler tells of other
    // waiting records and not of the one in progress.
    countRecord(copy, -1);
    if ((copy.type & UI_INPUT_EVENT) && !myFirstFrameDone)
        runFirstFrameTasks();
    const int defers =
        copy.type == UI_VALUE_CHANGE || copy.type == UI_REDRAW_INPLACE;
    // A depth and not a flag, because a handler may deliver further records: the end of an inner
    // delivery must not end the outer one's deferral.
    myDeferDepth += defers;
    (copy.target->*copy.handler)(&copy);
    myDeferDepth -= defers;
}

// Returns 1 when a record was consumed, even if it was void and no handler ran.
int UI_Queue::deliverOne()
{
    if (!myRing || myRead == myWrite)
        return 0;
    deliverAt(myRead);
    return 1;
}

void UI_Queue::deliverPass()
{
    if (!myRing)
        return;
    // The end is fixed at the start, so records that handlers queue wait for the next pass and a
    // handler that queues itself again cannot keep this one running. compact() and grow() move the
    // mark along with the records.
    myPassEnd = myWrite;
    while (myRing && myRead != myPassEnd)
        deliverAt(myRead);
    if (myFirstFrameDrawn && !myFirstFrameDone)
        runFirstFrameTasks();
}

void UI_Queue::runAfterFirstFrame(std::function<void()> task)
{
    if (!task)
        return;
    if (myFirstFrameDone)
        task();
    else
        myFirstFrameTasks.push_back(std::move(task));
}

void UI_Queue::runFirstFrameTasks()
{
    // Set before the tasks run: a task that calls runAfterFirstFrame(), or that causes input to be
    // delivered, then finds the work marked as done and does not start this again.
    myFirstFrameDone = 1;
    // A task may give further tasks: those run at once.
    std::vector<std::function<void()>> tasks;
    // Swapping the list out keeps the vector being walked from changing under the loop.
    tasks.swap(myFirstFrameTasks);
    for (std::function<void()> &t : tasks)
        t();
}

int UI_Queue::pollGenerators()
{
    int any = 0;
    // The size is read again on each round, so a generator added by a dispatch is polled in this
    // same call.
    for (size_t i = 0; i < myGenerators.size(); i++)
    {
        UI_EventGenerator *g = myGenerators[i];
        if (g->eventsWaiting())
        {
            any = 1;
            g->dispatchPending();
        }
    }
    return any;
}

// Unlike pollGenerators(), this does not ask whether events wait, and it walks a copy, so
// generators added meanwhile are left for a later call.
void UI_Queue::dispatchAll()
{
    std::vector<UI_EventGenerator *> gens(myGenerators);
    for (UI_EventGenerator *g : gens)
        g->dispatchPending();
}

void UI_Queue::waitForWake()
{
    // A wake that came before this call is found in the flag, and the loop does not sleep through
    // it. Several wakes before the clearing below count as one, so the caller has to look at its
    // work again after returning.
    if (!myPosted.load(std::memory_order_acquire))
        myWakeLock.lock();
    myPosted.store(0, std::memory_order_relaxed);
}

void UI_Queue::wake()
{
    // The release store pairs with the acquire load in waitForWake(), so what the waking thread
    // wrote beforehand is visible to the loop once it sees the flag.
    myPosted.store(1, std::memory_order_release);
    myWakeLock.unlock();
}

void UI_Queue::postTimer()
{
    if (!fireTimeout())
        return;
    UI_DeviceState st;
    if (myPrimary)
        myPrimary->getDeviceState(st, 0);
    // A timer record names no window, so purgeWindow() for a real window leaves it in the ring.
    st.window = 0;
    distributeEvent(UI_TIMER, &st);
}

void UI_Queue::eventLoop()
{
    if (myGenerators.empty())
    {
        UI_Manager::errorMessage(nullptr, UI_MESSAGE_ERROR,
                                 "%s::eventLoop invoked with no event "
                                 "generators.",
                                 "UI_Queue");
        return;
    }
    if (!myFirstFrameDone)
        runFirstFrameTasks();
    while (myRing)
    {
        deliverPass();
        if (!myRing)
            return;
        int any = pollGenerators();
        if (!any)
        {
            // A due timer puts its record in the ring before the test below, so the loop does not
            // go to sleep on it.
            postTimer();
            if (myRing && myRead == myWrite)
                waitForWake();
        }
        // Checked again because the time may have run out during the sleep, and also after a round
        // that found events, so steady input cannot hold the timer back.
        postTimer();
    }
}

// Runs the queue for a caller that keeps its own loop. With poll set it may sleep until woken when
// no generator has events and the ring is empty; with poll 0 it just delivers what waits.
void UI_Queue::processEvents(int poll)
{
    if (!myRing)
        return;
    if (poll)
    {
        int any = pollGenerators();
        if (!any)
        {
            postTimer();
            // Without a generator nothing could ever wake the wait.
            if (myRing && myRead == myWrite && !myGenerators.empty())
                waitForWake();
        }
        postTimer();
    }
    // Handlers may queue new records during each pass; the limit of 100 returns control to the
    // caller even if they never stop.
    for (int pass = 0; pass < 100 && myRing && myRead != myWrite; pass++)
        deliverPass();
}

void UI_Queue::shutdown(int sendClose)
{
    if (myTimeoutState.load(std::memory_order_acquire) == UI_TIMEOUT_SHUT_DOWN)
        return;
    if (sendClose)
    {
        UI_Event e(UI_CLOSE, nullptr, nullptr);
        e.source = UI_Object::getManager();
        // A close handler may remove other listeners, so the walk uses a copy and looks each one
        // up in the live list before calling it.
        std::vector<UI_Object *> listeners(myListeners);
        for (UI_Object *l : listeners)
            if (std::find(myListeners.begin(), myListeners.end(), l) !=
                myListeners.end())
                l->handleEvent(&e);
        // Stored after the close handlers and before the last passes: from here setTimeout() is
        // refused, and a nested shutdown() from a handler returns at once.
        myTimeoutState.store(UI_TIMEOUT_SHUT_DOWN, std::memory_order_release);
        for (int pass = 0; pass < 100 && myRing && myRead != myWrite; pass++)
            deliverPass();
    }
    free(myRing);
    // Records still waiting are discarded. The null ring ends eventLoop() and any running pass,
    // and makes later queueEvent() calls return 0.
    myRing = nullptr;
    myRead = myWrite = myPassEnd = 0;
    myVoidCount = 0;
    if (myDropping)
        endDropping(1);
    // The entries are cleared but the length is kept, since countSlot() derives its mask from it.
    myCounts.assign(myCounts.size(), TargetCount());
}

// The first generator becomes the primary. A generator stays registered even if open() reports
// failure; the result is simply passed on. It is not owned, and it is given its queue before
// open() so that opening can already use it.
int UI_Queue::addGenerator(UI_EventGenerator *g)
{
    if (!g)
        return 0;
    myGenerators.push_back(g);
    g->setQueue(this);
    int r = g->open();
    if (myGenerators.size() == 1)
        myPrimary = g;
    myGeneratorCount = int(std::count_if(
        myGenerators.begin(), myGenerators.end(),
        [](const UI_EventGenerator *e) { return !e->wakesQueue(); }));
    // The primary's thread learns that a polled generator has joined.
    if (myPrimary && myPrimary != g)
        myPrimary->wake();
    return r;
}

void UI_Queue::removeGenerator(UI_EventGenerator *g)
{
    auto it = std::find(myGenerators.begin(), myGenerators.end(), g);
    if (it == myGenerators.end())
        return;
    g->close();
    myGenerators.erase(it);
    myGeneratorCount = int(std::count_if(
        myGenerators.begin(), myGenerators.end(),
        [](const UI_EventGenerator *e) { return !e->wakesQueue(); }));
    // The longest-registered generator that remains takes over as primary, or none.
    if (myPrimary == g)
        myPrimary = myGenerators.empty() ? nullptr : myGenerators.front();
}

// Duplicates are not filtered: an object added twice is asked twice and can get two records per
// event.
void UI_Queue::addListener(UI_Object *o)
{
    if (o)
        myListeners.push_back(o);
}

void UI_Queue::removeListener(UI_Object *o)
{
    auto it = std::find(myListeners.begin(), myListeners.end(), o);
    if (it != myListeners.end())
        myListeners.erase(it);
}

void UI_Queue::pushGrab(UI_Object *o, int push)
{
    if (push)
    {
        if (o)
            myGrabs.push_back(o);
        return;
    }
    if (myGrabs.empty())
        return;
    // A null object pops whatever is on top. A named one is popped only from the top, so nested
    // grabs have to be released in reverse order.
    if (!o || myGrabs.back() == o)
        myGrabs.pop_back();
}

void UI_Queue::objectGone(UI_Object *o)
{
    if (!o)
        return;
    // The count saves the walk when nothing is aimed at the object. Records that merely carry it
    // as their value are the business of valueGone().
    if (myRing && findCount(o))
        for (int i = myRead; i != myWrite; i = (i + 1) % mySize)
            if (myRing[i].target == o)
                voidRecord(myRing[i]);
    // A destroyed object can no longer listen or hold the grab.
    removeListener(o);
    myGrabs.erase(std::remove(myGrabs.begin(), myGrabs.end(), o),
                  myGrabs.end());
    // A copy, because a listener may change the list while it handles the news.
    std::vector<UI_Object *> listeners(myListeners);
    for (UI_Object *l : listeners)
        l->objectDeleted(o);
}

void UI_Queue::valueGone(const UI_Object *v)
{
    // The count answers at once for a value no record carries (the common
    // case): only a value still waiting to be announced costs a walk.
    if (!myRing || !v || myCounts.empty())
        return;
    // Read before the walk and not after: voiding records can free this slot or move another entry
    // into it.
    const TargetCount &c = myCounts[countSlot(v)];
    if (!c.target || c.values <= 0)
        return;
    for (int i = myRead; i != myWrite; i = (i + 1) % mySize) {
        myValueWalkSteps++;
        if (myRing[i].target && myRing[i].value == v)
            voidRecord(myRing[i]);
    }
}

// A null handler matches any handler; otherwise only records that would call that very method are
// voided.
void UI_Queue::cancelEvents(int type, UI_Object *target,
                            UI_EventMethod handler)
{
    if (!myRing || !findCount(target))
        return;
    for (int i = myRead; i != myWrite; i = (i + 1) % mySize)
    {
        UI_Event &e = myRing[i];
        if (e.target && e.type == type && e.target == target &&
            (!handler || e.handler == handler))
            voidRecord(e);
    }
}

void UI_Queue::purgeWindow(UI_NativeWindow w)
{
    if (!myRing)
        return;
    // The count table knows objects and not windows, so this has to walk the whole ring.
    for (int i = myRead; i != myWrite; i = (i + 1) % mySize)
        if (myRing[i].target && myRing[i].state.window == w)
            voidRecord(myRing[i]);
}

int UI_Queue::hasEventsFor(UI_Object *target) const
{
    return myRing && findCount(target) ? 1 : 0;
}

int UI_Queue::hasEvent(int type, UI_Object *target) const
{
    const TargetCount *c = myRing ? findCount(target) : nullptr;
    if (!c)
        return 0;
    // The count covers whole-window redraws alone; a question about UI_REDRAW_INPLACE or another
    // type takes the walk below.
    if (type == UI_REDRAW)
        return c->redraws > 0;
    for (int i = myRead; i != myWrite; i = (i + 1) % mySize)
        if (myRing[i].target == target && myRing[i].type == type)
            return 1;
    return 0;
}

double UI_Queue::fillRatio() const
{
    if (!myRing || mySize <= 0)
        return 0.0;
    // Void records count as used, and since one slot stays free the ratio stays below 1.
    return double(getUnread()) / double(mySize);
}

static void nowOf(struct timeval *tv, int *ok)
{
    *ok = SYSgetMonotonicTime(tv) == 0;
}

// A negative time disarms the timer, and 0 arms it as already due. 1500 ms is kept as 1 s and
// 500000 us.
void UI_Queue::setTimeout(int ms)
{
    if (myTimeoutState.load(std::memory_order_acquire) == UI_TIMEOUT_SHUT_DOWN)
        return;
    struct timeval now;
    int ok;
    nowOf(&now, &ok);
    int armed = ms >= 0;
    if (ms < 0)
        ms = 0;
    myTimerLock.lock();
    myLength.sec = ms / 1000;
    myLength.usec = (ms % 1000) * 1000L;
    myStamp.sec = now.tv_sec;
    myStamp.usec = now.tv_usec;
    myTimeoutState.store(uint8_t(armed ? UI_TIMEOUT_ARMED : UI_TIMEOUT_NONE), std::memory_order_release);
    myTimerLock.unlock();
    // The primary may be waiting with the old time in mind, so it is woken to take the new one
    // into account.
    if (armed && myPrimary)
        myPrimary->wake();
}

int UI_Queue::checkTimeout(UI_TimeoutValue *remaining, struct timeval *now)
{
    remaining->sec = 0;
    remaining->usec = 0;
    if (myTimeoutState.load(std::memory_order_acquire) != UI_TIMEOUT_ARMED)
        return 0;
    int ok;
    nowOf(now, &ok);
    if (!ok)
    {
        UI_Manager::systemError(nullptr, UI_MESSAGE_ERROR, "gettimeofday");
        return 0;
    }
    myTimerLock.lock();
    // The rest is the length minus the time since the stamp, with seconds and microseconds taken
    // apart and then carried. For 1.5 s stamped at 10.9 and asked at 12.1 this gives -1 s and
    // 1300000 us, which the second loop turns into 0 s and 300000 us.
    long sec = myLength.sec - (now->tv_sec - myStamp.sec);
    long usec = myLength.usec - (now->tv_usec - myStamp.usec);
    while (usec < 0)
    {
        usec += 1000000;
        sec--;
    }
    while (usec >= 1000000)
    {
        usec -= 1000000;
        sec++;
    }
    myTimerLock.unlock();
    int due = sec < 0 || (sec == 0 && usec < 1);
    if (due)
        sec = usec = 0;
    remaining->sec = sec;
    remaining->usec = usec;
    return due;
}

int UI_Queue::fireTimeout()
{
    if (myTimeoutState.load(std::memory_order_acquire) != UI_TIMEOUT_ARMED)
        return 0;
    UI_TimeoutValue rem;
    struct timeval now;
    // Called without the lock, as checkTimeout() takes and releases myTimerLock itself.
    int due = checkTimeout(&rem, &now);
    myTimerLock.lock();
    // The rest becomes the new length and now the new stamp, which leaves the deadline where it
    // was: 1.5 s after 0.4 s have passed turns into 1.1 s from now.
    myLength = rem;
    myStamp.sec = now.tv_sec;
    myStamp.usec = now.tv_usec;
    // One shot: a handler that wants another timer event has to call setTimeout() again.
    if (due)
        myTimeoutState.store(UI_TIMEOUT_NONE, std::memory_order_release);
    myTimerLock.unlock();
    return due;
}

// Looks without firing: a timer that is due still reports as armed, with zero time left, until
// fireTimeout() takes it. The pointer may be null if just the state is wanted.
int UI_Queue::getTimeout(UI_TimeoutValue *remaining)
{
    UI_TimeoutValue rem;
    struct timeval now;
    checkTimeout(&rem, &now);
    if (remaining)
        *remaining = rem;
    return myTimeoutState.load(std::memory_order_acquire);
}

void UI_Queue::setUpDownInterest(void *word, int on)
{
    for (UI_EventGenerator *g : myGenerators)
        g->upDownInterest(word, on);
}

void UI_Queue::setIndicator(void *feel, void *word)
{
    for (UI_EventGenerator *g : myGenerators)
        g->setIndicator(feel, word);
}

// Asks the listeners in the order they were added, with event type 0 and a state that has just the
// window set, and returns the first that shows interest.
UI_Object *UI_Queue::findListenerFor(UI_NativeWindow w)
{
    UI_DeviceState st;
    st.window = w;
    for (UI_Object *l : myListeners)
        if (l->interestingEvent(0, &st))
            return l;
    return nullptr;
}

// The override flag flips; the object that the input-event hub names as
// its receiver (the transport's current-frame value) tells its dependents
// the new flag and has them drawn again.
void UI_Queue::toggleOverride()
{
    myOverride = uint8_t(!myOverride);
    UI_Object *receiver =
        static_cast<UI_Value *>(UTgetInputEvents()->getFrameValue());
    if (!receiver)
        return;
    UI_DeviceState st;
    st.value = myOverride;
    UI_Event ov(UI_OVERRIDE, nullptr, receiver, &st);
    // Both notices are sent directly and not queued, the flag before the redraw, so dependents
    // already know the new value when they are told to draw.
    receiver->notifyDependents(&ov, 0);
    UI_Event rd(UI_REDRAW, nullptr, receiver);
    receiver->notifyDependents(&rd, 0);
}
