#include "ui/UI_GeneratorThread.h"
#include "ui/UI_Queue.h"
#include "render/RE_OGLRender.h"
#include "render/RE_Server.h"
#include "render/RE_Window.h"
#include "sys/SYS_Thread.h"
#include "util/UT_Diagnostic.h"
#include "util/UT_Interrupt.h"

#include <stdio.h>
#include <string.h>

static const SYS_WindowId theInvalidWindow = ~SYS_WindowId(0);

// Base thread: the ring ----------------------------------------------------------

UI_GeneratorThread::UI_GeneratorThread()
    : myRingLock(UT_SpinLock::YIELD), myRing(UI_INPUT_RING_SIZE), myWrite(0),
      myRead(0), myQueue(nullptr), myKeyTracking(0)
{
}

UI_GeneratorThread::~UI_GeneratorThread() {}

void UI_GeneratorThread::queueEvent(int type, const UI_DeviceState &state)
{
    storeRecord(type, state, 1);
}

void UI_GeneratorThread::queueWindowEvent(int type,
                                          const UI_DeviceState &state)
{
    storeRecord(type, state, 0);
}

void UI_GeneratorThread::storeRecord(int type, const UI_DeviceState &state,
                                     int snapshot)
{
    myRingLock.lock();
    int newest = (myWrite + UI_INPUT_RING_SIZE - 1) % UI_INPUT_RING_SIZE;
    if (type == UI_MOTION && myRead != myWrite &&
        myRing[size_t(newest)].kind == UI_MOTION)
    {
        myRing[size_t(newest)] = state;
        myRing[size_t(newest)].kind = UI_MOTION;
    }
    else if ((myWrite + 1) % UI_INPUT_RING_SIZE == myRead)
        UTprintError("%s::queueEvent event queue full. Event dropped.\n",
                     "NT_GeneratorThread");
    else
    {
        myRing[size_t(myWrite)] = state;
        myRing[size_t(myWrite)].kind = uint16_t(type);
        myWrite = (myWrite + 1) % UI_INPUT_RING_SIZE;
    }
    if (snapshot)
        mySnapshot = state;
    myRingLock.unlock();
    if (myQueue)
        myQueue->wake();
}

int UI_GeneratorThread::drain(UI_DeviceState *dst, int max)
{
    int n = 0;
    myRingLock.lock();
    while (n < max && myRead != myWrite)
    {
        // Copy the run up to the end of the array or the write index.
        int end = myWrite > myRead ? myWrite : UI_INPUT_RING_SIZE;
        int run = end - myRead;
        if (run > max - n)
            run = max - n;
        memcpy(dst + n, &myRing[size_t(myRead)],
               size_t(run) * sizeof(UI_DeviceState));
        n += run;
        myRead = (myRead + run) % UI_INPUT_RING_SIZE;
    }
    if (myRead == myWrite)
        myRead = myWrite = 0;
    myRingLock.unlock();
    return n;
}

int UI_GeneratorThread::hasEvents()
{
    myRingLock.lock();
    int r = myRead != myWrite;
    myRingLock.unlock();
    return r;
}

int UI_GeneratorThread::getUnread()
{
    myRingLock.lock();
    int n = (myWrite - myRead + UI_INPUT_RING_SIZE) % UI_INPUT_RING_SIZE;
    myRingLock.unlock();
    return n;
}

void UI_GeneratorThread::reset()
{
    myRingLock.lock();
    myRead = myWrite = 0;
    myRingLock.unlock();
}

UI_DeviceState UI_GeneratorThread::getSnapshot()
{
    myRingLock.lock();
    UI_DeviceState s = mySnapshot;
    myRingLock.unlock();
    return s;
}

void UI_GeneratorThread::enableKeyTracking()
{
    myRingLock.lock();
    if (!myKeys)
        myKeys.reset(new std::bitset<UI_KEY_COUNT>());
    myKeyTracking = 1;
    myRingLock.unlock();
}

int UI_GeneratorThread::isKeyTracking() { return myKeyTracking; }

void UI_GeneratorThread::keyTransition(int key, int down)
{
    if (!myKeyTracking || key < 0 || key >= UI_KEY_COUNT)
        return;
    down = down ? 1 : 0;
    if (int((*myKeys)[size_t(key)]) == down)
        return;
    myCurrent.value = down;
    myCurrent.key = uint16_t(key);
    queueEvent(UI_KEYUPDOWN, myCurrent);
    (*myKeys)[size_t(key)] = down != 0;
}

