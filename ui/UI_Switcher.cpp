#include "ui/UI_Switcher.h"

#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"

#include <algorithm>

UI_Switcher::UI_Switcher(UI_Look *look, float width, float height)
    : UI_Feel(look, width, height, UI_LAYOUT_FREE, 0, 0), myCurrent(nullptr),
      myTight(false)
{
}

int UI_Switcher::indexOf(UI_Feel *c) const
{
    for (int i = 0; i < getChildCount(); i++)
        if (getChild(i) == c)
            return i;
    return -1;
}

void UI_Switcher::objectDeleted(UI_Object *gone)
{
    if (gone == myCurrent)
        myCurrent = nullptr;
    UI_Feel::objectDeleted(gone);
}

int UI_Switcher::appendChild(UI_Feel *c)
{
    if (!UI_Feel::appendChild(c))
        return 0;
    const int want = getValue() ? getValue()->getInt() : 0;
    if (indexOf(c) == want)
        myCurrent = c;
    if (isOpen() && c != myCurrent)
        c->doClose();
    return 1;
}

int UI_Switcher::switchTo(UI_Feel *child)
{
    if (!child || child == myCurrent || indexOf(child) < 0)
        return 0;
    if (myCurrent)
        myCurrent->doClose();
    myCurrent = child;
    myFlags.set(UI_FEEL_LAYOUT_VALID, 0);
    if (myTight)
        UIrelayoutForPage(this);
    if (isOpen())
        child->doOpen();
    return 1;
}

int UI_Switcher::switchToIndex(int i)
{
    if (i < 0 || i >= getChildCount())
        return 0;
    return switchTo(getChild(i));
}

