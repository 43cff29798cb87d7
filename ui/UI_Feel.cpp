/*
 * Keeps a tree of rectangles and works out where each lies in pixels, which one is under the
 * pointer and what must be redrawn. Positions and sizes are held in UI units; pixel copies are
 * made on demand and marked stale by the setters. Children are stored as the object's dependents,
 * so editing the list goes together with setting the parent link. Hit tests run down the tree,
 * while focus, cursor and key requests climb the parent links until an override answers. Unlinking
 * a child has an order: drop focus, close, then detach.
 */
#include "ui/UI_Feel.h"
#include "ui/NT_Window.h"

#include "math/UT_BoundingBox.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_HitIndex.h"
#include "ui/UI_Look.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"
#include "ui/UI_Window.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace {

// The cursor last set by a drag: the drag-source half switches only when
// the answer of the drop sites changes.
RE_Cursor *theDragCursor = nullptr;

} // namespace

// A lookup without a renderer gets the UI manager's off-screen screen; a
// program without a manager gets the screen a manager starts with.
int UIpixelsPerUnit(const RE_OGLRender *r)
{
    int ppu;
    if (r)
        ppu = r->getPixelsPerUnit();
    else if (const UI_Manager *m = UI_Object::getManager())
        ppu = m->getOffscreenPixelsPerUnit();
    else
        ppu = UI_Manager::theDefaultPixelsPerUnit;
    // The lower limit also keeps the divisions in setMargins and setUnitsFromPixels away from
    // zero.
    return ppu < 2 ? 2 : ppu;
}

int UIscreenWidth(const RE_OGLRender *r)
{
    // A renderer that reports a width of zero or less counts as no renderer, so the off-screen
    // width is used instead.
    const int w = r ? r->getScreenWidth() : 0;
    if (w > 0)
        return w;
    const UI_Manager *m = UI_Object::getManager();
    return m ? m->getOffscreenWidth() : UI_Manager::theDefaultScreenWidth;
}

int UIscreenHeight(const RE_OGLRender *r)
{
    const int h = r ? r->getScreenHeight() : 0;
    if (h > 0)
        return h;
    const UI_Manager *m = UI_Object::getManager();
    return m ? m->getOffscreenHeight() : UI_Manager::theDefaultScreenHeight;
}

void UIresetFeelState() { theDragCursor = nullptr; }

int UIroundPixels(float v)
{
    // Halves go up, also below zero: 2.5 becomes floor(3.0) = 3 and -2.5 becomes floor(-2.0) = -2.
    // The sum is made in double so that adding 0.5 to a large float loses nothing.
    double p = floor(double(v) + 0.5);
    // This test has to come first: a NaN compares false with both limits below and would reach the
    // conversion to int, which is undefined for it.
    if (p != p) // not a number
        return 0;
    // Both limits fit in a 32-bit int, so the final conversion cannot overflow, even for an
    // infinite input.
    if (p > 1e9)
        return 1000000000;
    if (p < -1e9)
        return -1000000000;
    return int(p);
}

// --- drag-source half

void *UI_DragSource::getDragData(const char *kind, int index)
{
    return myFeel ? myFeel->getDragData(kind, index) : nullptr;
}

int UI_DragSource::canDrop(const char *type, void *data)
{
    return myFeel ? myFeel->canDrop(type, data) : 0;
}

void UI_DragSource::dragEnter()
{
    RE_OGLRender *r = UI_Object::getRenderer();
    // A drag starts with the refusing cursor, as no drop site has answered yet. This is the one
    // push of the drag; dragOver goes through setCursor, so the single popCursor in dragEnd
    // balances it.
    theDragCursor = r ? r->getCursor("dragDropOff") : nullptr;
    myFeel->pushCursor(theDragCursor);
}

void UI_DragSource::dragOver(int accepted)
{
    RE_OGLRender *r = UI_Object::getRenderer();
    RE_Cursor *c =
        r ? r->getCursor(accepted ? "dragDropOn" : "dragDropOff") : nullptr;
    // Moves arrive far more often than the answer changes, so the cursor is set again only when
    // the looked-up one differs from the last.
    if (c != theDragCursor)
    {
        myFeel->setCursor(c);
        theDragCursor = c;
    }
}

void UI_DragSource::dragEnd() { myFeel->popCursor(); }

// --- construction

UI_Feel::UI_Feel(UI_Look *look, float width, float height, int layoutType,
                 float margin, float spacing)
    : myX(0), myY(0), myWidth(width), myHeight(height), myLook(nullptr),
      myValue(nullptr), myKeyValue(nullptr), myMargin(margin),
      mySpacing(spacing), myLayoutType(layoutType), myStretchX(0),
      myStretchY(0), myPixelX(0), myPixelY(0), myPixelW(0), myPixelH(0),
      myNaturalW(0), myNaturalH(0), myPerLine(0), myPickSize(16),
      myDragSource(this)
{
    setLook(look);
    // With both sizes at -1 the feel keeps -1 by -1 as its mark of no requested size, and setSize
    // is not called.
    if (width != -1 || height != -1)
    {
        // The initialisers already hold the requested size, so setSize would see no change and
        // return early. The placeholder -2 makes it go through and invalidate the layout. Being
        // called from the constructor, it is UI_Feel's own setSize that runs, not an override.
        myWidth = myHeight = -2;
        setSize(width, height);
    }
}