// The X input thread ------------------------------------------------------------

NT_GeneratorThread::NT_GeneratorThread()
    : myDisplay(nullptr), myServer(nullptr), myClipboard(nullptr),
      myWakeFd(-1), myRunning(0), myStop(0), myThreadId(0),
      myLastPointerWindow(0), myKeyWindow(0), myCaptureHolder(0),
      myCaptured(0), myPointerMoved(0), myClipWindow(0)
{
    myCurrent.window = theInvalidWindow;
    myWakeFd = SYScreateWakeup();
}

NT_GeneratorThread::~NT_GeneratorThread() { SYSdestroyWakeup(myWakeFd); }

void NT_GeneratorThread::attach(UI_Queue *q, RE_Server *server,
                                NT_Clipboard *clip)
{
    setQueue(q);
    myServer = server;
    myClipboard = clip;
}

void NT_GeneratorThread::detach()
{
    myStop = 1;
    SYSsignalWakeup(myWakeFd);
}

void NT_GeneratorThread::wake() { SYSsignalWakeup(myWakeFd); }

void NT_GeneratorThread::post(std::shared_ptr<Request> r)
{
    {
        std::lock_guard<std::mutex> g(myRequestLock);
        myRequests.push_back(r);
    }
    SYSsignalWakeup(myWakeFd);
}

SYS_WindowId NT_GeneratorThread::requestCreate(const SYS_WindowRequest &req)
{
    auto r = std::make_shared<Request>();
    r->kind = 1;
    r->create = req;
    r->title = req.title ? req.title : "";
    r->create.title = nullptr;
    r->window = 0;
    r->result = 0;
    post(r);
    // Wait for the window: the thread wakes us the moment it is made, and
    // one that ends first (or a creation that fails) answers 0 instead of
    // leaving us waiting.
    while (!r->done && myRunning && !myStop)
        SYSsleepOnWord(&r->done, 0, theRequestCheckMs);
    return r->result;
}

void NT_GeneratorThread::requestDestroy(SYS_WindowId w)
{
    auto r = std::make_shared<Request>();
    r->kind = 2;
    r->window = w;
    post(r);
}

void NT_GeneratorThread::requestActivate(SYS_WindowId w)
{
    auto r = std::make_shared<Request>();
    r->kind = 3;
    r->window = w;
    post(r);
}

int NT_GeneratorThread::readClipboard(std::string &out)
{
    auto r = std::make_shared<Request>();
    r->kind = 5;
    post(r);
    // A second at most.
    const int checks = 1000 / theRequestCheckMs;
    for (int i = 0; i < checks && !r->done && myRunning && !myStop; i++)
        SYSsleepOnWord(&r->done, 0, theRequestCheckMs);
    if (!r->done || !r->gotText)
        return 0;
    out = r->text;
    return 1;
}

void NT_GeneratorThread::requestOwnClipboard()
{
    auto r = std::make_shared<Request>();
    r->kind = 4;
    post(r);
}

SYS_WindowId NT_GeneratorThread::clipboardWindow()
{
    if (!myClipWindow)
    {
        SYS_WindowRequest r;
        memset(&r, 0, sizeof(r));
        r.width = r.height = 1;
        r.overrideRedirect = 1;
        myClipWindow = SYScreateWindow(myDisplay, r);
    }
    return myClipWindow;
}

void NT_GeneratorThread::runRequests()
{
    for (;;)
    {
        std::shared_ptr<Request> r;
        {
            std::lock_guard<std::mutex> g(myRequestLock);
            if (myRequests.empty())
                return;
            r = myRequests.front();
            myRequests.pop_front();
        }
        switch (r->kind)
        {
        case 1:
            r->create.title = r->title.c_str();
            r->result = SYScreateWindow(myDisplay, r->create);
            SYSsyncDisplay(myDisplay);
            break;
        case 2:
            SYSdestroyWindow(myDisplay, r->window);
            break;
        case 3:
            SYSactivateWindow(myDisplay, r->window);
            break;
        case 4:
            SYSownClipboard(myDisplay, clipboardWindow());
            break;
        case 5:
        {
            SYS_WindowId owner = SYSgetClipboardOwner(myDisplay);
            if (owner && owner != clipboardWindow())
            {
                // Finished when the owner's answer arrives.
                myClipRead = r;
                SYSrequestClipboard(myDisplay, clipboardWindow());
                continue;
            }
            break;
        }
        }
        finish(*r);
    }
}

