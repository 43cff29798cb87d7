/*
 * Runs a press through its life for five button types, with the armed flag as the state that is
 * shown and reported. beginPress arms the button by type, dragLeft takes that back, dragEntered
 * starts the press again, and loseFocus ends it and decides whether to report. Reports read the
 * armed flag at that moment, so the flag has to be settled before each one. Changes of the bound
 * value come back through valueChanged.
 */
#include "ui/UI_Button.h"

#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"

#include <typeinfo>

UI_Button::UI_Button(UI_Look *look, int buttonType, float width, float height)
    : UI_HelpFeel(look, width, height, 0, 0, 0), myButtonType(buttonType),
      myButtonFlags(0)
{
    myFlags.set(UI_FEEL_SLIDE_OVER, 1);
}

void UI_Button::setButtonFlag(uint32_t bit, int on)
{
    myButtonFlags = on ? (myButtonFlags | bit) : (myButtonFlags & ~bit);
}

void UI_Button::fire(const UI_Value &state, const UI_Event &event, int data)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    // The value itself may be passed as the state; it is then not assigned to itself, but the
    // change is still announced.
    if (&state != v)
        v->setValue(state);
    v->changed(this, data, &event.state);
}

void UI_Button::firePressed(const UI_Event &event, int data)
{
    // The state sent is the armed flag as it is now. A push button is disarmed before its release
    // report and so sends 0; a momentary one sends 1 on the press and 0 on the release.
    UI_Value state(isPressed() ? 1 : 0);
    fire(state, event, data);
}

int UI_Button::drawsPlainly() const
{
    // The exact type is compared, so a derived class answers 0 even if it changes nothing about
    // the drawing.
    return typeid(*this) == typeid(UI_Button) && drawsLookNow();
}

void UI_Button::handleEvent(UI_Event *event)
{
    if (event->type == UI_TIMER && myButtonType == UI_BUTTON_REPEAT)
    {
        repeatDue(event);
        return;
    }
    UI_HelpFeel::handleEvent(event);
}

void UI_Button::repeatDue(UI_Event *event)
{
    // Each tick asks for the next one, so returning here ends the chain. While the button is held,
    // reports fall due about 300, 400 and 500 ms after the press.
    if (!isPressed())
        return;
    firePressed(*event, 2);
    if (UI_Manager *m = getManager())
        m->addTimer(this, theNextRepeatMs,
                    static_cast<UI_EventMethod>(&UI_Button::repeatDue));
}

void UI_Button::beginPress(UI_Event *event)
{
    myFlags.set(UI_FEEL_INSIDE, 0);
    UI_HelpFeel::beginPress(event);
    pressStart(*event);
    switch (myButtonType)
    {
    case UI_BUTTON_REPEAT:
        if (UI_Manager *m = getManager())
            m->addTimer(this, theFirstRepeatMs,
                        static_cast<UI_EventMethod>(&UI_Button::repeatDue));
        myFlags.set(UI_FEEL_ARMED, 1);
        break;
    case UI_BUTTON_PUSH:
        myFlags.set(UI_FEEL_ARMED, 1);
        break;
    case UI_BUTTON_TOGGLE:
        myFlags.set(UI_FEEL_ARMED, !isPressed());
        if (myButtonFlags & UI_BUTTON_FIRE_ON_PRESS)
            firePressed(*event, 1);
        break;
    case UI_BUTTON_SET:
    {
        int wasOn = isPressed();
        // The state before the press is kept so that dragLeft can restore it and loseFocus can
        // tell whether the press changed anything.
        setButtonFlag(UI_BUTTON_WAS_ON, wasOn);
        myFlags.set(UI_FEEL_ARMED, 1);
        if ((myButtonFlags & UI_BUTTON_FIRE_ON_PRESS) && !wasOn)
            firePressed(*event, 1);
        break;
    }
    case UI_BUTTON_MOMENTARY:
        myFlags.set(UI_FEEL_ARMED, 1);
        firePressed(*event, 1);
        break;
    default:
        myFlags.set(UI_FEEL_ARMED, 1);
        break;
    }
    requestRedraw(UI_REDRAW_NOW, 1);
    setButtonFlag(UI_BUTTON_PRESS_INSIDE, 1);
}

