/*
 * A button that opens a menu as a floating child, places it on the screen and passes the press on
 * to it. A press comes in through beginPress(), which either opens the menu at once with popUp()
 * or sets a timer whose delayDue() does so later; dragLeft(), loseFocus(), focusMoved(),
 * keyPressed() and layout() can bring it down again through takeDown(). myOpenMenu tells whether a
 * menu is up, the bits of myMode tell how it behaves, and myDrawState tells draw() what the
 * overlay needs next. A menu coming down must get its last event and its last redraw while
 * myOpenMenu is still set.
 */
#include "ui/UI_MenuButton.h"
#include "ui/NT_Window.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"

#include <typeinfo>

namespace {

// Drawing states of the menu.
const int theMenuSteady = 0;
// Opened and closed each last for one drawing: draw() saves the background or erases the menu area
// once, then falls back to steady.
const int theMenuOpened = 1;
const int theMenuClosed = 2;

} // namespace

// The menu is held by a bare pointer and is not deleted here; objectDeleted() clears the pointer
// if the menu goes first.
UI_MenuButton::UI_MenuButton(UI_Feel *menu, UI_Look *look, float width,
                             float height)
    : UI_Button(look, UI_BUTTON_PUSH, width, height), myOpenMenu(nullptr),
      myMenu(menu), myPlacement(UI_MENU_BELOW), myMode(0),
      myDrawState(theMenuSteady)
{
    myFlags.set(UI_FEEL_SLIDE_OVER, 0);
}

UI_MenuButton::~UI_MenuButton()
{
    // An open menu is let go without a redraw: drawing from a destructor
    // would reach looks a derived part already freed and parents that may
    // be going too. destroy() closes the button first, and closing erases
    // the menu.
    if (myOpenMenu)
    {
        myDrawState = theMenuClosed;
        removeChild(myOpenMenu);
        myOpenMenu = nullptr;
    }
    // The timer holds a bare pointer to this button, so a pending delay must not outlive it.
    stopDelay();
}

void UI_MenuButton::setMode(uint32_t bit, int on)
{
    myMode = on ? (myMode | bit) : (myMode & ~bit);
}

// The manager keeps one timer per target, so the button itself is enough to name the delay.
void UI_MenuButton::stopDelay()
{
    setMode(UI_MENU_PENDING, 0);
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
}

// Sticky and delayed exclude each other: switching one on clears the other. Switching sticky off
// leaves delayed as it was.
void UI_MenuButton::setSticky(int on)
{
    setMode(UI_MENU_STICKY, on);
    if (on && (myMode & UI_MENU_DELAYED))
    {
        setMode(UI_MENU_DELAYED, 0);
        stopDelay();
    }
}

// Switching the delay off also cancels one already running, so no menu pops up afterwards.
void UI_MenuButton::setDelayed(int on)
{
    setMode(UI_MENU_DELAYED, on);
    if (on)
        setMode(UI_MENU_STICKY, 0);
    else
        stopDelay();
}

// One object can be both the menu and the open menu, so both pointers are tested.
void UI_MenuButton::objectDeleted(UI_Object *gone)
{
    if (gone == myMenu)
        myMenu = nullptr;
    if (gone == myOpenMenu)
        myOpenMenu = nullptr;
    UI_Button::objectDeleted(gone);
}

void UI_MenuButton::takeDown()
{
    myDrawState = theMenuClosed;
    if (myOpenMenu)
        removeFloatingChild(myOpenMenu);
    // draw() takes the area to erase from myOpenMenu, so the pointer is cleared only after this
    // redraw.
    requestRedraw(UI_REDRAW_NOW, 1);
    myOpenMenu = nullptr;
    myFlags.set(UI_FEEL_MENU_HELD, 0);
}

void UI_MenuButton::redrawButton()
{
    UI_Feel *p = getParentFeel();
    requestRedraw(p && p->flags().isSet(UI_FEEL_OVERLAY)
                      ? UI_REDRAW_WINDOW
                      : UI_REDRAW_QUEUE_INPLACE,
                  1);
}