void NT_GeneratorThread::finish(Request &r)
{
    r.done = 1;
    SYSwakeWord(&r.done, 0);
}

void NT_GeneratorThread::waitStarted()
{
    while (!myStarted)
        SYSsleepOnWord(&myStarted, 0, theRequestCheckMs);
}

void NT_GeneratorThread::setStarted(long id)
{
    myThreadId = id;
    myStarted = 1;
    SYSwakeWord(&myStarted, 0);
}

void NT_GeneratorThread::store(int type) { queueEvent(type, myCurrent); }

void NT_GeneratorThread::enterWindow(SYS_WindowId w)
{
    if (w == myCurrent.window)
        return;
    if (UIgetPointerLock())
    {
        // The pointer's input stays with the window that has it: only the
        // window beneath the full-screen overlay may take it over, and
        // neither window hears of a crossing.
        if (myServer && w && w == myServer->getRedirectTarget())
            myCurrent.window = w;
        return;
    }
    SYS_WindowId old = myCurrent.window;
    myCurrent.value = int(w & 0x7FFFFFFF);
    if (old != theInvalidWindow)
    {
        myCurrent.window = old;
        store(UI_FOCUS_OFF);
    }
    myCurrent.window = w;
    if (w != theInvalidWindow)
    {
        int x, y;
        if (SYSqueryPointer(myDisplay, w, &x, &y, nullptr, nullptr) &&
            (x != myCurrent.x || y != myCurrent.y))
        {
            myCurrent.x = int16_t(x);
            myCurrent.y = int16_t(y);
            myPointerMoved = 1;
        }
        store(UI_FOCUS_ON);
    }
}

int NT_GeneratorThread::overOwnWindow(int rootX, int rootY) const
{
    const RE_OGLRender *r = REgetAppRender();
    const SYS_WindowId under = SYSwindowAtPoint(myDisplay, rootX, rootY);
    return r && under && r->findWindowLocked(under);
}

void NT_GeneratorThread::updatePointer(const SYS_InputEvent *e, int flush)
{
    if (e)
    {
        // The position in the current window's client area: an event of
        // another window (while the pointer is locked) is carried over.
        int x = e->x, y = e->y;
        if (e->window && e->window != myCurrent.window &&
            myCurrent.window && myCurrent.window != theInvalidWindow)
            SYStranslatePoint(myDisplay, e->window, myCurrent.window, e->x,
                              e->y, &x, &y);
        if (x != myCurrent.x || y != myCurrent.y)
        {
            myCurrent.x = int16_t(x);
            myCurrent.y = int16_t(y);
            myPointerMoved = 1;
        }
        myLastPointerWindow = myCurrent.window;
    }
    if (flush && myPointerMoved)
    {
        myCurrent.value = 0;
        store(UI_MOTION);
        myPointerMoved = 0;
    }
}

void NT_GeneratorThread::readModifiers(const SYS_InputEvent *e)
{
    int down[6];
    SYSqueryModifierKeys(myDisplay, down);
    uint16_t m = 0;
    if (e)
    {
        // The modifiers at the time of the event (the keyboard may have
        // moved on since); a modifier key's own event counts too.
        if (e->state & 8)
            m |= UI_MOD_ALT;
        if (e->state & 4)
            m |= UI_MOD_CTRL;
        if (e->state & 1)
            m |= UI_MOD_SHIFT;
        int isDown = e->kind == SYS_EV_KEY_DOWN;
        if (e->kind == SYS_EV_KEY_DOWN || e->kind == SYS_EV_KEY_UP)
        {
            uint16_t bit = 0;
            if (e->key == SYS_KEY_ALT_L || e->key == SYS_KEY_ALT_R)
                bit = UI_MOD_ALT;
            else if (e->key == SYS_KEY_CTRL_L || e->key == SYS_KEY_CTRL_R)
                bit = UI_MOD_CTRL;
            else if (e->key == SYS_KEY_SHIFT_L || e->key == SYS_KEY_SHIFT_R)
                bit = UI_MOD_SHIFT;
            m = uint16_t(isDown ? (m | bit) : (m & ~bit));
        }
    }
    else
    {
        if (down[0] || down[1])
            m |= UI_MOD_ALT;
        if (down[2] || down[3])
            m |= UI_MOD_CTRL;
        if (down[4] || down[5])
            m |= UI_MOD_SHIFT;
    }
    myCurrent.modifiers = m;
    uint16_t key = myCurrent.key;
    int value = myCurrent.value;
    keyTransition(UI_KEY_ALT, down[0]);
    keyTransition(UI_KEY_RALT, down[1]);
    keyTransition(UI_KEY_CTRL, down[2]);
    keyTransition(UI_KEY_RCTRL, down[3]);
    keyTransition(UI_KEY_LSHIFT, down[4]);
    keyTransition(UI_KEY_SHIFT, down[5]);
    myCurrent.key = key;
    myCurrent.value = value;
}

