/*
 * Groups child gadgets into one control that takes the pointer itself and passes locating, presses
 * and drags on to the child concerned. myLocated follows the pointer between presses and remembers
 * the earlier child during one, while myCurrent is the child being pressed or chosen. On release,
 * radio strips store the chosen child's index and toggle strips a word with one bit per child. A
 * menu bar may instead leave a title armed for the next press, and focusMoved or keyPressed can
 * end that state.
 */
#include "ui/UI_ButtonStrip.h"

#include "ui/UI_Look.h"
#include "ui/UI_MenuButton.h"
#include "ui/UI_Value.h"

namespace {

int reachedMenu(UI_Feel *f)
{
    return f && f->flags().isSet(UI_FEEL_MENU_REACHED);
}

} // namespace

UI_ButtonStrip::UI_ButtonStrip(int kind, int layout, float margin,
                               float spacing)
    : UI_Feel(nullptr, -1, -1, layout, margin, spacing), myCurrent(nullptr),
      myLocated(nullptr), myArmed(nullptr), myPrevArmed(nullptr),
      myKind(kind), myPassingKey(0)
{
}

int UI_ButtonStrip::indexOf(UI_Feel *c) const
{
    for (int i = 0; i < getChildCount(); i++)
        if (getChild(i) == c)
            return i;
    return -1;
}

void UI_ButtonStrip::objectDeleted(UI_Object *gone)
{
    // These pointers only refer to children, so one left behind would later be called after its
    // child is gone.
    for (UI_Feel **slot : {&myCurrent, &myLocated, &myArmed, &myPrevArmed})
        if (*slot == gone)
            *slot = nullptr;
    UI_Feel::objectDeleted(gone);
}

UI_Feel *UI_ButtonStrip::childAt(UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    windowToLocal(x, y);
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        if (isMenu())
        {
            if (c->isEnabled() && c->isOpen() && x >= c->getX() &&
                x < c->getX() + c->getWidth() && y >= c->getY() &&
                y < c->getY() + c->getHeight())
                return c;
            continue;
        }
        // The child expects coordinates relative to the strip, so the event is changed for the
        // call and put back before either way out. The direct child is returned, not the deeper
        // feel that was hit.
        int sx = event->state.x, sy = event->state.y;
        event->state.x = int16_t(x);
        event->state.y = int16_t(y);
        UI_Feel *hit = c->findFeelAt(event);
        event->state.x = int16_t(sx);
        event->state.y = int16_t(sy);
        if (hit)
            return c;
    }
    return nullptr;
}

UI_Feel *UI_ButtonStrip::findFeelAt(UI_Event *event)
{
    if (!isOpen() || !isEnabled())
        return nullptr;
    int x = event->state.x - getX(), y = event->state.y - getY();
    if (x < 0 || x >= getWidth() || y < 0 || y >= getHeight())
        return nullptr;
    // The strip answers for its children, so that pointer events reach it first and it can follow
    // a drag from one child to the next.
    return this;
}

UI_Feel *UI_ButtonStrip::findMenuFeelAt(UI_Event *event)
{
    if (!isOpen())
        return nullptr;
    if (!containsWindowPoint(event) && getFocus() != this)
        return nullptr;
    // The current child is asked before the one under the pointer, so its answer wins even where
    // the pointer is over a sibling.
    if (!isRadio() && myCurrent)
        if (UI_Feel *hit = myCurrent->findMenuFeelAt(event))
            return hit;
    UI_Feel *under = childAt(event);
    if (!under)
        return nullptr;
    if (UI_Feel *hit = under->findMenuFeelAt(event))
        return hit;
    return this;
}

// --- locating

void UI_ButtonStrip::beginLocate(UI_Event *event)
{
    myLocated = childAt(event);
    if (myLocated)
        myLocated->beginLocate(event);
}

void UI_ButtonStrip::locate(UI_Event *event)
{
    UI_Feel *c = childAt(event);
    if (c == myLocated)
    {
        if (c)
            c->locate(event);
        return;
    }
    if (myLocated)
        myLocated->endLocate(event);
    if (c)
        c->beginLocate(event);
    myLocated = c;
}

void UI_ButtonStrip::endLocate(UI_Event *event)
{
    if (myLocated)
        myLocated->endLocate(event);
    // The child last under the pointer becomes the current one, so in a radio strip myCurrent need
    // not be the child that is on.
    myCurrent = myLocated;
}

// --- presses

void UI_ButtonStrip::beginPress(UI_Event *event)
{
    // Kept as the child to return to when a radio drag leaves the children.
    myLocated = myCurrent;
    UI_Feel *focus = getFocus();
    if (!focus || (focus != this && !isDescendantOf(focus)))
        setFocus(this, 1);
    if (isRadio())
    {
        // A radio press is handled as a drag onto the child under the pointer: the earlier child
        // is left and the new one entered.
        dragMoved(event);
        myArmed = nullptr;
        return;
    }
    myPrevArmed = myArmed;
    myCurrent = childAt(event);
    if (myCurrent)
    {
        // A title left armed by the last release is still in its press, so pressing it again just
        // continues that press. Pressing another child ends it first, and pressing beside the
        // children keeps it as the current one.
        if (myArmed)
        {
            if (myArmed == myCurrent)
                myArmed->dragMoved(event);
            else
            {
                myArmed->loseFocus(event);
                myPrevArmed = nullptr;
            }
        }
        if (myCurrent != myArmed)
            myCurrent->beginPress(event);
    }
    else
    {
        myCurrent = myArmed;
        if (myCurrent)
            myCurrent->dragMoved(event);
    }
    myArmed = nullptr;
}

