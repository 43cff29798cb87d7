// The one event queue of the program and its main loop: a ring of event
// records, the event generators that produce input, the listeners that
// receive device and timer events, a grab stack and one pending timeout.
#pragma once

#include "input/UT_InputRecord.h"
#include "ui/UI_Event.h"
#include "util/UT_SpinLock.h"

#include <atomic>
#include <functional>
#include <stdint.h>
#include <sys/time.h>
#include <vector>

class UI_EventGenerator;
class UI_Object;

// The queue hands pointer, key and wheel records (UI_HubRecord) and tablet
// packets to the input-event hub.
enum { UI_HUB_POINTER_EVENTS = UT_INPUT_POINTER };

// Hands the queued pen tablet packets to the hub (main loop).
void UIdispatchTabletPackets();

// Hub key number of a toolkit key number (0 for keys the hub ignores).
int UIhubKeyNumber(int key);

// The state of the queue's one-shot timer, as getTimeout() returns it.
enum UI_TimeoutState
{
    UI_TIMEOUT_NONE = 0,
    UI_TIMEOUT_ARMED = 1,
    UI_TIMEOUT_SHUT_DOWN = 13 // the queue is shut down: no timer any more
};

struct UI_TimeoutValue
{
    long sec;
    long usec;
};

class UI_Queue
{
public:
    explicit UI_Queue(int size = 0);
    virtual ~UI_Queue();
    UI_Queue(const UI_Queue &) = delete;
    UI_Queue &operator=(const UI_Queue &) = delete;

    virtual const char *className() const { return "UI_Queue"; }

    // 1 when the event was queued, 0 when it was dropped (no ring, or the
    // ring full and not allowed to grow).
    int queueEvent(const UI_Event &event, int replace);
    void distributeEvent(int type, UI_DeviceState *state);
    void eventLoop();
    void processEvents(int poll);
    void shutdown(int sendClose);

    int addGenerator(UI_EventGenerator *g);
    void removeGenerator(UI_EventGenerator *g);
    UI_EventGenerator *getPrimaryGenerator() const { return myPrimary; }
    // Any thread: the input thread keeps its tick while generators without
    // a thread of their own need the loop woken to be polled. Generators
    // that wake the queue themselves are not counted.
    int getGeneratorCount() const { return myGeneratorCount.load(); }

    void addListener(UI_Object *o);
    void removeListener(UI_Object *o);
    int getListenerCount() const { return int(myListeners.size()); }

    void pushGrab(UI_Object *o, int push);
    UI_Object *getGrab() const
    {
        return myGrabs.empty() ? nullptr : myGrabs.back();
    }

    void objectGone(UI_Object *o);
    // Drops every waiting record that names v as its changed value: once v
    // is destroyed no handler may be given it.
    void valueGone(const UI_Object *v);
    void cancelEvents(int type, UI_Object *target, UI_EventMethod handler);
    void purgeWindow(UI_NativeWindow w);
    // 1 when a record for target waits in the ring.
    int hasEventsFor(UI_Object *target) const;
    // 1 when a record of that type for target waits in the ring. The
    // queue counts each target's waiting records and whole-window redraws
    // as it queues, voids and delivers them: the answer for a target
    // without records, and for redraws, takes no walk over the ring.
    int hasEvent(int type, UI_Object *target) const;
    double fillRatio() const;

    void setTimeout(int ms);
    int getTimeout(UI_TimeoutValue *remaining);
    int fireTimeout();
    int getTimeoutState() const
    {
        return myTimeoutState.load(std::memory_order_acquire);
    }

    // Any thread: lets a sleeping loop resume.
    void wake();

    void setUpDownInterest(void *word, int on);
    void setIndicator(void *feel, void *word);

    // The loop's steps, one by one.
    int pollGenerators();
    void dispatchAll();
    void waitForWake();
    void deliverPass();
    int deliverOne();
    UI_Object *findListenerFor(UI_NativeWindow w);
    void toggleOverride();
    int getOverride() const { return myOverride; }

