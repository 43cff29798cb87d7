#include "ui/UI_Window.h"

#include "ui/UI_HelpFeel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "render/RE_OGLRender.h"

#include <algorithm>
#include <string.h>

namespace {

// Open windows with the main flag: a main window asks to quit instead of
// closing, and QUIT closes the others while one is open.
int theOpenMainWindows = 0;

int isInputRecord(int type)
{
    return (type & UI_INPUT_EVENT) || type == UI_FOCUS_ON ||
           type == UI_FOCUS_OFF;
}

} // namespace

int UI_Window::getOpenMainCount() { return theOpenMainWindows; }

void UIresetWindowState() { theOpenMainWindows = 0; }

namespace {

// The window's record in the UI manager's list of drop sites.
class WindowDropSite : public UI_DropSite
{
public:
    explicit WindowDropSite(UI_Window *w) : myWindow(w) {}
    int takeDrag(UI_DragSource *source, int x, int y, int perform) override
    {
        return myWindow->takeDrag(source, x, y, perform);
    }

private:
    UI_Window *myWindow;
};

} // namespace

UI_Window::UI_Window()
    : myCursorDepth(0), myNative(0), myEntered(nullptr), myPointer(nullptr),
      myPressed(nullptr), myGrab(nullptr), myKeyFocus(nullptr),
      myOwner(nullptr), myType(0), myWindowFlags(UI_WINDOW_Y_UP),
      myCountedMain(false)
{
    std::fill(myCursors, myCursors + theCursorSlots, nullptr);
    UI_Feel::setPosition(6, 5);
    myDropSite.reset(new WindowDropSite(this));
    if (UI_Manager *m = getManager())
        m->addDropSite(myDropSite.get());
}

UI_Window::~UI_Window()
{
    if (UI_Manager *m = getManager())
        m->removeDropSite(myDropSite.get());
    myFlags.set(UI_FEEL_MAIN_WINDOW, 0);
    releasePointer();
    doClose();
    if (UI_Window *top = topWindow())
        if (top != this)
        {
            auto &list = top->myChildWindows;
            list.erase(std::remove(list.begin(), list.end(), this),
                       list.end());
        }
}

UI_Window *UI_Window::topWindow()
{
    UI_Window *top = nullptr;
    for (UI_Feel *f = getParentFeel(); f; f = f->getParentFeel())
        if (UI_Window *w = dynamic_cast<UI_Window *>(f))
            top = w;
    return top;
}

void UI_Window::setWindowFlag(uint16_t bit, int on)
{
    myWindowFlags = uint16_t(on ? (myWindowFlags | bit) : (myWindowFlags & ~bit));
}

RE_Cursor *UI_Window::getCursorAt(int depth) const
{
    return depth >= 0 && depth < theCursorSlots ? myCursors[depth] : nullptr;
}

int UI_Window::interestingEvent(int, const UI_DeviceState *state)
{
    return myNative != 0 && state && state->window == myNative;
}

void UI_Window::objectDeleted(UI_Object *gone)
{
    for (UI_Feel **slot :
         {&myEntered, &myPointer, &myPressed, &myGrab, &myKeyFocus})
        if (*slot == gone)
            *slot = nullptr;
    if (myOwner == gone)
        myOwner = nullptr;
    UI_Feel::objectDeleted(gone);
}

// --- opening and closing

void UI_Window::announceOpen(int open)
{
    if (UI_Value *v = getValue())
    {
        v->setValue(open);
        v->changed(this, 1, nullptr);
    }
}

void UI_Window::doOpen()
{
    if (isOpen())
        return;
    UI_Feel::doOpen();
    if (flags().isSet(UI_FEEL_MAIN_WINDOW))
    {
        theOpenMainWindows++;
        myCountedMain = true;
    }
    announceOpen(1);
    if (UI_Window *top = topWindow())
        top->myChildWindows.push_back(this);
    if (myNative)
        raise();
}