// The edges count as outside. With 2 pixels a unit and a menu 50 units wide, pixels 1 to 99 are
// inside, while 0 and 100 are not. The position is converted in copies, so the event stays as it
// was.
int UI_MenuButton::pointerInMenu(const UI_Event *event)
{
    if (!myOpenMenu)
        return 0;
    int x = event->state.x, y = event->state.y;
    myOpenMenu->windowToLocal(x, y);
    float ppu = float(UIpixelsPerUnit(getRenderer()));
    float ux = float(x) / ppu, uy = float(y) / ppu;
    return ux > 0 && ux < myOpenMenu->getUnitWidth() && uy > 0 &&
           uy < myOpenMenu->getUnitHeight();
}

void UI_MenuButton::popUp(UI_Event *event)
{
    myFlags.set(UI_FEEL_SLIDE_OVER, (myMode & UI_MENU_STICKY) != 0);
    myFlags.set(UI_FEEL_MENU_REACHED, 0);
    setMode(UI_MENU_PRESS_IN_MENU, 0);
    if (UI_Feel *m = getMenu())
        openMenu(event, m);
    // An XCF menu gets the press before its first redraw, the other placements after it.
    if (myPlacement == UI_MENU_XCF && myOpenMenu)
        myOpenMenu->beginPress(event);
    requestRedraw(UI_REDRAW_NOW, 1);
    if (myPlacement != UI_MENU_XCF && myOpenMenu)
    {
        myOpenMenu->beginPress(event);
        // Remembers that the menu came up under the pointer; dragLeft() then forgives the first
        // leaving of the button, which only means that the pointer is over the menu.
        if (pointerInMenu(event))
            setMode(UI_MENU_PRESS_IN_MENU, 1);
    }
}

void UI_MenuButton::openMenu(UI_Event *event, UI_Feel *menu)
{
    myOpenMenu = menu;
    // Every menu shows in the full-screen overlay, a window above the one
    // it belongs to: a view drawing its frames beneath cannot cover it,
    // and it may reach past the edges of its own window.
    menu->setFullOverlay(1);
    menu->setOverlay(1);
    // placeMenu() tests UI_FEEL_OVERLAY to choose its bounds, so the overlay settings above have
    // to come first.
    appendFloatingChild(menu);
    placeMenu(event, menu);
    myDrawState = theMenuOpened;
}