void UI_Button::dragLeft(UI_Event *event)
{
    switch (myButtonType)
    {
    case UI_BUTTON_REPEAT:
        // Sliding off stops the repeats; coming back goes through beginPress and waits the longer
        // first delay again.
        if (UI_Manager *m = getManager())
            m->removeTimer(this);
        myFlags.set(UI_FEEL_ARMED, 0);
        break;
    case UI_BUTTON_PUSH:
        myFlags.set(UI_FEEL_ARMED, 0);
        break;
    case UI_BUTTON_TOGGLE:
        myFlags.set(UI_FEEL_ARMED, !isPressed());
        break;
    case UI_BUTTON_SET:
    case UI_BUTTON_MOMENTARY:
        myFlags.set(UI_FEEL_ARMED, (myButtonFlags & UI_BUTTON_WAS_ON) != 0);
        break;
    default:
        break;
    }
    requestRedraw(UI_REDRAW_NOW, 1);
    pressCancel(*event);
    setButtonFlag(UI_BUTTON_PRESS_INSIDE, 0);
}

void UI_Button::dragEntered(UI_Event *event) { beginPress(event); }

void UI_Button::loseFocus(UI_Event *event)
{
    // Read before the flag is cleared below, since the choice to report depends on it.
    const int inside = (myButtonFlags & UI_BUTTON_PRESS_INSIDE) != 0;
    myFlags.set(UI_FEEL_INSIDE, inside);
    if (getFocus() == this)
        setFocus(this, 0);
    int fireIt = 0;
    switch (myButtonType)
    {
    case UI_BUTTON_REPEAT:
        if (UI_Manager *m = getManager())
            m->removeTimer(this);
        myFlags.set(UI_FEEL_ARMED, 0);
        fireIt = inside;
        break;
    case UI_BUTTON_PUSH:
        myFlags.set(UI_FEEL_ARMED, 0);
        fireIt = inside;
        break;
    case UI_BUTTON_TOGGLE:
        // A release off the button reports too, but dragLeft has flipped the state back by then,
        // so the old state is sent.
        fireIt = !(myButtonFlags & UI_BUTTON_FIRE_ON_PRESS);
        break;
    case UI_BUTTON_SET:
        if (myButtonFlags & UI_BUTTON_FIRE_ON_PRESS)
            fireIt = inside;
        else if (isPressed() == ((myButtonFlags & UI_BUTTON_WAS_ON) != 0))
            fireIt = 0;
        else
            fireIt = inside;
        break;
    case UI_BUTTON_MOMENTARY:
        myFlags.set(UI_FEEL_ARMED, 0);
        fireIt = 1;
        break;
    default:
        break;
    }
    setButtonFlag(UI_BUTTON_PRESS_INSIDE, 0);
    if (fireIt)
        firePressed(*event, 1);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void UI_Button::valueChanged(int)
{
    UI_Value *v = getValue();
    if (v && (myButtonType == UI_BUTTON_TOGGLE ||
              myButtonType == UI_BUTTON_SET ||
              myButtonType == UI_BUTTON_MOMENTARY))
    {
        // For these types the value decides the armed flag. The comparison avoids a redraw when
        // the value agrees with what is shown, as after the button's own report. Push and repeat
        // buttons use the flag for being held, so the value leaves it alone.
        int on = v->getInt() != 0;
        if (on != isPressed())
        {
            myFlags.set(UI_FEEL_ARMED, on);
            if (isOpen())
                requestRedraw(UI_REDRAW_NOW, 1);
        }
        return;
    }
    if (isOpen())
        requestRedraw(UI_REDRAW_NOW, 1);
}