int NT_GeneratorThread::keyNumber(const SYS_InputEvent &e) const
{
    switch (e.key)
    {
    case SYS_KEY_CHAR:
        if (e.letter >= 'A' && e.letter <= 'Z')
            return UI_KEY_A + (e.letter - 'A');
        if (e.letter >= '0' && e.letter <= '9')
            return UI_KEY_0 + (e.letter - '0');
        if (e.letter == '.')
            return UI_KEY_PERIOD;
        if (e.letter == ',')
            return UI_KEY_COMMA;
        return UI_KEY_OTHER;
    case SYS_KEY_SHIFT_L: return UI_KEY_LSHIFT;
    case SYS_KEY_SHIFT_R: return UI_KEY_SHIFT;
    case SYS_KEY_CTRL_L: return UI_KEY_CTRL;
    case SYS_KEY_CTRL_R: return UI_KEY_RCTRL;
    case SYS_KEY_ALT_L: return UI_KEY_ALT;
    case SYS_KEY_ALT_R: return UI_KEY_RALT;
    case SYS_KEY_LEFT: return UI_KEY_LEFT;
    case SYS_KEY_UP: return UI_KEY_UP;
    case SYS_KEY_RIGHT: return UI_KEY_RIGHT;
    case SYS_KEY_DOWN: return UI_KEY_DOWN;
    case SYS_KEY_ESCAPE: return UI_KEY_ESCAPE;
    case SYS_KEY_TAB: return UI_KEY_TAB;
    case SYS_KEY_RETURN: return UI_KEY_ENTER;
    case SYS_KEY_SPACE: return UI_KEY_SPACE;
    case SYS_KEY_BACKSPACE: return UI_KEY_BACKSPACE;
    case SYS_KEY_DELETE: return UI_KEY_DELETE;
    case SYS_KEY_INSERT: return UI_KEY_INSERT;
    case SYS_KEY_HOME: return UI_KEY_HOME;
    case SYS_KEY_END: return UI_KEY_END;
    case SYS_KEY_PAGE_UP: return UI_KEY_PAGEUP;
    case SYS_KEY_PAGE_DOWN: return UI_KEY_PAGEDOWN;
    case SYS_KEY_CAPS_LOCK: return UI_KEY_CAPSLOCK;
    case SYS_KEY_NUM_LOCK: return UI_KEY_NUMLOCK;
    case SYS_KEY_SCROLL_LOCK: return UI_KEY_SCROLLLOCK;
    case SYS_KEY_PAUSE: return UI_KEY_PAUSE;
    case SYS_KEY_CANCEL: return UI_KEY_CANCEL;
    case SYS_KEY_KP_POINT: return UI_KEY_KPPOINT;
    case SYS_KEY_KP_MINUS: return UI_KEY_KPMINUS;
    case SYS_KEY_KP_SLASH: return UI_KEY_KPSLASH;
    case SYS_KEY_KP_STAR: return UI_KEY_KPSTAR;
    }
    if (e.key >= SYS_KEY_F1 && e.key <= SYS_KEY_F12)
        return UI_KEY_F1 + (e.key - SYS_KEY_F1);
    if (e.key >= SYS_KEY_KP0 && e.key <= SYS_KEY_KP9)
        return UI_KEY_KP0 + (e.key - SYS_KEY_KP0);
    return UI_KEY_OTHER;
}