void UI_Switcher::valueChanged(int)
{
    if (!getValue())
        return;
    if (switchToIndex(getValue()->getInt()) && isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Switcher::doOpen()
{
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        if (c == myCurrent)
            c->doOpen();
        else
            c->doClose();
    }
    if (!isOpen() && myFlags.isSet(UI_FEEL_MODAL))
        UI_Manager::pushGrab(getTop(), 1);
    setOpenFlag(1);
}

void UI_Switcher::layout(RE_OGLRender *r)
{
    if (!myTight)
    {
        UI_Feel::layout(r);
        return;
    }
    if (myFlags.isSet(UI_FEEL_LAYOUT_VALID))
        return;
    const int wasInLayout = myFlags.isSet(UI_FEEL_IN_LAYOUT);
    myFlags.set(UI_FEEL_IN_LAYOUT, 1);
    // The size it has, grown to the shown page; a switch has asked for a
    // new size before this, so a smaller page makes the switcher smaller.
    UIlayoutPage(this, myCurrent, r, 0, 0);
    refreshRecordedSize(r);
    myFlags.set(UI_FEEL_LAYOUT_VALID, 1);
    myFlags.set(UI_FEEL_IN_LAYOUT, wasInLayout);
}

void UIrelayoutForPage(UI_Feel *c)
{
    c->flags().set(UI_FEEL_LAYOUT_VALID | UI_FEEL_NATURAL_VALID, 0);
    c->setSize(0, 0);
    if (UI_Feel *p = c->getParentFeel())
    {
        p->flags().set(UI_FEEL_NATURAL_VALID, 0);
        p->setSize(0, 0);
        p->relayout(0);
    }
    else
        c->layout(c->getRenderer());
}

void UIlayoutPage(UI_Feel *c, UI_Feel *page, RE_OGLRender *r, float minW,
                  float minH)
{
    const float m = c->getMargin();
    float cw = 0, ch = 0;
    if (page)
        page->getNaturalSize(r, &cw, &ch);
    const float needW = std::max(cw + 2 * m, minW);
    const float needH = std::max(ch + 2 * m, minH);
    c->setSize(std::max(c->getUnitWidth(), needW),
               std::max(c->getUnitHeight(), needH));
    if (!page)
        return;
    const float innerW = c->getUnitWidth() - 2 * m;
    const float innerH = c->getUnitHeight() - 2 * m;
    const int code = c->getLayoutType();
    float w = (code & UI_LAYOUT_UNIFORM) || page->getStretchX()
                  ? innerW
                  : page->getUnitWidth();
    float h = (code & UI_LAYOUT_UNIFORM) || page->getStretchY()
                  ? innerH
                  : page->getUnitHeight();
    float x = m, y = m;
    if (code & UI_LAYOUT_CENTER)
    {
        x = (innerW - w) / 2 + m;
        y = (innerH - h) / 2 + m;
    }
    else if (code & UI_LAYOUT_FAR)
    {
        x = innerW - w + m;
        y = innerH - h + m;
    }
    page->setPosition(x, y);
    if (w != page->getUnitWidth() || h != page->getUnitHeight())
    {
        page->setSize(w, h);
        page->layout(r);
    }
}

// --- the menu container

UI_MenuContainer::UI_MenuContainer(UI_Feel *menu, float width, float height,
                                   int layoutType)
    : UI_Feel(nullptr, width, height, layoutType, 0, 0), myMenu(menu),
      myMenuShown(false)
{
}

UI_MenuContainer::~UI_MenuContainer() { hideMenu(); }

int UI_MenuContainer::isMenuPress(const UI_Event *event)
{
    return event->state.buttons == UI_BUTTON_RIGHT &&
           (event->state.modifiers & UI_MOD_CTRL);
}

void UI_MenuContainer::showMenu()
{
    if (!myMenu || myMenuShown)
        return;
    myMenu->setPosition(0, 0);
    appendChild(myMenu);
    myMenuShown = true;
}

void UI_MenuContainer::hideMenu()
{
    if (!myMenuShown)
        return;
    if (myMenu)
    {
        myMenu->doClose();
        removeChild(myMenu);
    }
    myMenuShown = false;
}

UI_Feel *UI_MenuContainer::findFeelAt(UI_Event *event)
{
    if (!isOpen() || !isEnabled())
        return nullptr;
    const int x = event->state.x - getX(), y = event->state.y - getY();
    if (x < 0 || x >= getWidth() || y < 0 || y >= getHeight())
        return nullptr;
    if (isMenuPress(event))
        return this;
    if (myMenuShown && myMenu)
    {
        // While the menu is up its entries stand for the children; where
        // none of them is hit, the container itself is, as for any feel.
        const int sx = event->state.x, sy = event->state.y;
        event->state.x = int16_t(x - myMenu->getX());
        event->state.y = int16_t(y - myMenu->getY());
        UI_Feel *found = nullptr;
        for (int i = 0; i < myMenu->getChildCount() && !found; i++)
            found = myMenu->getChild(i)->findFeelAt(event);
        event->state.x = int16_t(sx);
        event->state.y = int16_t(sy);
        return found ? found : this;
    }
    return UI_Feel::findFeelAt(event);
}

void UI_MenuContainer::beginPress(UI_Event *event)
{
    if (myMenu && isMenuPress(event))
    {
        UI_Feel *focus = getFocus();
        if (!focus || (focus != this && !isDescendantOf(focus)))
            setFocus(this, 1);
        showMenu();
        myMenu->beginPress(event);
        return;
    }
    myFlags.set(UI_FEEL_ARMED, 1);
    UI_Feel::beginPress(event);
}

void UI_MenuContainer::dragMoved(UI_Event *event)
{
    if (myMenuShown && myMenu)
        myMenu->dragMoved(event);
    else
        UI_Feel::dragMoved(event);
}

void UI_MenuContainer::loseFocus(UI_Event *event)
{
    if (myMenuShown && myMenu)
    {
        myMenu->loseFocus(event);
        // Releasing the grab hides the menu (through the grab-lost call).
        // A container that could not take the grab gets no grab-lost call,
        // so it hides the menu itself: otherwise the menu would stay over
        // the container after the button is up.
        if (getFocus() == this)
            setFocus(this, 0);
        else
            hideMenu();
        return;
    }
    UI_Feel::loseFocus(event);
    myFlags.set(UI_FEEL_ARMED, 0);
}

void UI_MenuContainer::focusMoved(UI_Feel *holder)
{
    hideMenu();
    UI_Feel::focusMoved(holder);
}

void UI_MenuContainer::objectDeleted(UI_Object *gone)
{
    if (gone == myMenu)
    {
        myMenuShown = false;
        myMenu = nullptr;
    }
    UI_Feel::objectDeleted(gone);
}

// --- the flex

namespace {

// Bit of a flex's flag word that keeps its pressed state during a press,
// and the bit of a part that keeps the grab after the release.
const uint32_t theFlexSavedPress = 0x8;
const uint32_t thePartKeepsGrab = 0x10000000;
const uint32_t theSlideOver = 0x10000;

} // namespace

UI_Flex::UI_Flex(UI_Look *look, float width, float height)
    : UI_HelpFeel(look, width, height, UI_LAYOUT_CENTER, 0, 0),
      myCurrent(nullptr), mySavedHold(0)
{
    std::fill(myParts, myParts + thePartCount, nullptr);
}

UI_Flex::UI_Flex(UI_Feel *const parts[thePartCount], UI_Look *look,
                 float width, float height)
    : UI_HelpFeel(look, width, height, UI_LAYOUT_UNIFORM, 0, 0),
      myCurrent(nullptr), mySavedHold(0)
{
    setParts(parts);
}

void UI_Flex::setParts(UI_Feel *const parts[thePartCount])
{
    while (getChildCount() > 0)
        removeChild(getChild(getChildCount() - 1));
    for (int i = 0; i < thePartCount; i++)
        myParts[i] = parts ? parts[i] : nullptr;
    myCurrent = nullptr;
}

int UI_Flex::partIndex(const UI_DeviceState &state)
{
    int index = (state.buttons & UI_BUTTON_LEFT)     ? 0
                : (state.buttons & UI_BUTTON_MIDDLE) ? 1
                                                     : 2;
    if (state.modifiers & UI_MOD_ALT)
        index += 3;
    return index;
}

UI_Feel *UI_Flex::findFeelAt(UI_Event *event)
{
    if (!isOpen() || !isEnabled())
        return nullptr;
    const int x = event->state.x - getX(), y = event->state.y - getY();
    if (x < 0 || x >= getWidth() || y < 0 || y >= getHeight())
        return nullptr;
    return this;
}

void UI_Flex::doOpen()
{
    // The parts open only while they are in use.
    setOpenFlag(1);
}

void UI_Flex::beginPress(UI_Event *event)
{
    myFlags.set(theFlexSavedPress, myFlags.isSet(UI_FEEL_ARMED));
    myFlags.set(UI_FEEL_ARMED, 1);
    UI_Feel *part = myParts[partIndex(event->state)];
    if (myCurrent && myCurrent != part)
        loseFocus(event);
    UI_HelpFeel::beginPress(event);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    myCurrent = part;
    if (!part)
        return;
    if (part->getParentFeel() && part->getParentFeel() != this)
        part->getParentFeel()->removeChild(part);
    part->setPosition(0, 0);
    part->setSize(getUnitWidth(), getUnitHeight());
    if (part->getParentFeel() != this)
        appendChild(part);
    mySavedHold = myFlags.isSet(theSlideOver);
    myFlags.set(theSlideOver, part->flags().isSet(theSlideOver));
    part->beginPress(event);
}

void UI_Flex::dragMoved(UI_Event *event)
{
    if (myCurrent)
        myCurrent->dragMoved(event);
}

void UI_Flex::dragLeft(UI_Event *event)
{
    if (myCurrent)
        myCurrent->dragLeft(event);
}

void UI_Flex::dragEntered(UI_Event *event)
{
    if (getFocus() != this)
        beginPress(event);
    else if (myCurrent)
        myCurrent->dragEntered(event);
}

void UI_Flex::loseFocus(UI_Event *event)
{
    UI_Feel *part = myCurrent;
    if (part)
    {
        part->loseFocus(event);
        myFlags.set(theSlideOver, mySavedHold);
    }
    myFlags.set(UI_FEEL_ARMED, myFlags.isSet(theFlexSavedPress));
    if (!(part && part->flags().isSet(thePartKeepsGrab)) &&
        getFocus() == this)
        setFocus(this, 0);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Flex::focusMoved(UI_Feel *holder)
{
    if (UI_Feel *part = myCurrent)
    {
        myCurrent = nullptr;
        part->focusMoved(holder);
        part->doClose();
        removeChild(part);
    }
    UI_HelpFeel::focusMoved(holder);
}

void UI_Flex::layout(RE_OGLRender *r)
{
    if (!myFlags.isSet(UI_FEEL_NATURAL_VALID))
        for (UI_Feel *p : myParts)
            if (p)
                p->flags().set(UI_FEEL_NATURAL_VALID, 0);
    UI_HelpFeel::layout(r);
}

void UI_Flex::objectDeleted(UI_Object *gone)
{
    if (gone == myCurrent)
        myCurrent = nullptr;
    for (UI_Feel *&p : myParts)
        if (p == gone)
            p = nullptr;
    UI_HelpFeel::objectDeleted(gone);
}