void UI_ButtonStrip::dragMoved(UI_Event *event)
{
    UI_Feel *c = childAt(event);
    if (c == myCurrent)
    {
        if (c)
            c->dragMoved(event);
        return;
    }
    if (c)
    {
        if (!myCurrent)
        {
            myCurrent = c;
            c->dragEntered(event);
            return;
        }
        // A child whose menu has been reached keeps the drag, even with the pointer over a
        // sibling. The flag is tested again after dragLeft, since that call may set it.
        if (reachedMenu(myCurrent))
        {
            myCurrent->dragMoved(event);
            return;
        }
        myCurrent->dragLeft(event);
        if (reachedMenu(myCurrent))
            myCurrent->dragMoved(event);
        else
        {
            myCurrent = c;
            c->dragEntered(event);
        }
        return;
    }
    if (isRadio())
    {
        // Off the children, a radio strip undoes the choice in progress by entering the remembered
        // child again.
        if (myCurrent != myLocated)
        {
            if (myCurrent)
                myCurrent->dragLeft(event);
            if (myLocated)
                myLocated->dragEntered(event);
        }
        myCurrent = myLocated;
        if (myKind == UI_STRIP_RADIO_CLEARABLE)
            myLocated = nullptr;
    }
    else if (isMenu())
    {
        if (myCurrent)
            myCurrent->dragMoved(event);
    }
    else
    {
        if (myCurrent)
            myCurrent->dragLeft(event);
        myCurrent = nullptr;
    }
}

void UI_ButtonStrip::dragEntered(UI_Event *event)
{
    if (getFocus() != this)
        beginPress(event);
}

void UI_ButtonStrip::announce(int v, UI_Event *event)
{
    UI_Value *value = getValue();
    if (!value)
        return;
    value->setValue(v);
    value->changed(this, 1, &event->state);
}

void UI_ButtonStrip::loseFocus(UI_Event *event)
{
    // Read before the drag below, which can change both the current child and its flag.
    const int reached = reachedMenu(myCurrent);
    // For the radio kinds the located child is the one selected before the
    // press, as the release's drag leaves it: a release off every child
    // brings that child back and the clearable kind then forgets it, so
    // such a release keeps the choice instead of clearing it.
    dragMoved(event);
    // A first click on title A finds no earlier armed title, so A stays armed and the strip
    // returns without ending its press or giving up the focus. A second click on A finds
    // myPrevArmed equal to A, so the press ends. A click on B instead ends A in beginPress, which
    // clears myPrevArmed, and B stays armed in turn.
    if (myKind == UI_STRIP_MENU_BAR && !reached)
    {
        myArmed = childAt(event);
        if (myArmed && myArmed != myPrevArmed)
            return; // the next press goes to it
        myArmed = nullptr;
    }
    if (myCurrent)
        myCurrent->loseFocus(event);
    if (getFocus() == this)
        setFocus(this, 0);
    if (myCurrent && !isMenu())
    {
        const int index = indexOf(myCurrent);
        UI_Value *v = getValue();
        switch (myKind)
        {
        case UI_STRIP_RADIO:
            showOnly(myCurrent);
            if (!(v && v->getInt() == index))
                announce(index, event);
            break;
        case UI_STRIP_RADIO_CLEARABLE:
            // Releasing on the child the value already names clears the choice: with value 2,
            // clicking child 2 announces -1. myCurrent is cleared first, so a valueChanged caused
            // by the announcement finds nothing left to do.
            if (!v || (v->getInt() == index && myLocated))
            {
                myCurrent->flags().set(UI_FEEL_ARMED, 0);
                myCurrent = nullptr;
                announce(-1, event);
            }
            else
            {
                if (index >= 0)
                    showOnly(myCurrent);
                announce(index, event);
            }
            break;
        case UI_STRIP_TOGGLES:
            // Only the bits of one int word: later children have none.
            if (index >= 0 && index < theToggleBits && v)
            {
                // Only the released child's bit changes: with 5 stored, switching child 1 on gives
                // 7, and switching child 0 off after that gives 6.
                int bits = v->getInt();
                int bit = 1 << index;
                bits = myCurrent->flags().isSet(UI_FEEL_ARMED) ? (bits | bit)
                                                               : (bits & ~bit);
                announce(bits, event);
            }
            break;
        default:
            break;
        }
    }
    myLocated = myCurrent;
}

