// The input thread: it owns the native windows and the platform's input
// events, turns them into device-state records in a locked ring of its own
// and wakes the main loop. NT_EventGenerator starts it and hands its
// records to the event queue.
#pragma once

#include "render/RE_Window.h"
#include "sys/SYS_Display.h"
#include "ui/UI_EventGenerator.h"
#include "util/UT_Callback.h"
#include "util/UT_SpinLock.h"
#include "util/UT_Thread.h"

#include <atomic>
#include <bitset>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RE_Server;
class UI_Queue;

enum { UI_INPUT_RING_SIZE = 10240 };

// While the pointer is locked to a window, keys go to the window that had
// them when the lock began (windows that follow the pointer set it).
void UIsetPointerLock(int on);
int UIgetPointerLock();

class UI_GeneratorThread
{
public:
    UI_GeneratorThread();
    virtual ~UI_GeneratorThread();
    UI_GeneratorThread(const UI_GeneratorThread &) = delete;
    UI_GeneratorThread &operator=(const UI_GeneratorThread &) = delete;

    virtual void run() = 0;
    virtual void runWaiting() = 0;
    virtual void enableKeyTracking();
    virtual const char *className() const { return "UI_GeneratorThread"; }

    // Stores a record (consecutive motions collapse into the last one) and
    // wakes the queue. Any thread.
    void queueEvent(int type, const UI_DeviceState &state);
    // Stores a record that a window procedure made (a paint, a size, a
    // move): the pointer snapshot stays as the input left it.
    void queueWindowEvent(int type, const UI_DeviceState &state);
    int drain(UI_DeviceState *dst, int max);
    int hasEvents();
    void reset();
    int getUnread();
    // The state of the last stored record (pointer, buttons, modifiers).
    UI_DeviceState getSnapshot();
    void setQueue(UI_Queue *q) { myQueue = q; }
    int isKeyTracking();

protected:
    void storeRecord(int type, const UI_DeviceState &state, int snapshot);
    // A tracked key went down or up: a KEYUPDOWN record on a real change.
    void keyTransition(int key, int down);

    UT_SpinLock myRingLock;
    UI_DeviceState myCurrent;
    UI_DeviceState mySnapshot;
    std::vector<UI_DeviceState> myRing;
    int myWrite;
    int myRead;
    UI_Queue *myQueue;
    std::unique_ptr<std::bitset<UI_KEY_COUNT>> myKeys;
    std::atomic<int> myKeyTracking;
};

class NT_Clipboard;

// The X input thread; it also answers the render library's window
// requests so that every native window lives on it.
class NT_GeneratorThread : public UI_GeneratorThread, public RE_WindowThread
{
public:
    NT_GeneratorThread();
    ~NT_GeneratorThread() override;

    const char *className() const override { return "NT_GeneratorThread"; }
    void run() override;
    void runWaiting() override;

    void attach(UI_Queue *q, RE_Server *server, NT_Clipboard *clip);
    // Asks run() to end; it returns at its next turn.
    void detach();
    void wake();
    int isRunning() const { return myRunning; }
    // Turns of the thread's loop so far (tests check that an idle thread
    // sleeps).
    long getPassCount() const { return myPasses.load(); }
    long getThreadId() const { return myThreadId; }
    // Returns once run() has opened its display (getThreadId() 1) or
    // failed to (-1).
    void waitStarted();

    // RE_WindowThread
    SYS_WindowId requestCreate(const SYS_WindowRequest &r) override;
    void requestDestroy(SYS_WindowId w) override;
    void requestActivate(SYS_WindowId w) override;
    SYS_Display *getDisplay() override { return myDisplay; }

    // Clipboard ownership, on the thread.
    void requestOwnClipboard();
    // The CLIPBOARD text of another program (main thread; waits at most a
    // second). 1 with the text, 0 when there is none or it is ours.
    int readClipboard(std::string &out);