UI_Feel::~UI_Feel()
{
    // The value and the key value may be the same object, which is then watched once, so it is
    // also released once.
    if (myValue)
        myValue->removeDependent(this);
    if (myKeyValue && myKeyValue != myValue)
        myKeyValue->removeDependent(this);
    // Going through removeChild lets the window drop its focus and entered feel if they point into
    // this subtree.
    if (UI_Feel *p = getParentFeel())
        p->removeChild(this);
    // The children outlive this feel (destroy() deletes a subtree): they
    // lose their parent link here so that none points at freed memory.
    for (int i = getChildCount() - 1; i >= 0; i--)
        getChild(i)->setParent(nullptr);
    while (getDependentCount() > 0)
        removeDependent(getDependent(getDependentCount() - 1));
}

void UI_Feel::destroy()
{
    // Each destroyed child takes itself off this list, so the walk goes from the end. The index is
    // checked again because destroying one child may take others with it and leave the list
    // shorter than i.
    for (int i = getChildCount() - 1; i >= 0; i--)
        if (i < getChildCount())
            getChild(i)->destroy();
    // The feel must have been made with new, and neither the caller nor an override may touch it
    // once this returns.
    delete this;
}

void UI_Feel::setLook(UI_Look *look)
{
    myLook = look;
    // The flag is a copy of the look's answer at this moment, used by doClose when it erases an
    // overlay.
    myFlags.set(UI_FEEL_SAVE_BACKGROUND, look && look->needsBackgroundSave());
}

void UI_Feel::setValue(UI_Value *v)
{
    // A value that is also the key value stays watched for the key value.
    if (myValue && myValue != myKeyValue)
        myValue->removeDependent(this);
    myValue = v;
    if (v)
    {
        // When v is the key value, it is already watched and must not be registered a second time.
        if (v != myKeyValue)
            v->addDependent(this);
        // Any code other than 1 redraws only a feel with UI_FEEL_REDRAW_ON_CHANGE, so binding a
        // value does not by itself repaint the others. Binding null sends nothing.
        valueChanged(4);
    }
}

void UI_Feel::setKeyValue(UI_Value *v)
{
    if (v == myKeyValue)
        return;
    // Mirror of the rule in setValue: an object that serves both roles has one registration, which
    // lasts until neither role uses it.
    if (myKeyValue && myKeyValue != myValue)
        myKeyValue->removeDependent(this);
    myKeyValue = v;
    if (v && v != myValue)
        v->addDependent(this);
}

void UI_Feel::objectDeleted(UI_Object *gone)
{
    UI_Object::objectDeleted(gone);
    // Both pointers are tested, not one or the other, since they may name the same object.
    // Clearing them keeps the destructor from calling removeDependent on a freed value.
    if (gone == myValue)
        myValue = nullptr;
    if (gone == myKeyValue)
        myKeyValue = nullptr;
}

void UI_Feel::setMargins(float margin, float spacing)
{
    float ppu = float(UIpixelsPerUnit(getRenderer()));
    if (margin < 0)
        margin = 0;
    if (spacing < 0)
        spacing = 0;
    // Both are snapped to whole pixels and kept in units. At 10 pixels per unit a margin of 0.26
    // is 2.6 pixels, rounds to 3 and is stored as 0.3.
    myMargin = float(UIroundPixels(margin * ppu)) / ppu;
    mySpacing = float(UIroundPixels(spacing * ppu)) / ppu;
}

void UI_Feel::setStretch(int x, int y)
{
    myStretchX = uint8_t(x ? 1 : 0);
    myStretchY = uint8_t(y ? 1 : 0);
}

void UI_Feel::setTreeFlag(uint32_t bit, int on)
{
    // Reaches the feels that are in the subtree now. For children added later, appendChild hands
    // down the overlay, full overlay, pick mode and disabled states, but not the other tree flags.
    myFlags.set(bit, on);
    for (int i = 0; i < getChildCount(); i++)
        getChild(i)->setTreeFlag(bit, on);
}

void UI_Feel::enable(int on) { setTreeFlag(UI_FEEL_ENABLED, on); }

void UI_Feel::setKeyCapture(int on)
{
    // The flag goes to the nearest feel, this one included, that has a key value, because
    // keyPressed looks at it only there. With no key value on the way up nothing happens.
    for (UI_Feel *f = this; f; f = f->getParentFeel())
        if (f->myKeyValue)
        {
            f->myFlags.set(UI_FEEL_KEY_STOP, on);
            return;
        }
}

UI_Feel *UI_Feel::getTop()
{
    UI_Feel *f = this;
    while (f->getParentFeel())
        f = f->getParentFeel();
    return f;
}

// --- geometry