    // 1 while a value change or a queued in-place redraw is delivered:
    // feels drawn alone then become their window's damage, drawn once
    // after them (UI_Window::addDamage).
    int defersDrawing() const { return myDeferDepth > 0; }

    // Start-up work nobody sees before the first frame (content of hidden
    // windows, housekeeping) waits for it: the tasks run in the order
    // given once a whole window has been drawn and the pass that drew it
    // ends, or before the first input event is distributed or delivered,
    // or when the event loop starts, whichever comes first. A task given after that
    // runs at once.
    void runAfterFirstFrame(std::function<void()> task);
    // A whole window was drawn.
    void firstFrameDrawn() { myFirstFrameDrawn = 1; }
    int hasFirstFrameTasks() const { return !myFirstFrameTasks.empty(); }

    int getTextEntryCount() const { return myTextEntry; }
    void changeTextEntryCount(int delta) { myTextEntry += delta; }

    // Ring inspection.
    int hasRing() const { return myRing != nullptr; }
    int getSize() const { return mySize; }
    int getUnread() const;
    int getFullCount() const { return myFullCount; }
    // The records the walks for dying values have looked at, all told.
    long long getValueWalkSteps() const { return myValueWalkSteps; }

    // The last mouse-button set of the button filter (process-wide).
    static int getLastButtons();
    static void resetLastButtons();

private:
    void deliverAt(int index);
    int compact();
    void grow();
    void postTimer();
    int checkTimeout(UI_TimeoutValue *remaining, struct timeval *now);
    int hubFilter(int type, UI_DeviceState *state);
    void voidRecord(UI_Event &e);

    // The live records of one object in the ring: all those aimed at it,
    // its whole-window redraws (UI_REDRAW), and those that carry it as
    // their changed value.
    struct TargetCount
    {
        const UI_Object *target = nullptr; // null: a free slot
        int records = 0;
        int redraws = 0;
        int values = 0;
    };
    // An open-addressed table of the objects that live records name (a
    // record names at most two: its target and its value), at least four
    // times the ring's size (so that a free slot always ends a probe),
    // grown with the ring: counting takes no heap call.
    void sizeCounts();
    size_t countSlot(const UI_Object *target) const;
    const TargetCount *findCount(const UI_Object *target) const;
    void countRecord(const UI_Event &e, int delta);
    void countObject(const UI_Object *key, int records, int redraws,
                     int values);
    std::vector<TargetCount> myCounts;

    std::vector<UI_EventGenerator *> myGenerators;
    std::vector<UI_Object *> myListeners;
    std::vector<UI_Object *> myGrabs;
    UI_EventGenerator *myPrimary;
    std::atomic<int> myGeneratorCount{0};
    UI_TimeoutValue myStamp;
    UI_TimeoutValue myLength;
    // Read by the input thread's generator while the loop arms it: the
    // state is published with release and read with acquire, the stamp and
    // length beside it stay under myTimerLock.
    std::atomic<uint8_t> myTimeoutState; // a UI_TimeoutState
    UI_Event *myRing;
    UT_SpinLock myTimerLock;
    UT_SpinLock myWakeLock;
    int myPassEnd;
    int myWrite;
    int myRead;
    int mySize;
    int myFullCount;
    // Void records between the read and the write index.
    int myVoidCount = 0;
    long long myValueWalkSteps = 0;
    // Records dropped while the ring was full: the first is told at once,
    // the rest as one count once the ring takes records again a second
    // after the latest drop (or at shutdown).
    void dropped();
    void endDropping(int now);
    int myDropping = 0;
    long long myDroppedSince = 0;
    long long myLastDropMs = 0;
    int myTextEntry;
    // The last key that went down through the hub and whether a keyboard
    // device there took it: its typed character follows it.
    int myHubDownKey;
    int myHubDownTaken;
    uint8_t myOverride;
    int myDeferDepth = 0;
    void runFirstFrameTasks();
    std::vector<std::function<void()>> myFirstFrameTasks;
    int myFirstFrameDrawn = 0;
    int myFirstFrameDone = 0;
    // Set by wake() on any thread before it releases myWakeLock, cleared by
    // the loop once it has woken.
    std::atomic<uint8_t> myPosted;
};