void UI_Window::doClose()
{
    if (!isOpen() || flags().isSet(UI_FEEL_MAIN_WINDOW))
        return;
    releasePointer();
    UI_Feel::doClose();
    if (UI_Window *top = topWindow())
    {
        auto &list = top->myChildWindows;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (myCountedMain)
    {
        theOpenMainWindows--;
        myCountedMain = false;
    }
    announceOpen(0);
}

void UI_Window::setOpen(int open)
{
    sendEvent(open ? UI_OPEN : UI_CLOSE, this, 0);
}

void UI_Window::valueChanged(int data)
{
    if (getValue() && data == 1)
        setOpen(getValue()->getInt() != 0);
}

void UI_Window::releasePointer()
{
    if (myGrab)
    {
        UI_Event e;
        myGrab->loseFocus(&e);
        if (myGrab)
            setFocus(myGrab, 0);
    }
    myPressed = nullptr;
}

// --- placement

void UI_Window::setPosition(float x, float y)
{
    UI_Feel::setPosition(x, y);
    updatePixelRect();
    if (!myNative)
        return;
    UI_Feel *p = getParentFeel();
    if (!flags().isSet(UI_FEEL_IN_LAYOUT) &&
        !(p && p->flags().isSet(UI_FEEL_IN_LAYOUT)))
        placeNative();
    else if (!isMoving())
        requestPlacement();
}

void UI_Window::setSize(float w, float h)
{
    if (!myNative)
    {
        if (w > 0 && (myMinW < 0 || w < myMinW))
            myMinW = w;
        if (h > 0 && (myMinH < 0 || h < myMinH))
            myMinH = h;
    }
    UI_Feel::setSize(w, h);
    updatePixelRect();
    if (!myNative)
        return;
    UI_Feel *p = getParentFeel();
    if (!flags().isSet(UI_FEEL_IN_LAYOUT) &&
        !(p && p->flags().isSet(UI_FEEL_IN_LAYOUT)))
        placeNative();
    else if (!isMoving())
        requestPlacement();
}

void UI_Window::layout(RE_OGLRender *r)
{
    // A window with a native window is laid out at least at the native
    // size, so that a window the user or the desktop made larger than its
    // content (a maximised main window) fills it; the layout grows it when
    // the content needs more.
    if (getLayoutType() != UI_LAYOUT_FREE && myNative)
    {
        updateFromNative();
        flags().set(UI_FEEL_LAYOUT_VALID, 0);
        invalidatePixels();
    }
    UI_Feel::layout(r);
}

void UI_Window::setUpDownInterest(void *word, int on, int)
{
    if (on)
        UI_Manager::setUpDownInterest(word);
}

void UI_Window::setLineSmoothing(int on)
{
    setWindowFlag(UI_WINDOW_LINE_SMOOTHING, on);
    if (RE_OGLRender *r = getRenderer())
        r->setLineSmoothing(on);
    requestRedraw(UI_REDRAW_QUEUE);
}

int UI_Window::takeDrag(UI_DragSource *source, int x, int y, int perform)
{
    if (!isOpen() || !myNative || !source)
        return 0;
    // Screen to window pixels, as the drag source made them the other way.
    int lx = x, ly = y;
    globalToLocal(&lx, &ly, 1);
    if (lx < 0 || lx >= getWidth() || ly < 0 || ly >= getHeight())
        return 0;
    source->x = lx;
    source->y = ly;
    UI_Event e;
    e.state.window = myNative;
    e.state.x = int16_t(lx);
    e.state.y = int16_t(ly);
    UI_Feel *target = nullptr;
    for (UI_Feel *f = findFeelAt(&e); f; f = f->getParentFeel())
    {
        if (f != this && !f->containsWindowPoint(&e))
            return 0;
        if (f->dropTest(source) == 1)
        {
            target = f;
            break;
        }
        if (f == this)
            break;
    }
    if (!target)
        return 0;
    if (!perform)
        return 1;
    std::string kind;
    if (!UI_Manager::chooseDropKind(target, source, x, y, kind))
        return 0;
    return target->dropAccept(source, kind.c_str()) == 1;
}

void UI_Window::requestPlacement()
{
    UI_EventMethod handler =
        static_cast<UI_EventMethod>(&UI_Window::placementDue);
    cancelEvents(UI_APP_SPECIFIC, this, handler);
    UI_Event e(UI_APP_SPECIFIC, this, handler, this);
    sendEvent(&e, 0);
    setWindowFlag(UI_WINDOW_PLACEMENT_PENDING, 1);
}

void UI_Window::placementDue(UI_Event *)
{
    updatePixelRect();
    placeNative();
    setWindowFlag(UI_WINDOW_PLACEMENT_PENDING, 0);
    // A redraw asked for while the placement was pending is made now.
    if (getWindowFlags() & UI_WINDOW_REDRAW_OWED)
    {
        setWindowFlag(UI_WINDOW_REDRAW_OWED, 0);
        requestRedraw(UI_REDRAW_QUEUE);
    }
}

// --- cursors

void UI_Window::pushCursor(RE_Cursor *c)
{
    myCursorDepth = std::min(myCursorDepth + 1, theCursorSlots - 1);
    setCursor(c);
}

void UI_Window::setCursor(RE_Cursor *c)
{
    myCursors[std::max(myCursorDepth, 0)] = c;
    showCursor(c);
}

void UI_Window::popCursor()
{
    myCursorDepth--;
    if (myCursorDepth < 0)
    {
        myCursorDepth = -1;
        showCursor(nullptr);
    }
    else
        showCursor(myCursors[myCursorDepth]);
}

// --- focus and grab

void UI_Window::setFocus(UI_Feel *f, int on)
{
    UI_Feel *prev = myGrab;
    if (on)
    {
        myGrab = f;
        myPressed = f;
    }
    else
    {
        if (!f || f != myGrab)
            return;
        myGrab = nullptr;
        myPressed = nullptr;
    }
    if (prev && prev != f)
    {
        UI_Event e;
        prev->loseFocus(&e);
    }
    if (prev && prev != myGrab)
        prev->focusMoved(myGrab);
    if (!myGrab && prev && prev != myEntered)
    {
        UI_Feel *before = myEntered;
        myEntered = prev;
        pointerFeelChanged(before, &myLastEvent);
    }
    if (on && f && f != prev)
    {
        if (myKeyFocus && myKeyFocus != f)
            setKeyboardFocus(this, 0);
        UI_HelpFeel::cancelHelp();
        f->focusGained();
    }
}

void UI_Window::setKeyboardFocus(UI_Feel *f, int on)
{
    UI_Feel *old = myKeyFocus;
    if (on)
    {
        if (f == old)
            return;
        myKeyFocus = f;
        if (old)
            old->keyboardFocusLost(f);
        if (f)
            f->keyboardFocusGained();
    }
    else if (old && (f == old || f == this))
    {
        myKeyFocus = nullptr;
        old->keyboardFocusLost(nullptr);
    }
}

void UI_Window::forwardToOwner(UI_Event *event)
{
    UI_Object *owner = myOwner ? myOwner : getManager();
    if (!owner)
        return;
    event->source = this;
    event->target = owner;
    if (event->handler)
        (owner->*event->handler)(event);
    else
        owner->handleEvent(event);
}

void UI_Window::pointerFeelChanged(UI_Feel *f, UI_Event *event)
{
    if (myGrab)
    {
        myEntered = f;
        myLastEvent = *event;
        if (myGrab->flags().isSet(UI_FEEL_GRAB_HOVER))
            myGrab->locate(event);
        return;
    }
    if (myEntered && myEntered != f)
    {
        UI_Feel *left = myEntered;
        myEntered = nullptr;
        left->endLocate(event);
    }
    if (f)
    {
        if (f != myEntered)
        {
            myEntered = f;
            f->beginLocate(event);
        }
        else
            f->locate(event);
        myLastEvent = *event;
    }
}

// --- input routing

UI_Feel *UI_Window::findFeelAt(UI_Event *event)
{
    if (event->state.window != myNative && myType != UI_WINDOW_OVERLAY_TYPE)
        return nullptr;
    if (!isOpen() || !isEnabled())
        return nullptr;
    int x = event->state.x, y = event->state.y;
    if (x < 0 || x >= getWidth() || y < 0 || y >= getHeight())
        return nullptr;
    if (UI_Feel *f = findChildAt(event))
        return f;
    return this;
}

UI_Feel *UI_Window::lookUp(UI_Event *event)
{
    myPointer = findFeelAt(event);
    return myPointer;
}

void UI_Window::handleButton(UI_Event *event)
{
    UI_Feel *target = myGrab ? myGrab : lookUp(event);
    if (myEntered && myEntered != target && !myGrab)
    {
        UI_Feel *left = myEntered;
        myEntered = nullptr;
        left->endLocate(event);
    }
    if (myPressed && myPressed != target)
    {
        UI_Feel *was = myPressed;
        was->dragLeft(event);
        if (!event->state.buttons)
        {
            myPressed = nullptr;
            pointerFeelChanged(lookUp(event), event);
            return;
        }
    }
    if (!target)
        return;
    if (event->state.buttons)
    {
        myPressed = target;
        target->beginPress(event);
        return;
    }
    if (target == myPressed || target == myGrab)
        target->loseFocus(event);
    myPressed = nullptr;
    pointerFeelChanged(lookUp(event), event);
}

void UI_Window::handleMotion(UI_Event *event)
{
    if (!event->state.buttons)
    {
        pointerFeelChanged(lookUp(event), event);
        return;
    }
    if (myGrab && !myGrab->flags().isSet(UI_FEEL_GRAB_LOOKUP))
    {
        myGrab->dragMoved(event);
        return;
    }
    UI_Feel *p = lookUp(event);
    if (myPressed && myPressed != p)
    {
        UI_Feel *was = myPressed;
        myPressed = nullptr;
        was->dragLeft(event);
    }
    if (p && p != myPressed && (!myGrab || p == myGrab))
    {
        myPressed = p;
        p->dragEntered(event);
    }
    else if (UI_Feel *to = myGrab ? myGrab : p)
        to->dragMoved(event);
}

void UI_Window::handleKey(UI_Event *event)
{
    UI_Feel *to = myKeyFocus;
    if (!to)
        to = myGrab;
    if (!to)
        to = findFeelAt(event);
    if (!to || to == this)
    {
        forwardToOwner(event);
        return;
    }
    to->keyPressed(event);
}

void UI_Window::handleEvent(UI_Event *event)
{
    if (isInputRecord(event->type) && (myWindowFlags & UI_WINDOW_Y_UP))
        event->state.y = int16_t(getHeight() - event->state.y);
    switch (event->type)
    {
    case UI_FOCUS_OFF:
        if (myGrab)
        {
            UI_Feel *g = myGrab;
            g->loseFocus(&myLastEvent);
            setFocus(g, 0);
        }
        else if (myPressed)
            myPressed->dragLeft(event);
        pointerFeelChanged(nullptr, event);
        break;
    case UI_FOCUS_ON:
        if (!event->state.buttons)
            pointerFeelChanged(lookUp(event), event);
        break;
    case UI_CLOSE:
        if (flags().isSet(UI_FEEL_MAIN_WINDOW) &&
            event->source != getManager())
        {
            if (UI_Manager *m = getManager())
                m->requestQuit();
        }
        else
            doClose();
        break;
    case UI_QUIT:
        if (theOpenMainWindows > 0 && !flags().isSet(UI_FEEL_MAIN_WINDOW))
            doClose();
        else if (UI_Manager *m = getManager())
            m->requestQuit();
        break;
    case UI_RESIZE:
        if (myWindowFlags & UI_WINDOW_PLACEMENT_PENDING)
            break;
        if (event->state.x == getWidth() && event->state.y == getHeight())
        {
            updateFromNative();
            break;
        }
        updateFromNative();
        setLayoutValid(0);
        layout(getRenderer());
        requestRedraw(UI_REDRAW_QUEUE, 1);
        break;
    case UI_BUTTON:
        handleButton(event);
        break;
    case UI_MOTION:
        handleMotion(event);
        break;
    case UI_KEYBOARD:
    case UI_FUNCTION_KEY:
    case UI_ARROW_KEY:
    case UI_KEYOTHER:
        handleKey(event);
        break;
    case UI_KEYUPDOWN:
    {
        UI_Feel *to = myGrab ? myGrab : myPressed ? myPressed : myEntered;
        if (to && event->state.key < UI_KEY_COUNT &&
            (!myKeyFocus || myKeyFocus == to))
            to->keyPressed(event);
        break;
    }
    default:
        UI_Feel::handleEvent(event);
        break;
    }
}