void UI_Feel::updatePixelRect()
{
    if (myFlags.isSet(UI_FEEL_PIXELS_VALID))
        return;
    float ppu = float(UIpixelsPerUnit(getRenderer()));
    const int x = UIroundPixels(myX * ppu), y = UIroundPixels(myY * ppu);
    // The size is rounded on its own and not from the rounded edges. At 10 pixels per unit, x =
    // 0.25 and width = 0.25 give 3 and 3, so the right edge is at 6 although 0.5 units alone would
    // be 5.
    const int w = UIroundPixels(myWidth * ppu);
    const int h = UIroundPixels(myHeight * ppu);
    // The tree counts as changed only if a pixel moved; a stale flag with the same result causes
    // no further work here.
    if (x != myPixelX || y != myPixelY || w != myPixelW || h != myPixelH)
    {
        myPixelX = x;
        myPixelY = y;
        myPixelW = w;
        myPixelH = h;
        treeChanged();
    }
    myFlags.set(UI_FEEL_PIXELS_VALID, 1);
}

void UI_Feel::setOpenFlag(int open)
{
    if (myFlags.isSet(UI_FEEL_OPEN) != (open != 0))
        treeChanged();
    myFlags.set(UI_FEEL_OPEN, open);
}

void UI_Feel::invalidatePixels()
{
    myFlags.set(UI_FEEL_PIXELS_VALID, 0);
    treeChanged();
}

int UI_Feel::getX()
{
    updatePixelRect();
    return myPixelX;
}

int UI_Feel::getY()
{
    updatePixelRect();
    return myPixelY;
}

int UI_Feel::getWidth()
{
    updatePixelRect();
    return myPixelW;
}

int UI_Feel::getHeight()
{
    updatePixelRect();
    return myPixelH;
}

void UI_Feel::setUnitsFromPixels()
{
    // The reverse of updatePixelRect: here the pixels are the source. The units are whole pixels
    // divided by the scale, so the pixel copy agrees with them and can be marked valid at once.
    float ppu = float(UIpixelsPerUnit(getRenderer()));
    myX = float(myPixelX) / ppu;
    myY = float(myPixelY) / ppu;
    myWidth = float(myPixelW) / ppu;
    myHeight = float(myPixelH) / ppu;
    myFlags.set(UI_FEEL_PIXELS_VALID, 1);
    treeChanged();
}

void UI_Feel::setPixelRect(int x, int y, int w, int h)
{
    myPixelX = x;
    myPixelY = y;
    myPixelW = w;
    myPixelH = h;
    setUnitsFromPixels();
}

void UI_Feel::setPosition(float x, float y)
{
    myX = x;
    myY = y;
    invalidatePixels();
}

void UI_Feel::invalidateUpward(uint32_t selfBits, uint32_t ancestorBits)
{
    myFlags.set(selfBits, 0);
    for (UI_Feel *p = getParentFeel(); p; p = p->getParentFeel())
    {
        // The bits are cleared before the layout type is tested, so the first free container
        // upward is still marked, and what lies above it is not.
        p->myFlags.set(ancestorBits, 0);
        if (p->myLayoutType == UI_LAYOUT_FREE)
            break;
    }
}

void UI_Feel::setSize(float w, float h)
{
    // An exact comparison: setting the same size again must not start a new layout.
    if (w == myWidth && h == myHeight)
        return;
    myWidth = w;
    myHeight = h;
    myFlags.set(UI_FEEL_LAYOUT_VALID, 0);
    invalidatePixels();
    // A size set while this feel's own layout runs leaves the ancestors alone; otherwise that
    // layout would mark them out of date again.
    if (!myFlags.isSet(UI_FEEL_IN_LAYOUT))
        invalidateUpward(0, UI_FEEL_LAYOUT_VALID);
}

void UI_Feel::globalToLocal(int *x, int *y, int throughWindow)
{
    // Without throughWindow the point is taken to be in the window's pixels already, so the
    // recursion ends at the first window and nothing is subtracted for it.
    if (!throughWindow && isWindow())
        return;
    UI_Feel *p = getParentFeel();
    // The ancestors' offsets go first, then this feel's. With a top window at x = 100 and a child
    // at x = 20, a global x of 130 becomes 30 and then 10.
    if (p)
        p->globalToLocal(x, y, throughWindow);
    updatePixelRect();
    *x -= myPixelX;
    // A top window takes its vertical offset from NTwindowScreenBottom instead of its stored pixel
    // y. A window inside another feel uses the stored one, and localToGlobal makes the same
    // distinction.
    if (!p && isWindow())
        *y -= NTwindowScreenBottom(this);
    else
        *y -= myPixelY;
}

void UI_Feel::windowToLocal(int &x, int &y)
{
    for (UI_Feel *f = this; f && !f->isWindow(); f = f->getParentFeel())
    {
        x -= f->getX();
        y -= f->getY();
    }
}

// The inverse of globalToLocal: without throughWindow the walk stops at
// the first window, whose own place is not added (the answer is then in
// that window's pixels).
void UI_Feel::localToGlobal(int *x, int *y, int throughWindow)
{
    for (UI_Feel *f = this; f; f = f->getParentFeel())
    {
        if (!throughWindow && f->isWindow())
            break;
        f->updatePixelRect();
        *x += f->myPixelX;
        if (!f->getParentFeel() && f->isWindow())
            *y += NTwindowScreenBottom(f);
        else
            *y += f->myPixelY;
    }
}

