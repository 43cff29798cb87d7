#include "ui/UI_Window.h"

#include "ui/UI_HelpFeel.h"
#include "ui/UI_Looks.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_Value.h"
#include "render/RE_OGLRender.h"
#include "util/UT_FrameCounter.h"

#include <algorithm>
#include <climits>
#include <string.h>
#include <typeinfo>
#include <vector>

namespace {

// Open windows with the main flag: a main window asks to quit instead of
// closing, and QUIT closes the others while one is open.
int theOpenMainWindows = 0;

// The records whose y is a pointer place, turned upward for a window with
// flag 4. Other records are left as they came: a RESIZE carries the new
// client height in y, and turning it would give the window the height
// less itself.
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

int UI_Window::drawsPlainly() const { return typeid(*this) == typeid(UI_Window); }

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
    {
        // Asked to open while open (the user asks for the dialog again):
        // the native window comes to the front, or is made anew when the
        // window asks for that; a main window is closed for the moment.
        if (!myNative)
            return;
        if (!flags().isSet(UI_FEEL_REOPEN_NATIVE))
        {
            raise();
            return;
        }
        const int main = flags().isSet(UI_FEEL_MAIN_WINDOW);
        flags().set(UI_FEEL_MAIN_WINDOW, 0);
        doClose();
        flags().set(UI_FEEL_MAIN_WINDOW, main);
        doOpen();
        return;
    }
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
    if (!getValue() || data != 1)
        return;
    // Opening an open window brings it to the front (doOpen).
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
    const int top = myNative ? getY() + getHeight() : 0;
    UI_Feel::setSize(w, h);
    updatePixelRect();
    if (!myNative)
        return;
    UI_Feel *p = getParentFeel();
    if (!flags().isSet(UI_FEEL_IN_LAYOUT) &&
        !(p && p->flags().isSet(UI_FEEL_IN_LAYOUT)))
    {
        placeNative();
        return;
    }
    // A size the content gives during a layout keeps the top edge, as the
    // layout does; the caller placing the window itself (a position and a
    // size, placed at once) keeps the position it gave.
    keepTopEdge(top);
    if (!isMoving())
        requestPlacement();
}

void UI_Window::layout(RE_OGLRender *r)
{
    // A window with a native window is laid out at least at the native
    // size, so that a window the user or the desktop made larger than its
    // content (a maximised main window) fills it; the layout grows it when
    // the content needs more.
    const int sized = getLayoutType() != UI_LAYOUT_FREE && myNative;
    if (sized)
    {
        updateFromNative();
        flags().set(UI_FEEL_LAYOUT_VALID, 0);
        invalidatePixels();
    }
    // A top-level window that its content makes taller or shorter keeps
    // its top edge, as a desktop window does: pixel y runs upward, so the
    // bottom edge kept would push the top, with the window's first rows,
    // up and off the screen.
    const int top = getY() + getHeight();
    UI_Feel::layout(r);
    if (sized && keepTopEdge(top) && !isMoving())
        requestPlacement();
}

int UI_Window::keepTopEdge(int top)
{
    if (getParentFeel() || getY() + getHeight() == top)
        return 0;
    setPixelRect(getX(), top - getHeight(), getWidth(), getHeight());
    return 1;
}

void UI_Window::setUpDownInterest(void *word, int on, int)
{
    if (on)
        UI_Manager::setUpDownInterest(word);
}