static int isModifierKey(int k)
{
    return k == SYS_KEY_SHIFT_L || k == SYS_KEY_SHIFT_R ||
           k == SYS_KEY_CTRL_L || k == SYS_KEY_CTRL_R ||
           k == SYS_KEY_ALT_L || k == SYS_KEY_ALT_R;
}

static std::atomic<int> pointerLocked{0};

void UIsetPointerLock(int on) { pointerLocked = on ? 1 : 0; }

int UIgetPointerLock() { return pointerLocked; }

void NT_GeneratorThread::translate(SYS_InputEvent *e)
{
    if (!e)
        return;
    static const uint16_t buttonBit[4] = {0, UI_BUTTON_LEFT, UI_BUTTON_MIDDLE,
                                          UI_BUTTON_RIGHT};
    switch (e->kind)
    {
    case SYS_EV_MOTION:
        enterWindow(e->window);
        updatePointer(e, 1);
        readModifiers(e);
        break;
    case SYS_EV_ENTER:
        // The window under the pointer changes without a move when the
        // one above it goes (a dialog closes, the full-screen panel comes
        // or goes): keys and clicks go to the new one at once.
        if (e->window && e->window != theInvalidWindow) {
            enterWindow(e->window);
            updatePointer(e, 1);
        }
        break;
    case SYS_EV_BUTTON_DOWN:
    {
        if (e->button == 4 || e->button == 5)
        {
            // A wheel notch: X reports it as a press of button 4 (away
            // from the user) or 5; it reaches only the input-event hub.
            enterWindow(e->window);
            updatePointer(e, 1);
            myCurrent.value = e->button == 4 ? 120 : -120;
            store(UI_WHEEL);
            myCurrent.value = 0;
            break;
        }
        if (e->button < 1 || e->button > 3)
            break; // extra buttons carry no toolkit meaning
        enterWindow(e->window);
        updatePointer(e, 1);
        int before = myCurrent.buttons;
        myCurrent.buttons = uint16_t(myCurrent.buttons | buttonBit[e->button]);
        if (!before)
        {
            myCaptureHolder = 0;
            myCaptured = 1;
            readModifiers(e);
        }
        myCurrent.value = 0;
        store(UI_BUTTON);
        break;
    }
    case SYS_EV_BUTTON_UP:
        if (e->button < 1 || e->button > 3)
            break;
        myCurrent.buttons =
            uint16_t(myCurrent.buttons & ~buttonBit[e->button]);
        if (myCaptured && !myCurrent.buttons)
            myCaptured = 0;
        enterWindow(e->window);
        updatePointer(e, 1);
        readModifiers(e);
        myCurrent.value = 0;
        store(UI_BUTTON);
        break;
    case SYS_EV_LEAVE:
        // The pointer left a window with no button held (a held button
        // keeps the pointer's input with its window) for a place where no
        // window of the program lies: the window it was in hears that it
        // left, as it does when the pointer enters another window. A move
        // onto the overlay that shows a window's pop-ups (its pointer input
        // goes on to that window) or into another window of the program is
        // left to the motion there.
        if (!myCurrent.buttons && !overOwnWindow(e->rootX, e->rootY))
            enterWindow(theInvalidWindow);
        break;
    case SYS_EV_TABLET:
        // The packet waits in the tablet's queue; the record wakes the
        // main loop, which hands the queue to the hub.
        myCurrent.value = 0;
        store(UI_TABLET);
        break;
    case SYS_EV_CLOSE:
    {
        SYS_WindowId keep = myCurrent.window;
        myCurrent.window = e->window;
        myCurrent.value = 0;
        store(UI_CLOSE);
        myCurrent.window = myLastPointerWindow ? myLastPointerWindow : keep;
        break;
    }
    case SYS_EV_KEY_DOWN:
    {
        if (pointerLocked)
            myCurrent.window = myKeyWindow;
        else
            myKeyWindow = myCurrent.window;
        if (e->window && myCurrent.window == theInvalidWindow)
            myCurrent.window = e->window;
        int key = keyNumber(*e);
        readModifiers(e);
        keyTransition(key, 1);
        myCurrent.value = 0;
        myCurrent.key = uint16_t(key);
        if (isModifierKey(e->key))
            store(UI_MOTION);
        else if (e->key == SYS_KEY_LEFT || e->key == SYS_KEY_UP ||
                 e->key == SYS_KEY_RIGHT || e->key == SYS_KEY_DOWN)
        {
            myCurrent.value = e->key == SYS_KEY_LEFT ? 3
                              : e->key == SYS_KEY_UP ? 1
                              : e->key == SYS_KEY_RIGHT ? 4 : 2;
            store(UI_ARROW_KEY);
        }
        else if (e->key >= SYS_KEY_F1 && e->key <= SYS_KEY_F12)
        {
            myCurrent.value = e->key - SYS_KEY_F1;
            store(UI_FUNCTION_KEY);
        }
        else
        {
            int c = e->textLength > 0 ? static_cast<unsigned char>(e->text[0])
                                      : 0;
            // Shift+Tab has no text of its own (its symbol is "left
            // tab"): it is still the Tab character, with Shift, which a
            // field takes to move the focus back.
            if (!c && e->key == SYS_KEY_TAB)
                c = '\t';
            if (!c)
            {
                if (e->key == SYS_KEY_DELETE)
                {
                    myCurrent.value = 127;
                    store(UI_KEYBOARD);
                }
                else
                {
                    myCurrent.value = key;
                    store(UI_KEYOTHER);
                }
            }
            else
            {
                if (e->key == SYS_KEY_DELETE)
                    c = 127;
                // With Ctrl a letter gives its lower-case code, as the
                // control code plus 96 would.
                if ((myCurrent.modifiers & UI_MOD_CTRL) && c >= 'A' && c <= 'Z')
                    c += 32;
                myCurrent.value = c;
                store(UI_KEYBOARD);
            }
        }
        if (pointerLocked)
            myCurrent.window = myLastPointerWindow;
        break;
    }
    case SYS_EV_KEY_UP:
    {
        if (pointerLocked)
            myCurrent.window = myKeyWindow;
        else
            myKeyWindow = myCurrent.window;
        int key = keyNumber(*e);
        myCurrent.value = 0;
        readModifiers(e);
        keyTransition(key, 0);
        myCurrent.key = uint16_t(key);
        if (pointerLocked)
            myCurrent.window = myLastPointerWindow;
        if (isModifierKey(e->key))
        {
            myCurrent.value = 0;
            store(UI_MOTION);
        }
        break;
    }
    case SYS_EV_WORKAREA:
        if (RE_OGLRender *r = REgetAppRender())
            r->workAreaChanged();
        break;
    case SYS_EV_CONFIGURE:
        // Embedded in a page, the host window is the program's work area:
        // the page resizing it changes the work area, which the player's
        // windows follow.
        if (e->window && e->window == myWatchedHost)
            if (RE_OGLRender *r = REgetAppRender())
                r->workAreaChanged();
        break;
    case SYS_EV_SELECTION_NOTIFY:
        if (myClipRead && e->window == myClipWindow)
        {
            myClipRead->gotText = SYSreadClipboardText(
                myDisplay, myClipWindow, myClipRead->text, 1 << 20);
            finish(*myClipRead);
            myClipRead.reset();
        }
        break;
    case SYS_EV_SELECTION_REQUEST:
        if (myClipboard)
        {
            std::string t = myClipboard->copyText();
            SYSanswerSelectionRequest(myDisplay, *e, t.c_str(), int(t.size()));
        }
        break;
    default:
        break;
    }
}

