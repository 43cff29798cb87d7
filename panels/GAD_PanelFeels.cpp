/*
 * Implements the interactive parts of a panel: a switcher that shows one child page at a time, a
 * dial that turns a pointer position into a fraction of a turn, and buttons that step a number as
 * they are dragged sideways. The dial and the buttons write to a value they are handed and
 * announce a change only when the number differs. Press, drag and focus loss reach one shared
 * routine in each, track for the dial and drag for a button. The switcher follows its own value: a
 * change picks a page, closes the old one, lays out again and opens the new one.
 */
#include "panels/GAD_PanelFeels.h"

#include "render/RE_OGLRender.h"
#include "si/SI_Parts.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Switcher.h"
#include "ui/UI_Value.h"

#include <algorithm>
#include <cmath>
#include <memory>

// --- the page switcher

GAD_Switcher::GAD_Switcher(UI_Look *look, int flags)
    : GAD_PanelFeel(nullptr, look)
{
    // Flags outside these three layout bits are dropped.
    setLayoutType(flags & (UI_LAYOUT_UNIFORM | UI_LAYOUT_CENTER |
                           UI_LAYOUT_FAR));
}

// The help popup is attached as a child of the feel whose help shows, the
// switcher as well: it is no page. Taken for one, it was closed as a page
// not shown, and its box came up in the overlay undrawn.
static int isPage(const UI_Feel *c)
{
    return c && c != UI_HelpFeel::getPopupFeel();
}

int GAD_Switcher::indexOf(UI_Feel *c) const
{
    if (!isPage(c))
        return -1;
    for (int i = 0; i < getChildCount(); i++)
        if (getChild(i) == c)
            return i;
    return -1;
}

// Counts pages alone, while indexOf answers a position among all children, the popup included.
int GAD_Switcher::pageCount() const
{
    int n = 0;
    for (int i = 0; i < getChildCount(); i++)
        n += isPage(getChild(i));
    return n;
}

// Clamps the value to a page: with 3 pages, -2 gives 0 and 7 gives 2. Without pages the answer is
// -1, on which valueChanged leaves everything as it is.
int GAD_Switcher::pageForValue(int value, int count)
{
    if (count <= 0)
        return -1;
    return value < 0 ? 0 : value >= count ? count - 1 : value;
}

// myPage is a plain pointer, so it is cleared here before showPage or doOpen could use a deleted
// page.
void GAD_Switcher::objectDeleted(UI_Object *gone)
{
    if (gone == myPage)
        myPage = nullptr;
    GAD_PanelFeel::objectDeleted(gone);
}

int GAD_Switcher::appendChild(UI_Feel *c)
{
    if (!GAD_PanelFeel::appendChild(c))
        return 0;
    if (!isPage(c))
        return 1;
    // A switcher without a value counts as holding 0.
    if (indexOf(c) == (getValue() ? getValue()->getInt() : 0))
        myPage = c;
    if (isOpen() && c != myPage)
        c->doClose();
    return 1;
}

// Answers 0 and changes nothing when p is null, already shown or not a page of this switcher.
int GAD_Switcher::showPage(UI_Feel *p)
{
    if (!p || p == myPage || indexOf(p) < 0)
        return 0;
    if (myPage)
        myPage->doClose();
    myPage = p;
    // Before the first layout there is no geometry to renew; layout sets the flag once the pages
    // have been placed.
    if (myLaidOut)
        UIrelayoutForPage(this);
    if (isOpen())
        p->doOpen();
    return 1;
}

void GAD_Switcher::valueChanged(int)
{
    const int i = pageForValue(getValue() ? getValue()->getInt() : 0,
                               pageCount());
    if (i < 0)
        return;
    // n advances on pages only, so a popup among the children does not shift the choice: with
    // popup, A, B and value 1, B is shown.
    for (int k = 0, n = 0; k < getChildCount(); k++)
        if (isPage(getChild(k)) && n++ == i)
            showPage(getChild(k));
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// A child that is no page opens along with the shown page; the other pages are closed explicitly.
void GAD_Switcher::doOpen()
{
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        if (c == myPage || !isPage(c))
            c->doOpen();
        else
            c->doClose();
    }
    setOpenFlag(1);
}