// --- tree

int UI_Feel::appendChild(UI_Feel *c)
{
    // Taking an ancestor as a child would close the parent links into a ring, and walks such as
    // getTop would never end.
    if (!c || c == this || isDescendantOf(c))
        return 0;
    // The state is handed down one way: a disabled parent disables the child, but an enabled
    // parent does not enable a child that was disabled.
    if (!isEnabled())
        c->enable(0);
    uint32_t inherited =
        myFlags.bits() &
        (UI_FEEL_OVERLAY | UI_FEEL_FULL_OVERLAY | UI_FEEL_PICK_MODE);
    for (uint32_t bit : {uint32_t(UI_FEEL_OVERLAY),
                         uint32_t(UI_FEEL_FULL_OVERLAY),
                         uint32_t(UI_FEEL_PICK_MODE)})
        if (inherited & bit)
            c->setTreeFlag(bit, 1);
    // The old parent may be this feel. The child is then closed, taken out and added again at the
    // end of the list.
    if (UI_Feel *old = c->getParentFeel())
        old->removeChild(c);
    addDependent(c);
    c->setParent(this);
    // Opening waits until the parent link is set, because doOpen of a modal feel asks getTop() for
    // the tree that takes the grab.
    if (isOpen() && !c->isOpen())
        c->doOpen();
    invalidateUpward(UI_FEEL_LAYOUT_VALID | UI_FEEL_NATURAL_VALID,
                     UI_FEEL_LAYOUT_VALID | UI_FEEL_NATURAL_VALID);
    return 1;
}

namespace {
// The layout bits of a feel's ancestors, put back as they were when it
// goes out of scope.
class AncestorLayoutKept
{
public:
    explicit AncestorLayoutKept(UI_Feel *feel)
    {
        // Starts above the feel itself, whose own layout bits are therefore still cleared by the
        // change. The recorded ancestors must stay alive until this object goes out of scope.
        for (UI_Feel *p = feel->getParentFeel(); p; p = p->getParentFeel())
            myKept.push_back({p, p->flags().bits() & theBits});
    }
    ~AncestorLayoutKept()
    {
        // Bits that were set are set again, but bits that were clear are not cleared, so a layout
        // already due stays due.
        for (const Kept &k : myKept)
            for (uint32_t bit : {uint32_t(UI_FEEL_LAYOUT_VALID),
                                 uint32_t(UI_FEEL_NATURAL_VALID)})
                if (k.bits & bit)
                    k.feel->flags().set(bit, 1);
    }

private:
    static constexpr uint32_t theBits =
        UI_FEEL_LAYOUT_VALID | UI_FEEL_NATURAL_VALID;
    struct Kept
    {
        UI_Feel *feel;
        uint32_t bits;
    };
    std::vector<Kept> myKept;
};
} // namespace

int UI_Feel::appendFloatingChild(UI_Feel *c)
{
    // The bits are put back by the destructor, after appendChild has finished its upward
    // invalidation.
    AncestorLayoutKept kept(this);
    return appendChild(c);
}

int UI_Feel::removeFloatingChild(UI_Feel *c)
{
    AncestorLayoutKept kept(this);
    return removeChild(c);
}

void UI_Feel::moveChildToFirst(UI_Feel *c)
{
    int n = getChildCount();
    int at = -1;
    for (int i = 0; i < n; i++)
        if (getChild(i) == c)
            at = i;
    // Covers both a feel that is not a child (-1) and one that is first already (0).
    if (at <= 0)
        return;
    // Rebuild the order: c first, the others in their order.
    std::vector<UI_Feel *> order;
    order.push_back(c);
    for (int i = 0; i < n; i++)
        if (i != at)
            order.push_back(getChild(i));
    // The list is emptied and refilled in the new order: a, b, c with c moved first becomes c, a,
    // b. It uses removeDependent and not removeChild, so the children are not closed and keep the
    // focus. The order matters, as hit tests take the first child that answers.
    for (UI_Feel *f : order)
        removeDependent(f);
    for (UI_Feel *f : order)
    {
        addDependent(f);
        f->setParent(this);
    }
}

void UI_Feel::moveChildToLast(UI_Feel *c)
{
    if (!c || !hasDependent(c))
        return;
    // Adding a dependent puts it at the end, so taking it out and adding it again is the whole
    // move.
    removeDependent(c);
    addDependent(c);
    c->setParent(this);
}

void UI_Feel::clearFocusFor(UI_Feel *c)
{
    // Must run while c is still linked: the entered feel is cleared through its own parent links,
    // which have to lead up to the window.
    UI_Feel *focus = getFocus();
    if (focus && (focus == c || focus->isDescendantOf(c)))
        setFocus(focus, 0);
    UI_Feel *entered = getEnteredFeel();
    if (entered && (entered == c || entered->isDescendantOf(c)))
        entered->setEnteredFeel(nullptr);
}