void UI_ButtonStrip::showOnly(UI_Feel *chosen)
{
    // The pointer passing over the children moves the current child, so
    // the child shown before the press need not be the one the press
    // left: every other child goes off.
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        const int on = c == chosen;
        if ((c->flags().isSet(UI_FEEL_ARMED) != 0) == (on != 0))
            continue;
        c->flags().set(UI_FEEL_ARMED, on);
        // The chosen child is not asked to redraw here; a UI_Button has already asked for that in
        // its own loseFocus.
        if (isOpen() && c != chosen)
            c->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void UI_ButtonStrip::focusMoved(UI_Feel *)
{
    // A title left armed after a click is still in its press, so when the focus moves it is sent
    // the release it never got. No pointer event belongs to this, hence the blank one.
    if (myArmed)
    {
        UI_Event e;
        myArmed->loseFocus(&e);
        myArmed = nullptr;
    }
}

void UI_ButtonStrip::keyPressed(UI_Event *event)
{
    UI_Feel *held = nullptr;
    // While a key is being passed on, held stays null, so a key the child hands back goes to the
    // base class instead of to the child again.
    if (isMenu() && !myPassingKey)
        held = myArmed ? myArmed : getFocus() == this ? myCurrent : nullptr;
    UI_MenuButton *button = dynamic_cast<UI_MenuButton *>(held);
    if (!button || !button->getOpenMenu())
    {
        UI_Feel::keyPressed(event);
        return;
    }
    // The child passes what it does not take to its parent, this strip,
    // which then sends it on up.
    myPassingKey = 1;
    button->keyPressed(event);
    myPassingKey = 0;
    if (button->getOpenMenu())
        return;
    if (myArmed == button)
        myArmed = nullptr;
    if (myCurrent == button)
        myCurrent = nullptr;
    // The title and the child the strip forgets as located hear the
    // pointer leave now: the strip no longer tells them when the pointer
    // goes (the press that opened the menu already stopped tracking the
    // title), and their looks would keep showing the pointer inside (a
    // title's light arrow) after it has gone. The next move over one
    // locates it again.
    for (UI_Feel *c : {static_cast<UI_Feel *>(button), myLocated})
        if (c && c->flags().isSet(UI_FEEL_INSIDE))
            c->endLocate(event);
    myLocated = nullptr;
    if (getFocus() == this)
        setFocus(this, 0);
}

// --- the bound value

void UI_ButtonStrip::select(int index, int redraw)
{
    // An index naming no child selects none.
    UI_Feel *c = index >= 0 && index < getChildCount() ? getChild(index)
                                                        : nullptr;
    if (c == myCurrent)
        return;
    if (myCurrent)
    {
        myCurrent->flags().set(UI_FEEL_ARMED, 0);
        if (redraw && isOpen())
            myCurrent->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    // Both are set, so that a later press that slides off the children returns to this child.
    myCurrent = myLocated = c;
    if (!c)
        return;
    c->flags().set(UI_FEEL_ARMED, 1);
    if (redraw && isOpen())
        c->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_ButtonStrip::valueChanged(int)
{
    UI_Value *v = getValue();
    if (myKind == UI_STRIP_TOGGLES)
    {
        // Without a value all children go off. The index is tested before the shift, which would
        // be undefined for a bit beyond the word. A value of 6 switches on children 1 and 2.
        const int bits = v ? v->getInt() : 0;
        for (int i = 0; i < getChildCount(); i++)
            getChild(i)->flags().set(
                UI_FEEL_ARMED, i < theToggleBits && (bits & (1 << i)) != 0);
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    else if (isRadio())
        select(v ? v->getInt() : -1, 1);
}

int UI_ButtonStrip::appendChild(UI_Feel *c)
{
    if (!UI_Feel::appendChild(c))
        return 0;
    if (isRadio())
    {
        // The value may have been set before the children were added: with value 2, the third
        // child is switched on as it arrives. Any other child starts off.
        c->flags().set(UI_FEEL_ARMED, 0);
        if (getValue() && getValue()->getInt() == indexOf(c))
            select(indexOf(c), 0);
    }
    return 1;
}

int UI_ButtonStrip::removeChild(UI_Feel *c)
{
    if (isRadio() && c)
    {
        // The index has to be taken while the child is still in the list.
        const int index = indexOf(c);
        if (myCurrent == c)
            myCurrent = nullptr;
        if (myLocated == c)
            myLocated = nullptr;
        if (getValue() && index >= 0 && getValue()->getInt() == index)
        {
            // When the child named by the value goes, the remembered child is switched on if it is
            // a different one; otherwise none is. The value is not changed here.
            if (myCurrent)
                myCurrent->flags().set(UI_FEEL_ARMED, 0);
            if (myLocated)
            {
                myCurrent = myLocated;
                myLocated->flags().set(UI_FEEL_ARMED, 1);
            }
        }
    }
    if (myArmed == c)
        myArmed = nullptr;
    if (myPrevArmed == c)
        myPrevArmed = nullptr;
    return UI_Feel::removeChild(c);
}

void UI_ButtonStrip::draw(RE_OGLRender *r, int x, int y)
{
    // The strip takes its armed state from its look before the base class draws, replacing
    // whatever the flag held.
    if (getLook())
        myFlags.set(UI_FEEL_ARMED, getLook()->state.isSet(UI_FEEL_ARMED));
    UI_Feel::draw(r, x, y);
}