void GAD_Switcher::layout(RE_OGLRender *r)
{
    if (!myPage)
    {
        GAD_PanelFeel::layout(r);
        return;
    }
    // The pages not shown are laid out too, the shown one last: a panel
    // keeps the geometry of this layout and scales every feel from it, so
    // a page shown later needs a place and size of its own to scale from
    // (without, it showed at the switcher's corner with its gadgets
    // unsized). The switcher so holds the largest of its pages.
    for (int i = 0; i < getChildCount(); i++)
        if (getChild(i) != myPage && isPage(getChild(i)))
            UIlayoutPage(this, getChild(i), r, 0, 0);
    UIlayoutPage(this, myPage, r, 0, 0);
    myLaidOut = true;
}

// --- the swirl's dial

GAD_SwirlFeel::GAD_SwirlFeel(UI_Look *look, UI_Value *value)
    : GAD_PanelFeel(nullptr, look), myTarget(value)
{
}

float GAD_SwirlFeel::turnAt(float dx, float dy)
{
    const double twoPi = 6.283185307179586;
    double f = std::atan2(double(dy), double(dx)) / twoPi - 0.25;
    f -= std::trunc(f);
    if (f > 0.5)
        f -= 1;
    else if (f < -0.5)
        f += 1;
    return float(-f);
}

void GAD_SwirlFeel::track(UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    const float v = turnAt(x - getWidth() * 0.5f, y - getHeight() * 0.5f);
    if (myTarget && myTarget->getFloat() != v)
    {
        myTarget->setValue(v);
        myTarget->changed(this);
    }
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void GAD_SwirlFeel::beginPress(UI_Event *event)
{
    if (getKeyboardFocus() != this)
        setKeyboardFocus(this, 1);
    GAD_PanelFeel::beginPress(event);
    track(event);
}

void GAD_SwirlFeel::dragMoved(UI_Event *event) { track(event); }

// The final position is read before the feel disarms and gives up the focus, so the value ends
// where the pointer was let go.
void GAD_SwirlFeel::loseFocus(UI_Event *event)
{
    track(event);
    myFlags.set(UI_FEEL_ARMED, 0);
    if (getFocus() == this)
        setFocus(this, 0);
}

// --- the increment buttons

namespace {
constexpr int theSiLookIncrement = 54;
constexpr int thePixelsPerStep = 10;
} // namespace

GAD_IncrementButton::GAD_IncrementButton(const char *label, float step,
                                         UI_Value *target)
    : SI_Button(label, int(UI_BUTTON_PUSH), theSiLookIncrement, 0.0f, 0.0f),
      myTarget(target), myStep(step)
{
    setHelp("Increment");
}

// Working from the start value keeps rounding from piling up over a drag, and moving back to the
// press point restores it. Start 2, 37 pixels and step 0.1 make 3 steps, so 2.3.
float GAD_IncrementButton::valueAfter(float start, int pixels, float step)
{
    // Whole steps only: trunc toward zero, so -5 pixels make no step.
    return start + float(pixels / thePixelsPerStep) * step;
}

void GAD_IncrementButton::movePointer(int x, int y)
{
    UI_DeviceState s;
    UI_Manager::getDeviceState(s, 0);
    s.x = int16_t(x);
    // The device state counts y from the opposite screen edge, hence the flip.
    s.y = int16_t(UIscreenHeight(getRenderer()) - y);
    UI_Manager::setDeviceState(&s, 1);
}

// Travel is summed from the differences between events in global coordinates, so it can exceed the
// screen width. myLastX must hold the position the pointer was moved to after a wrap, or the jump
// itself would count as travel.
void GAD_IncrementButton::drag(UI_Event *event, Phase phase)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    localToGlobal(&x, &y, 1);
    if (phase == PRESS)
    {
        if (getKeyboardFocus() != this)
            setKeyboardFocus(this, 1);
        myStartValue = myTarget ? myTarget->getFloat() : 0.0f;
        myPressX = myLastX = x;
        myPressY = y;
        myTravel = 0;
    }
    myTravel += x - myLastX;
    myLastX = x;
    // The last movement is already added to the travel here, so putting the pointer back at the
    // press point does not alter the value.
    if (phase == RELEASE)
        movePointer(myPressX, myPressY);
    else
    {
        // The drag goes on past the screen's edges: the pointer wraps.
        const int W = UIscreenWidth(getRenderer());
        // The landing columns 1 and W - 2 lie just inside both tests, so a wrap does not set off
        // another. With W 1920, x 1919 moves the pointer to 1, and a next event at 4 adds 3
        // pixels.
        if (x < 1)
            myLastX = W - 2;
        else if (x >= W - 1)
            myLastX = 1;
        if (myLastX != x)
            movePointer(myLastX, y);
    }
    if (!myTarget)
        return;
    const float v = valueAfter(myStartValue, myTravel, myStep);
    if (v != myTarget->getFloat())
    {
        myTarget->setValue(v);
        myTarget->changed(this);
    }
}