int UI_Feel::removeChild(UI_Feel *c)
{
    if (!c)
        return 0;
    clearFocusFor(c);
    // Closed while still attached, since doClose needs the parent links to release a modal grab
    // and to decide about erasing an overlay.
    if (hasDependent(c) && c->isOpen())
        c->doClose();
    // For a feel that is not a child the answer is 0, but its focus has already been dropped
    // above.
    if (!removeDependent(c))
        return 0;
    if (c->getParent() == this)
        c->setParent(nullptr);
    // The ancestors keep their natural size valid here, whereas appendChild clears that bit for
    // them too.
    invalidateUpward(UI_FEEL_LAYOUT_VALID | UI_FEEL_NATURAL_VALID,
                     UI_FEEL_LAYOUT_VALID);
    return 1;
}

int UI_Feel::replaceChild(UI_Feel *old, UI_Feel *repl, int keepGeometry)
{
    if (!old || !repl)
        return 0;
    // The focus and the entered feel let go of old and its subtree first,
    // whether or not old turns out to be a child.
    clearFocusFor(old);
    // The same guard against rings as in appendChild, made before anything is closed or detached.
    if (!hasDependent(old) || repl == this || isDescendantOf(repl))
        return 0;
    if (old->isOpen())
        old->doClose();
    if (UI_Feel *prev = repl->getParentFeel())
        prev->removeChild(repl);
    if (!replaceDependent(old, repl))
        return 0;
    old->setParent(nullptr);
    if (keepGeometry)
    {
        // The parent link is off while the geometry is copied, so the upward walk in setSize finds
        // no ancestors. The replacement takes the old place and size without starting a layout of
        // the window.
        repl->setParent(nullptr);
        repl->setSize(old->myWidth, old->myHeight);
        repl->setPosition(old->myX, old->myY);
        repl->setStretch(old->myStretchX, old->myStretchY);
        repl->setParent(this);
    }
    else
    {
        repl->setParent(this);
        invalidateUpward(UI_FEEL_LAYOUT_VALID | UI_FEEL_NATURAL_VALID,
                         UI_FEEL_LAYOUT_VALID);
    }
    if (isOpen() && !repl->isOpen())
        repl->doOpen();
    return 1;
}

// --- opening, closing, deleting

void UI_Feel::setOpen(int open)
{
    // A feel with a parent changes at once. A top-level one goes through an event, which
    // handleEvent turns into doOpen or doClose.
    if (getParent())
    {
        if (open)
            doOpen();
        else
            doClose();
    }
    else
        sendEvent(open ? UI_OPEN : UI_CLOSE, this, 0);
}

void UI_Feel::doOpen()
{
    // The grab is taken only on the change from closed to open. As doClose returns early for a
    // closed feel, opening twice still leaves one grab to release.
    if (!isOpen() && myFlags.isSet(UI_FEEL_MODAL))
        UI_Manager::pushGrab(getTop(), 1);
    setOpenFlag(1);
    while (getPendingRedraws() > 0)
        decPendingRedraws();
    for (int i = 0; i < getChildCount(); i++)
        getChild(i)->doOpen();
}

void UI_Feel::doClose()
{
    // A feel marked as main window is not closed by this path, and neither are its children
    // through it.
    if (!isOpen() || myFlags.isSet(UI_FEEL_MAIN_WINDOW))
        return;
    if (myFlags.isSet(UI_FEEL_MODAL))
        UI_Manager::pushGrab(getTop(), 0);
    // If the pointer is still inside, no later event would end that state for a closed feel, so an
    // event is made up from the current device state and endLocate is called directly.
    if (myFlags.isSet(UI_FEEL_INSIDE))
    {
        UI_DeviceState state;
        UI_Manager::getDeviceState(state, 1);
        UI_Event e(UI_FOCUS_OFF, this, this, &state);
        endLocate(&e);
    }
    setOpenFlag(0);
    for (int i = 0; i < getChildCount(); i++)
        getChild(i)->doClose();
    // An overlay feel under an overlay parent does not erase, so closing a whole overlay tree
    // erases once, for its outermost feel.
    UI_Feel *p = getParentFeel();
    if (myFlags.isSet(UI_FEEL_OVERLAY) &&
        !(p && p->myFlags.isSet(UI_FEEL_OVERLAY)))
    {
        RE_OGLRender *r = getRenderer();
        int x = 0, y = 0;
        // Without a renderer, or when drawing cannot begin, nothing is erased. Once begun,
        // pushOverlay and popOverlay must stay paired inside beginDrawing and endDrawing.
        if (r && beginDrawing(r, &x, &y))
        {
            r->pushOverlay(myFlags.isSet(UI_FEEL_FULL_OVERLAY),
                           myFlags.isSet(UI_FEEL_OVERLAY),
                           myFlags.isSet(UI_FEEL_SAVE_BACKGROUND));
            r->eraseOverlayArea(short(x), short(y), short(getWidth()),
                                short(getHeight()));
            r->popOverlay();
            endDrawing(r);
        }
    }
}