// Works out the wanted corner in units relative to the button, turns it into global pixels, shifts
// it into the bounds and converts it back. The y axis points up, so iy is the menu's bottom edge
// and iy + h - 1 its top row.
void UI_MenuButton::placeMenu(UI_Event *event, UI_Feel *menu)
{
    RE_OGLRender *r = getRenderer();
    const int ppu = UIpixelsPerUnit(r);
    // A stretching menu drops its earlier size, so that layout() does not start from the size of
    // the last opening.
    if (menu->getStretchX() || menu->getStretchY())
    {
        menu->setLayoutValid(0);
        menu->setSize(0, 0);
    }
    menu->layout(r);
    const float mw = menu->getUnitWidth(), mh = menu->getUnitHeight();
    const float bw = getUnitWidth(), bh = getUnitHeight();
    int px = event ? event->state.x : 0, py = event ? event->state.y : 0;
    windowToLocal(px, py);
    const float ux = float(px) / float(ppu), uy = float(py) / float(ppu);
    float x = 0, y = 0;
    switch (myPlacement)
    {
    case UI_MENU_ABOVE: x = 0; y = bh; break;
    case UI_MENU_LEFT: x = -mw - 0.05f; y = 0; break;
    case UI_MENU_RIGHT: x = bw; y = bh - mh - 0.05f; break;
    case UI_MENU_CURSOR: x = ux + 0.06f; y = uy - mh * 2 / 3; break;
    case UI_MENU_CENTER: x = ux - mw / 2; y = uy - mh / 2; break;
    case UI_MENU_XCF:
    {
        UI_Value *v = getValue();
        int isInt = v && (v->getType() == UI_Value::INT ||
                          v->getType() == UI_Value::INT_ARRAY);
        x = ux - mw / 2;
        // The pointer ends up a sixth of the menu's height above its bottom for an integer value,
        // otherwise at its middle.
        y = uy - (isInt ? mh / 6 : mh / 2);
        break;
    }
    default: x = 0; y = -mh - 0.02f; break;
    }
    // These two are tied to the pointer and are not shifted into the bounds.
    if (myPlacement == UI_MENU_CENTER || myPlacement == UI_MENU_XCF)
    {
        menu->setPosition(x, y);
        return;
    }

    // The bounds: the screen for an overlay menu, else the top-level feel,
    // both bottom-up.
    const int screenW = UIscreenWidth(r), screenH = UIscreenHeight(r);
    int left, right, bottom, top;
    if (menu->flags().isSet(UI_FEEL_OVERLAY))
    {
        left = 0;
        bottom = 0;
        right = screenW;
        top = screenH;
    }
    else
    {
        UI_Feel *t = getTop();
        left = t->getX();
        right = t->getX() + t->getWidth() - 1;
        const int b = NTwindowScreenBottom(t);
        bottom = b + 1;
        top = b + t->getHeight();
    }
    int ix = UIroundPixels(x * float(ppu)), iy = UIroundPixels(y * float(ppu));
    localToGlobal(&ix, &iy, 1);
    const int w = menu->getWidth(), h = menu->getHeight();
    const int bwp = getWidth(), bhp = getHeight();

    // Runs last in ruleB, so the bottom wins: a menu taller than the bounds keeps its lower edge
    // inside and runs over the top.
    auto finalRule = [&] {
        if (iy < bottom)
            iy = bottom + 2;
    };
    auto ruleB = [&] {
        if (iy + h - 1 >= top)
            iy = top - h - 2;
        finalRule();
    };
    // For a menu above the button that does not fit, this flips it below. With the button's bottom
    // at 980, its height 30, a menu height of 100 and top 1024, iy is 1010 and the menu would
    // reach 1109; iy becomes 880 and the menu ends at 979, just under the button.
    auto ruleA = [&] {
        if (iy + h - 1 < top)
        {
            finalRule();
            return;
        }
        iy -= bhp + h;
        if (iy < bottom)
            iy = bottom;
    };
    auto general = [&] {
        if (ix + w - 1 >= right)
            ix = right - w - 2;
        // Tested after the right edge, so a menu that is too wide keeps its left side visible.
        if (ix < left)
            ix = left + 2;
        if (myPlacement == UI_MENU_ABOVE)
            ruleA();
        else if (myPlacement == UI_MENU_LEFT)
            ruleB();
        else if (iy >= bottom)
            ruleB();
        else
        {
            // No room below: the menu moves up by its own height and the button's, to sit on top
            // of the button.
            iy += bhp + h;
            if (iy + h - 1 >= top)
                iy = top - h - 2;
            finalRule();
        }
    };
    switch (myPlacement)
    {
    case UI_MENU_RIGHT:
        if (ix + w - 1 < right)
        {
            if (ix < left)
                ix = left + 2;
            ruleB();
        }
        else
        {
            // No room on the right: the menu goes to the left side of the button.
            ix -= bwp + w;
            if (ix >= left)
                ruleB();
            else
            {
                ix = right - w;
                iy += bhp;
                ruleA();
            }
        }
        break;
    case UI_MENU_LEFT:
        if (ix >= left)
            general();
        else
        {
            // No room on the left: the menu goes to the right side of the button.
            ix += bwp + w;
            if (ix + w - 1 < right)
                ruleB();
            else
            {
                ix = left;
                iy += bhp;
                ruleA();
            }
        }
        break;
    case UI_MENU_CURSOR:
        // Flips the menu to the other side of the pointer with the same gap. At 100 pixels a unit
        // the gap is 6: with the pointer at 1000, a width of 300 and right at 1280, ix goes from
        // 1006 to 694 and the menu ends at 993.
        if (ix + w - 1 >= right)
            ix -= w + 2 * UIroundPixels(0.06f * float(ppu));
        if (ix >= left)
            ruleB();
        else
        {
            ix = left + 2;
            // The menu started two thirds of its height below the pointer; this lifts its bottom
            // edge to just above it, as the menu may now lie across the pointer's column.
            iy += (2 * h) / 3 + 2;
            ruleA();
        }
        break;
    default:
        general();
        break;
    }
    globalToLocal(&ix, &iy, 1);
    menu->setPosition(float(ix) / float(ppu), float(iy) / float(ppu));
}