void GAD_IncrementButton::beginPress(UI_Event *event)
{
    SI_Button::beginPress(event);
    drag(event, PRESS);
}

void GAD_IncrementButton::dragMoved(UI_Event *event)
{
    drag(event, DRAG);
    SI_Button::dragMoved(event);
}

void GAD_IncrementButton::loseFocus(UI_Event *event)
{
    // Focus lost through another type of event leaves the pointer in place and the value as the
    // last drag set it.
    if (event->type == UI_BUTTON)
        drag(event, RELEASE);
    SI_Button::loseFocus(event);
}

// --- the increment control

GAD_IncrementControl::GAD_IncrementControl(UI_Look *look, int horizontal,
                                           UI_Value *target, float width,
                                           float height)
    : GAD_PanelFeel(nullptr, look), myTarget(target),
      myHorizontal(horizontal), myPixelWidth(width), myPixelHeight(height)
{
}

// The buttons are children of this feel but owned by myButtons, so they are detached before that
// vector destroys them.
GAD_IncrementControl::~GAD_IncrementControl()
{
    for (const std::unique_ptr<GAD_IncrementButton> &b : myButtons)
        SIdetachPart(b.get());
}

// Buttons are made at the first layout, when the renderer's pixels per unit are known. Later calls
// return at once, which keeps a second set from being appended.
void GAD_IncrementControl::layout(RE_OGLRender *r)
{
    if (!myButtons.empty())
        return;
    // The lower bound of 1 prevents a division by zero. Sizes are cut to whole pixels first: a
    // width of 90.6 at 30 pixels per unit becomes 3 units, so each horizontal button gets 1.
    const float ppu = float(std::max(UIpixelsPerUnit(r), 1));
    const float w = float(int(myPixelWidth)) / ppu;
    const float h = float(int(myPixelHeight)) / ppu;
    setMargins(0, 0);
    if (myHorizontal)
    {
        setLayoutType(UI_LAYOUT_HORIZONTAL);
        setStretch(1, 0);
        setSize(-1, h);
    }
    else
    {
        setLayoutType(UI_LAYOUT_VERTICAL);
        setStretch(0, 1);
        setSize(w, -1);
    }
    static const struct
    {
        const char *label;
        float step;
    } theButtons[] = {{"0.1", 0.1f}, {"1", 1.0f}, {"10", 10.0f}};
    for (const auto &b : theButtons)
    {
        myButtons.push_back(
            std::make_unique<GAD_IncrementButton>(b.label, b.step, myTarget));
        GAD_IncrementButton *button = myButtons.back().get();
        if (myHorizontal)
        {
            button->setStretch(0, 1);
            button->setSize(w / 3, -1);
        }
        else
        {
            button->setStretch(1, 0);
            button->setSize(-1, h / 3);
        }
        appendChild(button);
    }
    GAD_PanelFeel::layout(r);
}