void UI_Feel::requestDelete(int now)
{
    if (now)
    {
        // An immediate request frees the feel before returning, so the caller must not use it
        // again.
        if (isOpen())
            doClose();
        destroy();
        return;
    }
    // A top-level feel gets its UI_CLOSE event first and UI_DELETE after it, so it is closed
    // before handleEvent destroys it.
    if (isOpen())
        setOpen(0);
    sendEvent(UI_DELETE, this, 0);
}

// --- events

void UI_Feel::handleEvent(UI_Event *event)
{
    switch (event->type)
    {
    case UI_REDRAW:
        // Several waiting redraws collapse into one. With three counted, the first two events only
        // bring the count to 2 and 1, and the third reaches 0 and draws.
        decPendingRedraws();
        if (getPendingRedraws() == 0)
            redrawNow();
        break;
    case UI_REDRAW_INPLACE:
        decPendingRedraws();
        if (getPendingRedraws() == 0)
            redrawInPlace();
        break;
    case UI_REDRAW_OVERLAY:
        decPendingRedraws();
        if (myFlags.isSet(UI_FEEL_OVERLAY) && getPendingRedraws() == 0)
            redrawNow();
        break;
    case UI_REDRAW_ICONIC:
        clearPendingRedraws();
        break;
    case UI_OPEN:
        doOpen();
        break;
    case UI_CLOSE:
        doClose();
        break;
    case UI_DELETE:
        // The feel is gone after this call, so nothing after the switch may read a member.
        destroy();
        break;
    case UI_VALUE_CHANGE:
        // The key value is watched only to be forgotten when it goes: the
        // keys it carries are not the feel's value.
        if (event->value && event->value == myKeyValue && event->value != myValue)
            break;
        if (myValue)
        {
            // Another object's value is copied into the feel's own, and changed() then announces
            // it. Without such a value the feel only has to react to a change of its own.
            if (event->value && event->value != myValue)
            {
                myValue->setValue(*event->value);
                myValue->changed(event->value, event->data, &event->state);
            }
            else
                valueChanged(event->data);
        }
        else if (!event->value || event->value != myKeyValue)
            redrawInPlace();
        break;
    case UI_ENABLE:
        enable(event->state.value != 0);
        break;
    case UI_OVERRIDE:
        myFlags.set(UI_FEEL_OVERRIDE, event->state.value != 0);
        break;
    default:
        break;
    }
}