void UI_MenuButton::delayDue(UI_Event *)
{
    setMode(UI_MENU_PENDING, 0);
    // The button may have been released or the menu opened meanwhile. The saved press is used, so
    // the menu is placed where the press happened and not where the pointer is now.
    if (!myOpenMenu && isPressed())
        popUp(&mySavedPress);
}

void UI_MenuButton::beginPress(UI_Event *event)
{
    myFlags.set(UI_FEEL_ARMED, 1);
    UI_HelpFeel::beginPress(event);
    // The right button skips the delay and opens the menu at once.
    if ((myMode & UI_MENU_DELAYED) && !(event->state.buttons & UI_BUTTON_RIGHT))
    {
        myFlags.set(UI_FEEL_SLIDE_OVER, 1);
        // Copied, because the timer fires after this call has returned.
        mySavedPress = *event;
        setMode(UI_MENU_PENDING, 1);
        if (UI_Manager *m = getManager())
            m->addTimer(this, theDelayMs,
                        static_cast<UI_EventMethod>(&UI_MenuButton::delayDue));
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        return;
    }
    // With the menu already up, a further press or a re-entry counts as a drag within it and does
    // not open it again.
    if (myOpenMenu)
    {
        dragMoved(event);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    else
        popUp(event);
}

void UI_MenuButton::dragMoved(UI_Event *event)
{
    if (myOpenMenu)
        myOpenMenu->dragMoved(event);
}

void UI_MenuButton::dragLeft(UI_Event *event)
{
    // With the focus or in sticky mode the menu stays up; only a pending delay is cancelled.
    if (getFocus() == this || (myMode & UI_MENU_STICKY))
    {
        const int pending = (myMode & UI_MENU_PENDING) != 0;
        if (pending)
            stopDelay();
        if (pending || (myMode & UI_MENU_STICKY))
        {
            myFlags.set(UI_FEEL_ARMED, 0);
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
        }
        return;
    }
    // This passes once per opening: UI_FEEL_MENU_REACHED is then set, so the next leaving takes
    // the menu down.
    if (!myFlags.isSet(UI_FEEL_MENU_REACHED) &&
        (myMode & UI_MENU_PRESS_IN_MENU) && myOpenMenu &&
        pointerInMenu(event))
    {
        myFlags.set(UI_FEEL_MENU_REACHED, 1);
        return;
    }
    myFlags.set(UI_FEEL_ARMED, 0);
    if (myOpenMenu)
    {
        myOpenMenu->dragLeft(event);
        takeDown();
    }
    redrawButton();
}

void UI_MenuButton::dragEntered(UI_Event *event)
{
    // dragLeft() left the menu up in this case, so there is nothing to start again.
    if (getFocus() == this && !(myMode & (UI_MENU_STICKY | UI_MENU_DELAYED)))
        return;
    beginPress(event);
}

// With no menu open the button answers itself without testing the position. Otherwise the entries
// are asked in order, and null means that none was hit.
UI_Feel *UI_MenuButton::findMenuFeelAt(UI_Event *event)
{
    if (!myOpenMenu)
        return this;
    for (int i = 0; i < myOpenMenu->getChildCount(); i++)
        if (UI_Feel *hit = myOpenMenu->getChild(i)->findMenuFeelAt(event))
            return hit;
    return nullptr;
}

// In sticky mode the first release only marks the menu as held and leaves it open; the next one
// passes the event to the menu and takes it down. A button released before its delay ran out never
// shows the menu.
void UI_MenuButton::loseFocus(UI_Event *event)
{
    if (myOpenMenu)
    {
        if ((myMode & UI_MENU_STICKY) && !myFlags.isSet(UI_FEEL_MENU_HELD) &&
            isPressed())
        {
            myFlags.set(UI_FEEL_ARMED, 0);
            myFlags.set(UI_FEEL_MENU_HELD, 1);
        }
        else
        {
            myFlags.set(UI_FEEL_ARMED, 0);
            myOpenMenu->loseFocus(event);
            takeDown();
        }
    }
    else
    {
        if ((myMode & UI_MENU_DELAYED) && (myMode & UI_MENU_PENDING))
        {
            stopDelay();
            if (isPressed())
            {
                // A short click chooses the menu's first entry.
                UI_Feel *m = getMenu();
                if (m && m->getValue())
                {
                    m->getValue()->setValue(0);
                    m->getValue()->changed(this, 1, &event->state);
                }
                UI_Value zero(0);
                fire(zero, *event, 1);
            }
        }
        myFlags.set(UI_FEEL_ARMED, 0);
    }
    // A held menu keeps the focus, so that focusMoved() can close it when the focus goes
    // elsewhere.
    if (!myFlags.isSet(UI_FEEL_MENU_HELD) && getFocus() == this)
        setFocus(this, 0);
    redrawButton();
}

void UI_MenuButton::focusMoved(UI_Feel *)
{
    if (myFlags.isSet(UI_FEEL_MENU_HELD) && myOpenMenu)
    {
        // No event comes with a focus change, so the menu gets a blank one.
        UI_Event e;
        myOpenMenu->loseFocus(&e);
        takeDown();
    }
}

void UI_MenuButton::keyPressed(UI_Event *event)
{
    if (!myOpenMenu || !event || event->state.key != UI_KEY_ESCAPE ||
        (event->type != UI_KEYBOARD && event->type != UI_KEYUPDOWN))
    {
        UI_Button::keyPressed(event);
        return;
    }
    // Escape going down reaches the button first, then its character: the
    // character takes the menu down, so that it goes nowhere else (with the
    // pointer over the pop-up it would reach the window's owner as a key
    // command of its own).
    if (event->type == UI_KEYUPDOWN)
        return;
    // The menu goes as when the pointer leaves it: nothing is chosen, and
    // the button gives up the focus, so that the next click reaches what
    // lies under it.
    myFlags.set(UI_FEEL_ARMED, 0);
    myOpenMenu->dragLeft(event);
    takeDown();
    if (getFocus() == this)
        setFocus(this, 0);
    redrawButton();
}

void UI_MenuButton::layout(RE_OGLRender *r)
{
    // The open menu was placed from the button's old position and size, so it comes down before
    // these change.
    if (myOpenMenu)
    {
        myFlags.set(UI_FEEL_ARMED, 0);
        UI_Event e;
        myOpenMenu->loseFocus(&e);
        takeDown();
    }
    UI_Button::layout(r);
}

void UI_MenuButton::doClose()
{
    // Must come before UI_Button::doClose(): draw() returns at once for a button that is not open,
    // and the menu would not be erased.
    if (myOpenMenu)
    {
        myDrawState = theMenuClosed;
        removeFloatingChild(myOpenMenu);
        requestRedraw(UI_REDRAW_NOW, 1);
    }
    UI_Button::doClose();
}

void UI_MenuButton::destroy()
{
    doClose();
    UI_Button::destroy();
}

int UI_MenuButton::drawsPlainly() const
{
    // Derived classes answer 0 because they may draw otherwise, and an open menu needs the overlay
    // steps of draw().
    return typeid(*this) == typeid(UI_MenuButton) && drawsLookNow() &&
           !myOpenMenu;
}

void UI_MenuButton::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    UI_Feel *menu = myOpenMenu;
    if (menu && myDrawState != theMenuSteady && r)
    {
        const int full = menu->flags().isSet(UI_FEEL_FULL_OVERLAY);
        const int overlay = menu->flags().isSet(UI_FEEL_OVERLAY);
        r->pushOverlay(full, overlay,
                       menu->flags().isSet(UI_FEEL_SAVE_BACKGROUND));
        const short mx = short(x + menu->getX()), my = short(y + menu->getY());
        if (myDrawState == theMenuClosed)
        {
            r->eraseOverlayArea(mx, my, short(menu->getWidth()),
                                short(menu->getHeight()));
            menuClosed(menu);
            myOpenMenu = nullptr;
        }
        else
            r->saveBackground(mx, my, short(menu->getWidth()),
                              short(menu->getHeight()));
        r->popOverlay();
    }
    UI_Button::draw(r, x, y);
    if (myOpenMenu && isPressed() && !myOpenMenu->flags().isSet(UI_FEEL_OVERLAY) &&
        r)
        r->copyToFront(short(x + myOpenMenu->getX()),
                       short(y + myOpenMenu->getY()),
                       short(myOpenMenu->getWidth()),
                       short(myOpenMenu->getHeight()));
    myDrawState = theMenuSteady;
}