int NT_GeneratorThread::getMessage(SYS_InputEvent *e)
{
    if (myServer)
        myServer->beginWait();
    int ok = SYSnextEvent(myDisplay, e);
    if (myServer)
        myServer->endWait();
    if (!ok)
        return 0;
    // The window procedure of the render window, then the overlay's
    // pointer redirect.
    if (RE_OGLRender *r = REgetAppRender())
        r->callWindowProc(e->window, *e);
    if (myServer)
        myServer->redirectMessage(e);
    return 1;
}

void NT_GeneratorThread::rearmTimer()
{
    // Nothing to arm: the wait below computes its own timeout each turn.
}

void NT_GeneratorThread::runWaiting()
{
    SYS_InputEvent e;
    while (SYSpendingEvents(myDisplay))
        if (getMessage(&e))
            translate(&e);
    updatePointer(nullptr, 1);
}

int NT_GeneratorThread::nextWait(int *timerDue)
{
    *timerDue = 0;
    // Generators without a thread of their own are polled by the main
    // loop: while one is registered the loop is woken every tick. So is
    // it while records wait unread in the ring.
    int wait = myQueue && (myQueue->getGeneratorCount() > 1 || hasEvents())
                   ? theTickMs
                   : theIdleCheckMs;
    UI_TimeoutValue rem;
    if (myQueue && myQueue->getTimeout(&rem) == UI_TIMEOUT_ARMED)
    {
        // Rounded up, so the wait never ends before the timer is due.
        long ms = rem.sec * 1000 + (rem.usec + 999) / 1000;
        if (ms <= 0)
        {
            // Due: the loop is woken once; it fires the timer on its next
            // turn and arms the next one through wake(). Until then the
            // tick repeats the wake-up instead of spinning.
            *timerDue = 1;
            if (!myTimerWoken)
            {
                myTimerWoken = 1;
                myQueue->wake();
            }
            return theTickMs;
        }
        if (ms <= wait)
        {
            *timerDue = 1;
            wait = int(ms);
        }
    }
    myTimerWoken = 0;
    return wait;
}