// The window's smoothing is the renderer's permission: the looks ask for
// smooth lines where they want them, and get them only while it is given.
void UI_Window::setLineSmoothing(int on)
{
    setWindowFlag(UI_WINDOW_LINE_SMOOTHING, on);
    if (RE_OGLRender *r = getRenderer())
    {
        r->setLineSmoothingAllowed(on ? 1 : 0);
        r->reapplyLineSmoothing();
    }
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

void UI_Window::addDamage(int x, int y, int w, int h)
{
    if (!myDamageHeld)
        recordDamage(x, y, w, h);
}

void UI_Window::recordDamage(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    if (!myDamageWhole)
    {
        if (int(myDamage.size()) >= theMaxDamageFeels)
        {
            myDamageWhole = true;
            myDamage.clear();
        }
        else
            myDamage.push_back({x, y, x + w - 1, y + h - 1});
    }
    if (myDamageQueued)
        return;
    myDamageQueued = true;
    UI_Event e(UI_APP_SPECIFIC, this,
               static_cast<UI_EventMethod>(&UI_Window::damageDue), this);
    sendEvent(&e, 0);
}

namespace {

// Merges rectangles that overlap or touch until none do; more than the
// most kept become their bounding box.
template <class Rect>
void mergeDamage(std::vector<Rect> &rects, size_t most)
{
    for (bool merged = true; merged;)
    {
        merged = false;
        for (size_t i = 0; i < rects.size() && !merged; i++)
            for (size_t j = i + 1; j < rects.size(); j++)
            {
                Rect &a = rects[i];
                const Rect &b = rects[j];
                if (a.x1 > b.x2 + 1 || b.x1 > a.x2 + 1 || a.y1 > b.y2 + 1 ||
                    b.y1 > a.y2 + 1)
                    continue;
                a = {std::min(a.x1, b.x1), std::min(a.y1, b.y1),
                     std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
                rects.erase(rects.begin() + long(j));
                merged = true;
                break;
            }
    }
    if (rects.size() <= most)
        return;
    Rect box = rects[0];
    for (const Rect &r : rects)
        box = {std::min(box.x1, r.x1), std::min(box.y1, r.y1),
               std::max(box.x2, r.x2), std::max(box.y2, r.y2)};
    rects.assign(1, box);
}

// Collects the open feels below f that lie partly outside their parent
// (an open menu below its button), with their drawing positions: drawn
// alone after the rest when they were opened, they go on top again after
// a pass over the window.
template <typename Stray>
void findStrays(UI_Feel *f, int x, int y, std::vector<Stray> &out)
{
    const int w = f->getWidth(), h = f->getHeight();
    for (int i = 0; i < f->getChildCount(); i++)
    {
        UI_Feel *c = f->getChild(i);
        if (!c->isOpen() || c->getNativeWindow())
            continue;
        const int cx = c->getX(), cy = c->getY();
        if (cx < 0 || cy < 0 || cx + c->getWidth() > w ||
            cy + c->getHeight() > h)
            out.push_back({c, x + cx, y + cy});
        else
            findStrays(c, x + cx, y + cy, out);
    }
}

// Adds to a count of pixels drawn, which stops at its largest value: a
// window may be a billion pixels a side, so a few passes over one would
// run past what the count holds.
void countPixels(long long &count, long long pixels)
{
    if (pixels <= 0)
        return;
    count = count > LLONG_MAX - pixels ? LLONG_MAX : count + pixels;
}

} // namespace

void UI_Window::addDamage(std::vector<DamageRect> rects)
{
    mergeDamage(rects, size_t(theMaxDamageFeels));
    // Each rectangle is a pass over the tree: rectangles covering most of
    // the window (three quarters) cost more drawn one by one than the
    // window drawn whole.
    double area = 0;
    for (const DamageRect &d : rects)
        area += (double(d.x2) - d.x1 + 1) * (double(d.y2) - d.y1 + 1);
    if (4 * area >= 3 * double(getWidth()) * double(getHeight()))
    {
        myDamage.clear();
        myDamageWhole = true;
        rects.assign(1, {0, 0, getWidth() - 1, getHeight() - 1});
    }
    for (const DamageRect &d : rects)
        recordDamage(d.x1, d.y1, d.x2 - d.x1 + 1, d.y2 - d.y1 + 1);
}

void UI_Window::draw(RE_OGLRender *r, int x, int y)
{
    if (!myDrawingDamage && isOpen())
        countPixels(myDrawnPixels, (long long)getWidth() * getHeight());
    // A top-level window without a look of its own is filled with the
    // standard background first: what its gadgets leave uncovered (the
    // margins of a dialog, the room beside a row that does not stretch)
    // shows the background instead of whatever the buffer held.
    if (r && isOpen() && !getLook() && !getParentFeel() &&
        myType != UI_WINDOW_OVERLAY_TYPE && getWidth() > 0 && getHeight() > 0)
    {
        updatePixelRect();
        r->setColor(UI_Looks::getColor(UI_BACKGROUND_COLOR));
        r->fillRect(short(x), short(y), short(x + getWidth() - 1),
                    short(y + getHeight() - 1));
    }
    UI_Feel::draw(r, x, y);
}

const std::vector<UI_Window::DamageStray> &UI_Window::strays(int x, int y)
{
    // The walk reads every open feel's rectangle; a rectangle made again
    // on the way moves the stamp, so the stamp is read after it.
    if (!myStraysValid || myStraysStamp != getTreeStamp() || x != myStraysX ||
        y != myStraysY)
    {
        myStrays.clear();
        findStrays(this, x, y, myStrays);
        myStraysStamp = getTreeStamp();
        myStraysX = x;
        myStraysY = y;
        myStraysValid = true;
    }
    return myStrays;
}

void UI_Window::damageDue(UI_Event *)
{
    myDamageQueued = false;
    const bool whole = myDamageWhole;
    myDamageWhole = false;
    RE_OGLRender *r = getRenderer();
    if (!isOpen() || !r || (!whole && myDamage.empty()) ||
        windowRedrawQueued() ||
        (getPendingRedraws() > 0 && getQueue() &&
         getQueue()->hasEvent(UI_REDRAW, this)))
    {
        // Closed, nothing to draw, or a whole redraw is on its way.
        myDamage.clear();
        return;
    }
    // A layout or placement to be done, or too much damage: the whole
    // window, as a redraw record would draw it.
    if (whole || !flags().isSet(UI_FEEL_LAYOUT_VALID) ||
        (myWindowFlags & UI_WINDOW_PLACEMENT_PENDING))
    {
        myDamage.clear();
        redrawNow();
        return;
    }
    mergeDamage(myDamage, size_t(theMaxDamageRects));
    int x = 0, y = 0;
    if (!beginDrawing(r, &x, &y))
    {
        myDamage.clear();
        return;
    }
    UT_FrameScope frameDraw(UT_FRAME_DRAW, 0);
    // Drawn into the back buffer (made whole first when a swap left it
    // undefined) and copied to the front, as a feel redrawn alone is.
    const int doubled = r->getBufferMode() & 2;
    const int previous = doubled ? r->getDrawBuffer() : 0;
    if (doubled)
    {
        restoreBackAfterSwap(r);
        r->setDrawBuffer(2);
    }
    const int scissored = r->getScissorTest();
    int saved[4];
    r->getScissor(&saved[0], &saved[1], &saved[2], &saved[3]);
    const std::vector<DamageStray> &strays = this->strays(x, y);
    myDrawingDamage = true;
    for (const DamageRect &d : myDamage)
    {
        countPixels(myDrawnPixels, ((long long)d.x2 - d.x1 + 1) *
                                       ((long long)d.y2 - d.y1 + 1));
        const int clip[4] = {x + d.x1, y + d.y1, x + d.x2, y + d.y2};
        r->setScissor(clip[0], clip[2], clip[1], clip[3]);
        setDrawClip(clip);
        draw(r, x, y);
        for (const DamageStray &st : strays)
            if (st.x <= clip[2] && st.y <= clip[3] &&
                st.x + st.feel->getWidth() - 1 >= clip[0] &&
                st.y + st.feel->getHeight() - 1 >= clip[1])
                st.feel->draw(r, st.x, st.y);
        setDrawClip(nullptr);
    }
    myDrawingDamage = false;
    if (scissored)
        r->setScissor(saved[0], saved[1], saved[2], saved[3]);
    else
        r->disableScissor();
    if (doubled)
    {
        for (const DamageRect &d : myDamage)
            r->copyToFront(short(x + d.x1), short(y + d.y1),
                           short(d.x2 - d.x1 + 1), short(d.y2 - d.y1 + 1));
        r->setDrawBuffer(previous);
    }
    myLastDamage.swap(myDamage);
    myDamage.clear();
    endDrawing(r);
}

void UI_Window::noteNativeSizeAsked(int w, int h)
{
    myDesktopSize = {};
    myAsked[myAskedNext] = {w, h};
    myAskedNext = (myAskedNext + 1) % theAskedSizes;
    myAskedCount = std::min(myAskedCount + 1, theAskedSizes);
}

int UI_Window::isNativeSizeAsked(int w, int h) const
{
    for (int i = 0; i < myAskedCount; i++)
        if (myAsked[i].w == w && myAsked[i].h == h)
            return 1;
    return 0;
}

int UI_Window::getDesktopSize(int *w, int *h)
{
    int nw = 0, nh = 0;
    if (!getNativeSize(&nw, &nh) || nw <= 0 || nh <= 0)
        return 0;
    if (isNativeSizeAsked(nw, nh) &&
        (nw != myDesktopSize.w || nh != myDesktopSize.h))
        return 0;
    *w = nw;
    *h = nh;
    return 1;
}

int UI_Window::isNativeSizedByDesktop()
{
    int w = 0, h = 0;
    if (myAskedCount == 0 || !getNativeSize(&w, &h))
        return 0;
    const AskedSize &last =
        myAsked[(myAskedNext + theAskedSizes - 1) % theAskedSizes];
    return getWidth() == last.w && getHeight() == last.h &&
           !isNativeSizeAsked(w, h);
}

void UI_Window::cancelHelpWithin()
{
    for (UI_Feel *f = UI_HelpFeel::getShownFeel(); f; f = f->getParentFeel())
        if (f == this)
        {
            UI_HelpFeel::cancelHelp();
            return;
        }
}

void UI_Window::adoptNativeSize()
{
    // The size comes from the native window; the place stays the one the
    // pending placement asks for, with its top edge kept (pixel y runs
    // upward), so the placement moves the window as it would have and no
    // longer sizes it back.
    const int x = getX(), top = getY() + getHeight();
    const int w = getWidth(), h = getHeight();
    updateFromNative();
    setPixelRect(x, top - getHeight(), getWidth(), getHeight());
    // The window holds the desktop's size now: its record is no news, and
    // the sizes asked before it are past.
    myAsked[0] = {getWidth(), getHeight()};
    myAskedCount = 1;
    myAskedNext = 1 % theAskedSizes;
    myDesktopSize = myAsked[0];
    if (getWidth() == w && getHeight() == h)
        return;
    // Laid out and drawn at the new size once the placement is made.
    setLayoutValid(0);
    requestRedraw(UI_REDRAW_QUEUE, 1);
}

void UI_Window::placementDue(UI_Event *)
{
    updatePixelRect();
    // The desktop sized the native window after our latest request (its
    // record not here yet) and the placement only asks that request again,
    // as a layout does: the desktop's size is the newer and is kept.
    if (isNativeSizedByDesktop())
        adoptNativeSize();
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
    // The pressed feel is forgotten as the pointer leaves it, so that the
    // leave is told once and a return (with the grab holder, or over no
    // feel) is told as an entry; a feel that tracks crossings relies on it.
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
        // A new size lays the gadgets out anew, away from the pointer: a
        // help popup shown over one of them would stay behind where the
        // gadget was, so it goes first, as when the pointer leaves.
        if (event->state.x != getWidth() || event->state.y != getHeight())
            cancelHelpWithin();
        if (myWindowFlags & UI_WINDOW_PLACEMENT_PENDING)
        {
            // A size we asked for is the echo of an earlier placement:
            // taking it would overwrite the size the pending placement
            // asks for. Any other size is the desktop's (the user
            // maximised the window): the newest request wins.
            if (!isNativeSizeAsked(event->state.x, event->state.y))
                adoptNativeSize();
            break;
        }
        if (event->state.x == getWidth() && event->state.y == getHeight())
        {
            updateFromNative();
            break;
        }
        updateFromNative();
        // The layout keeps the window's top edge where the desktop put it
        // when it gives the window another height (a size below the
        // content's grows back).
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