void UI_Feel::valueChanged(int data)
{
    // Code 1 redraws in any case, other codes only with the flag, and a feel without a value never
    // does so here.
    if (myValue && (data == 1 || myFlags.isSet(UI_FEEL_REDRAW_ON_CHANGE)))
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Feel::clearPendingRedraws()
{
    while (getPendingRedraws() > 0)
        decPendingRedraws();
}

// --- input defaults

void UI_Feel::beginLocate(UI_Event *)
{
    myFlags.set(UI_FEEL_INSIDE, 1);
    // A look that draws the pointer's presence (its locate colours, or an
    // arrow of a menu button that has its own) shows it at once, and does
    // not keep showing it once the pointer has gone.
    if (myLook && myLook->showsPointerInside())
        requestRedraw(UI_REDRAW_NOW, 1);
}

UI_Window *UI_Feel::getWindowRect(int rect[4])
{
    rect[0] = getX();
    rect[1] = getY();
    rect[2] = getWidth();
    rect[3] = getHeight();
    // The walk starts at the parent, so the feel's own native window is not considered. Offsets
    // are added up to the window but not the window's own: x = 5 in a panel at x = 20 gives 25.
    UI_Feel *w = getParentFeel();
    while (w && !w->getNativeWindow())
    {
        rect[0] += w->getX();
        rect[1] += w->getY();
        w = w->getParentFeel();
    }
    return dynamic_cast<UI_Window *>(w);
}

void UI_Feel::endLocate(UI_Event *)
{
    myFlags.set(UI_FEEL_INSIDE, 0);
    if (!myLook || !myLook->showsPointerInside())
        return;
    // A look that fills its whole rectangle draws over what it showed. One
    // that leaves pixels to what lies under it (a text's border round its
    // words) would leave that border there: its rectangle is drawn again
    // from the window's background up.
    int fill[4];
    const int w = getWidth(), h = getHeight();
    // The fill corners are inclusive, so a look covers a width of 100 when it reaches from 0 or
    // less to 99 or more.
    const int whole = myLook->getOpaqueFill(0, 0, w, h, fill) && fill[0] <= 0 &&
                      fill[1] <= 0 && fill[2] >= w - 1 && fill[3] >= h - 1;
    int rect[4];
    // rect is filled only when the look leaves gaps; in the other case window is null and rect is
    // not read.
    UI_Window *window = whole ? nullptr : getWindowRect(rect);
    if (window && window->isOpen() && w > 0 && h > 0)
        window->addDamage(rect[0], rect[1], w, h);
    else
        requestRedraw(UI_REDRAW_NOW, 1);
}

void UI_Feel::beginPress(UI_Event *)
{
    UI_Feel *focus = getFocus();
    // An ancestor that holds the focus keeps it when one of its descendants is pressed; an
    // unrelated holder loses it to this feel.
    if (!focus || (focus != this && !isDescendantOf(focus)))
        setFocus(this, 1);
}

void UI_Feel::dragLeft(UI_Event *)
{
    // The feel that holds the focus stays armed while the pointer is outside it.
    if (getFocus() != this)
        myFlags.set(UI_FEEL_ARMED, 0);
}

void UI_Feel::dragEntered(UI_Event *event)
{
    if (getFocus() != this)
        beginPress(event);
}

void UI_Feel::loseFocus(UI_Event *)
{
    if (getFocus() == this)
        setFocus(this, 0);
}

// --- forwarding operations: a window answers them

void UI_Feel::setFocus(UI_Feel *f, int on)
{
    // As with the other forwarders, the request ends silently at a feel without a parent, and the
    // matching getters answer null there.
    if (UI_Feel *p = getParentFeel())
        p->setFocus(f, on);
}

UI_Feel *UI_Feel::getFocus()
{
    UI_Feel *p = getParentFeel();
    return p ? p->getFocus() : nullptr;
}

void UI_Feel::setKeyboardFocus(UI_Feel *f, int on)
{
    if (UI_Feel *p = getParentFeel())
        p->setKeyboardFocus(f, on);
}

UI_Feel *UI_Feel::getKeyboardFocus()
{
    UI_Feel *p = getParentFeel();
    return p ? p->getKeyboardFocus() : nullptr;
}

void UI_Feel::setEnteredFeel(UI_Feel *f)
{
    if (UI_Feel *p = getParentFeel())
        p->setEnteredFeel(f);
}

UI_Feel *UI_Feel::getEnteredFeel()
{
    UI_Feel *p = getParentFeel();
    return p ? p->getEnteredFeel() : nullptr;
}

void UI_Feel::forwardToOwner(UI_Event *event)
{
    if (UI_Feel *p = getParentFeel())
        p->forwardToOwner(event);
}

void UI_Feel::setUpDownInterest(void *word, int a, int b)
{
    if (UI_Feel *p = getParentFeel())
        p->setUpDownInterest(word, a, b);
}

void UI_Feel::setFollowPointer(int a, int b)
{
    if (UI_Feel *p = getParentFeel())
        p->setFollowPointer(a, b);
}

void UI_Feel::pushCursor(RE_Cursor *c)
{
    // Unlike the focus requests, a cursor request that reaches the top with no override to take it
    // is reported.
    if (UI_Feel *p = getParentFeel())
        p->pushCursor(c);
    else
        UIunimplemented(className(), "pushCursor");
}

void UI_Feel::setCursor(RE_Cursor *c)
{
    if (UI_Feel *p = getParentFeel())
        p->setCursor(c);
    else
        UIunimplemented(className(), "setCursor");
}

void UI_Feel::popCursor()
{
    if (UI_Feel *p = getParentFeel())
        p->popCursor();
    else
        UIunimplemented(className(), "popCursor");
}

void UI_Feel::pushContext()
{
    if (UI_Feel *p = getParentFeel())
        p->pushContext();
}

void UI_Feel::popContext()
{
    // Does not climb the tree as pushContext does: it pops straight from the renderer.
    if (RE_OGLRender *r = getRenderer())
        r->popContext();
}

// --- keys and focus traversal

void UI_Feel::keyPressed(UI_Event *event)
{
    if (event->type == UI_KEYOTHER)
        return;
    UI_Feel *p = getParentFeel();
    // A key value receives key codes. A key going down or up carries only
    // its 1 or 0: written there it would overwrite, before the queued
    // change is read, the character typed in the same batch (Alt+q typed
    // at once lost its q).
    // Key capture keeps every key record here, transitions too.
    if (myKeyValue)
    {
        if (event->type != UI_KEYUPDOWN)
        {
            myKeyValue->setValue(UI_Manager::keyValueCode(*event));
            myKeyValue->changed(this, 1, &event->state);
        }
        // Without capture the key goes on to the parent even after it was stored here, so several
        // key values along one branch can each receive it.
        if (myFlags.isSet(UI_FEEL_KEY_STOP))
            return;
    }
    if (p)
        p->keyPressed(event);
}

UI_Feel *UI_Feel::findChildFocus(UI_Feel *after, int direction,
                                 const char *name)
{
    // Looks depth first through the children that follow after, testing a child before its own
    // descendants, then goes on in the parent. With children a, b, c, after = b and direction 1,
    // it tries c and its subtree, then what follows this feel in the parent.
    int n = getChildCount();
    int passed = after == nullptr;
    for (int k = 0; k < n; k++)
    {
        // Any direction below 1 walks backwards: with n = 3 the indexes are 2, 1, 0.
        UI_Feel *c = getChild(direction >= 1 ? k : n - 1 - k);
        if (!passed)
        {
            if (c == after)
                passed = 1;
            continue;
        }
        // A closed or disabled child hides its whole subtree from the search.
        if (!c->isOpen() || !c->isEnabled())
            continue;
        int match = name ? strcmp(c->className(), name) == 0
                         : c->acceptsKeyboardFocus() != 0;
        if (match)
            return c;
        if (UI_Feel *inner = c->findChildFocus(nullptr, direction, name))
            return inner;
    }
    // Inner searches pass a null after and so never climb back out, which would repeat the search
    // without end. A focus boundary also stops the climb.
    if (after && getParentFeel() && !myFlags.isSet(UI_FEEL_FOCUS_BOUNDARY))
        return getParentFeel()->findChildFocus(this, direction, name);
    return nullptr;
}

UI_Feel *UI_Feel::findNextFocus(UI_Feel *after, int direction)
{
    return findChildFocus(after, direction, nullptr);
}

UI_Feel *UI_Feel::findNextOfClass(const char *name, UI_Feel *after,
                                  int direction)
{
    // A null name would select the search for keyboard focus in findChildFocus, so a string is
    // always passed.
    return findChildFocus(after, direction, name ? name : "");
}

// --- hit testing

UI_Feel *UI_Feel::findFeelAt(UI_Event *event)
{
    if (!isOpen() || !isEnabled())
        return nullptr;
    int sx = event->state.x, sy = event->state.y;
    int lx = sx, ly = sy;
    // A window's events are already in its own pixels; for other feels the position is relative to
    // the parent and has to be shifted.
    if (!isWindow())
    {
        lx -= getX();
        ly -= getY();
    }
    if (lx < 0 || lx >= getWidth() || ly < 0 || ly >= getHeight())
        return nullptr;
    // The event is changed in place so that the children see the position in this feel's pixels.
    event->state.x = int16_t(lx);
    event->state.y = int16_t(ly);
    UI_Feel *found = myFlags.isSet(UI_FEEL_PICK_MODE)
                         ? pickFeel(&event->state)
                         : findChildAt(event);
    // The caller tries its next child with the same event, so the position must be put back
    // whatever was found.
    event->state.x = int16_t(sx);
    event->state.y = int16_t(sy);
    return found ? found : this;
}

UI_Feel *UI_Feel::findChildAt(UI_Event *event)
{
    // A few children are quicker to walk than to index.
    const int n = getChildCount();
    if (n < UI_HitIndex::theMinChildren)
    {
        for (int i = 0; i < n; i++)
            if (UI_Feel *f = getChild(i)->findFeelAt(event))
                return f;
        return nullptr;
    }
    if (!myHitIndex)
        myHitIndex.reset(new UI_HitIndex());
    return myHitIndex->find(*this, event);
}

int UI_Feel::dispatchDrag(UI_Event *event, int mode)
{
    UI_Manager *m = getManager();
    if (!m || !event)
        return 0;
    int x = event->state.x, y = event->state.y;
    UI_Feel *w = this;
    // The event is in the pixels of the nearest window, this feel included, and is turned into
    // screen coordinates from there. Without a window the position is passed on as it is. The
    // event itself is not changed.
    while (w && !w->isWindow())
        w = w->getParentFeel();
    if (w)
        w->localToGlobal(&x, &y, 1);
    return m->dispatchDrag(&myDragSource, x, y, mode);
}

int UI_Feel::containsWindowPoint(const UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    return x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
}

UI_Feel *UI_Feel::findMenuFeelAt(UI_Event *event)
{
    // The event keeps its window position all the way down, as containsWindowPoint converts a
    // copy. A child outside this feel's rectangle is not reached.
    if (!isOpen() || !isEnabled() || !containsWindowPoint(event))
        return nullptr;
    for (int i = 0; i < getChildCount(); i++)
        if (UI_Feel *hit = getChild(i)->findMenuFeelAt(event))
            return hit;
    return this;
}

UI_Feel *UI_Feel::findFeelInWindow(UI_Event *event)
{
    // Only the open state is tested, so unlike findFeelAt this also finds disabled feels.
    if (!isOpen())
        return nullptr;
    int x = event->state.x, y = event->state.y;
    if (!isWindow())
    {
        // The position stays in window pixels during the recursion, so each feel converts its own
        // copy through all its ancestors.
        if (UI_Feel *p = getParentFeel())
            p->globalToLocal(&x, &y, 0);
        x -= getX();
        y -= getY();
    }
    if (x < 0 || x >= getWidth() || y < 0 || y >= getHeight())
        return nullptr;
    for (int i = 0; i < getChildCount(); i++)
        if (UI_Feel *f = getChild(i)->findFeelInWindow(event))
            return f;
    return this;
}

// --- bounds

int UI_Feel::getBounds(UT_BoundingBox &box)
{
    int found = 0;
    // Empty: every minimum above its maximum, so nothing found reads as
    // no box at all rather than as whatever the caller's box held.
    box = UT_BoundingBox(1e20f, 1e20f, 1e20f, -1e20f, -1e20f, -1e20f);
    UT_BoundingBox b;
    for (int i = 0; i < getChildCount(); i++)
        if (getChild(i)->getBounds(b))
        {
            // The first box found replaces the empty one and later ones widen it: children
            // spanning 0 to 1 and 3 to 4 on an axis give 0 to 4.
            if (found)
                box.enlargeBounds(b);
            else
                box.initBounds(b);
            found = 1;
        }
    if (myLook && myLook->getBounds(b))
    {
        if (found)
            box.enlargeBounds(b);
        else
            box.initBounds(b);
        found = 1;
    }
    return found;
}