void NT_GeneratorThread::run()
{
    UTgetInterrupt();
    myDisplay = SYSopenDisplay();
    if (!myDisplay)
    {
        setStarted(-1);
        return;
    }
    SYSsetDetectableAutoRepeat(myDisplay);
    SYSwatchWorkArea(myDisplay);
    myRunning = 1;
    REsetWindowThread(this);
    setStarted(1);
    int woken = 1;
    while (!myStop)
    {
        myPasses.fetch_add(1, std::memory_order_relaxed);
        SYS_InputEvent e;
        while (!myStop && SYSpendingEvents(myDisplay))
            if (getMessage(&e))
                translate(&e);
        // The wake-up is cleared only when the wait saw it; requests are
        // taken every turn, so one posted while events stream is not left
        // waiting.
        if (woken)
            SYSclearWakeup(myWakeFd);
        // The plug-in may give the player a host window after start-up or
        // replace it: the one named now is the one watched.
        if (SYS_WindowId host = REgetPluginHostWindow(); host != myWatchedHost)
        {
            SYSwatchWindowSize(myDisplay, host);
            myWatchedHost = host;
        }
        runRequests();
        updatePointer(nullptr, 1);
        // Block on the connection and the wake-up; the queue's timer, and
        // the tick while polled generators are registered, bound the wait.
        int timerDue;
        int timeout = nextWait(&timerDue);
        int found = SYSwaitForInput(myDisplay, myWakeFd, timeout);
        woken = (found & SYS_WAIT_WAKE) != 0;
        if (woken)
            myTimerWoken = 0; // the timer may have been armed again
        // A record still unread after a tick may mean that the loop missed
        // its wake-up (one that came between its flag test and its sleep):
        // it is woken again, as every tick would.
        if (!found && myQueue &&
            (timerDue || myQueue->getGeneratorCount() > 1 || hasEvents()))
        {
            // The timer is due now (or the tick passed).
            if (timerDue)
                myTimerWoken = 1;
            myQueue->wake();
        }
    }
    REsetWindowThread(nullptr);
    myRunning = 0;
    runRequests();
    if (myClipWindow)
        SYSdestroyWindow(myDisplay, myClipWindow);
    myClipWindow = 0;
    SYScloseDisplay(myDisplay);
    myDisplay = nullptr;
}

// The generator ---------------------------------------------------------------------

namespace {

// The thread set's job: the callback it is given runs on the new thread.
void runCallback(void *data)
{
    static_cast<UT_Callback *>(data)->doIt();
}

} // namespace

void NT_EventGenerator::ThreadJob::doIt()
{
    if (!myThread)
        return;
    myThread->run();
    // The input thread has left its loop (its display was detached, or it
    // never got one); the generator that joins it frees the thread object.
    UTprintError("NT_EventGenerator: thread ended!\n");
}

NT_EventGenerator::NT_EventGenerator()
    : myServer(nullptr), myIndicatorFeel(nullptr), myIndicatorWord(nullptr),
      myBatch(UI_INPUT_RING_SIZE), myBatchCount(0), myBatchPos(0)
{
}

NT_EventGenerator::~NT_EventGenerator() { close(); }