    // Turns one platform event into records (also used by tests).
    void translate(SYS_InputEvent *e);

private:
    struct Request
    {
        int kind; // 1 create, 2 destroy, 3 activate, 4 own clipboard,
                  // 5 read the clipboard
        std::string text;
        int gotText = 0;
        SYS_WindowRequest create;
        std::string title;
        SYS_WindowId window;
        SYS_WindowId result;
        std::atomic<int> done{0};
    };
    void post(std::shared_ptr<Request> r);
    void runRequests();
    // Marks a request done and wakes the thread waiting for it.
    static void finish(Request &r);
    void setStarted(long id);
    void enterWindow(SYS_WindowId w);
    // Whether a window of the program (its pop-up overlay included) lies
    // at a point of the screen.
    int overOwnWindow(int rootX, int rootY) const;
    void updatePointer(const SYS_InputEvent *e, int flush);
    void readModifiers(const SYS_InputEvent *e);
    int keyNumber(const SYS_InputEvent &e) const;
    void store(int type);
    int getMessage(SYS_InputEvent *e);
    void rearmTimer();
    // The wait of the next turn in ms; sets timerDue when the queue's timer
    // bounds it (and wakes the loop once when the timer is already due).
    int nextWait(int *timerDue);

    // The tick that wakes the loop for polled generators and repeats the
    // wake-up for a due timer; an idle thread looks again after the
    // longer check in case a wake-up went astray.
    static constexpr int theTickMs = 10;
    // How often a wait for the thread looks whether it still runs.
    static constexpr int theRequestCheckMs = 10;
    static constexpr int theIdleCheckMs = 250;
    SYS_WindowId clipboardWindow();

    SYS_Display *myDisplay;
    RE_Server *myServer;
    NT_Clipboard *myClipboard;
    int myWakeFd;
    std::atomic<int> myRunning;
    std::atomic<int> myStop;
    std::atomic<long> myThreadId;
    std::atomic<int> myStarted{0};
    std::mutex myRequestLock;
    std::deque<std::shared_ptr<Request>> myRequests;
    SYS_WindowId myLastPointerWindow;
    SYS_WindowId myKeyWindow;
    SYS_WindowId myCaptureHolder;
    int myCaptured;
    int myPointerMoved;
    SYS_WindowId myClipWindow;
    std::shared_ptr<Request> myClipRead;
    std::atomic<long> myPasses{0};
    int myTimerWoken = 0;
    // The page window of an embedded player whose size changes this
    // thread hears of (0 when none).
    SYS_WindowId myWatchedHost = 0;
};

// The generator of the platform's mouse, keyboard and window input.
class NT_EventGenerator : public UI_EventGenerator
{
public:
    NT_EventGenerator();
    ~NT_EventGenerator() override;

    const char *className() const override { return "NT_EventGenerator"; }
    int open() override;
    void close() override;
    int eventsWaiting() override;
    UI_DeviceState *getEvent() override;
    void generateEvent(UI_DeviceState *record) override;
    int getDeviceState(UI_DeviceState &out, int withPointer) override;
    void setDeviceState(const UI_DeviceState &state,
                        int screenCoordinates) override;
    void wake() override;
    UI_Clipboard *getClipboard() override;
    void *getThread() override { return myThread.get(); }
    void upDownInterest(void *word, int on) override;
    void setIndicator(void *feel, void *word) override;
    void clientToScreen(UI_NativeWindow w, int &x, int &y) override;

    NT_GeneratorThread *getInputThread() const { return myThread.get(); }

private:
    // What the input thread runs: the thread object's message loop.
    class ThreadJob : public UT_Callback
    {
    public:
        void setThread(NT_GeneratorThread *t) { myThread = t; }
        void doIt() override;

    private:
        NT_GeneratorThread *myThread = nullptr;
    };

    std::unique_ptr<NT_GeneratorThread> myThread;
    ThreadJob myJobCall;
    UT_SystemThread myJob{UT_THREAD_ONCE};
    RE_Server *myServer;
    std::unique_ptr<NT_Clipboard> myClipboard;
    void *myIndicatorFeel;
    void *myIndicatorWord;
    std::vector<UI_DeviceState> myBatch;
    int myBatchCount;
    int myBatchPos;
};

// Text copied and pasted through the CLIPBOARD selection, which the input
// thread owns while the program holds text there.
class NT_Clipboard : public UI_Clipboard
{
public:
    NT_Clipboard() : myThread(nullptr) {}
    const char *get(int *length, int *type) override;
    void set(const char *data, int length, int type, long owner) override;
    void setThread(NT_GeneratorThread *t) { myThread = t; }
    // The text to hand to another program (input thread).
    std::string copyText();

private:
    std::mutex myLock;
    NT_GeneratorThread *myThread;
    std::string myPlatformText;
};