int NT_EventGenerator::open()
{
    if (myThread)
        return 1;
    RE_OGLRender *r = REgetAppRender();
    myServer = r ? r->getServer() : nullptr;
    myClipboard.reset(new NT_Clipboard());
    myDescriptor = -1;
    myThread.reset(new NT_GeneratorThread());
    myThread->attach(myQueue, myServer, myClipboard.get());
    myClipboard->setThread(myThread.get());
    NT_GeneratorThread *t = myThread.get();
    myJobCall.setThread(t);
    myJob.start(runCallback, &myJobCall);
    t->waitStarted();
    if (t->getThreadId() < 0)
    {
        myJob.wait(1);
        myThread.reset();
        return 0;
    }
    return 1;
}

void NT_EventGenerator::close()
{
    if (!myThread)
        return;
    myThread->detach();
    myJob.wait(1);
    if (myClipboard)
        myClipboard->setThread(nullptr);
    myThread.reset();
}

int NT_EventGenerator::eventsWaiting()
{
    if (myBatchPos < myBatchCount)
        return 1;
    return myThread ? myThread->hasEvents() : 0;
}

UI_DeviceState *NT_EventGenerator::getEvent()
{
    if (myBatchPos >= myBatchCount)
    {
        myBatchPos = 0;
        myBatchCount =
            myThread ? myThread->drain(myBatch.data(), UI_INPUT_RING_SIZE) : 0;
    }
    if (myBatchPos >= myBatchCount)
        return nullptr;
    return &myBatch[size_t(myBatchPos++)];
}

void NT_EventGenerator::generateEvent(UI_DeviceState *record)
{
    if (record && myQueue)
        myQueue->distributeEvent(record->kind, record);
}

int NT_EventGenerator::getDeviceState(UI_DeviceState &out, int withPointer)
{
    if (!myThread)
    {
        out = UI_DeviceState();
        return 0;
    }
    out = myThread->getSnapshot();
    if (withPointer && myServer)
    {
        int rx, ry;
        if (SYSqueryPointer(myServer->getDisplay(), 0, nullptr, nullptr, &rx,
                            &ry))
        {
            out.x = int16_t(rx);
            out.y = int16_t(ry);
        }
    }
    return 1;
}

void NT_EventGenerator::setDeviceState(const UI_DeviceState &state,
                                       int screenCoordinates)
{
    if (!myServer)
        return;
    int x = state.x, y = state.y;
    if (!screenCoordinates && state.window)
        clientToScreen(state.window, x, y);
    SYSwarpPointer(myServer->getDisplay(), x, y);
}

void NT_EventGenerator::clientToScreen(UI_NativeWindow w, int &x, int &y)
{
    if (!myServer || !w)
        return;
    int sx, sy;
    if (SYStranslatePoint(myServer->getDisplay(), w, 0, x, y, &sx, &sy))
    {
        x = sx;
        y = sy;
    }
}

void NT_EventGenerator::wake()
{
    if (myThread)
        myThread->wake();
}

UI_Clipboard *NT_EventGenerator::getClipboard() { return myClipboard.get(); }

void NT_EventGenerator::upDownInterest(void *, int)
{
    if (myThread)
        myThread->enableKeyTracking();
}

void NT_EventGenerator::setIndicator(void *feel, void *word)
{
    myIndicatorFeel = feel;
    myIndicatorWord = word;
}

// Clipboard -------------------------------------------------------------------------

const char *NT_Clipboard::get(int *length, int *type)
{
    std::string text;
    if (myThread && myThread->readClipboard(text))
    {
        std::lock_guard<std::mutex> g(myLock);
        myPlatformText = text;
        if (length)
            *length = int(myPlatformText.size());
        if (type)
            *type = 0;
        return myPlatformText.c_str();
    }
    std::lock_guard<std::mutex> g(myLock);
    return UI_Clipboard::get(length, type);
}

void NT_Clipboard::set(const char *data, int length, int type, long owner)
{
    {
        std::lock_guard<std::mutex> g(myLock);
        UI_Clipboard::set(data, length, type, owner);
    }
    if (type == 0 && myThread)
        myThread->requestOwnClipboard();
}

std::string NT_Clipboard::copyText()
{
    std::lock_guard<std::mutex> g(myLock);
    return myType == 0 && myData ? std::string(myData, size_t(myLength))
                                 : std::string();
}
