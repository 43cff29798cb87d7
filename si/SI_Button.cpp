/*
 * Builds a toolkit button around a label look from the look factory and lays an optional picture
 * over it. The constructors start the base with no look and hand it the label afterwards, and the
 * destructor undoes this in reverse. Drawing, pointer entry and pointer exit share one choice of
 * picture, made from the button's current flags. Firing goes to the toolkit unless an assigned
 * value replaces the button state.
 */
#include "si/SI_Button.h"

#include "render/RE_OGLRender.h"
#include "si/SI_Look.h"
#include "ui/UI_Look.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"

#include <typeinfo>

SI_Button::SI_Button(const char *text, int buttonType, int lookType,
                     float marginX, float marginY)
    : UI_Button(nullptr, buttonType, 0, 0), myLabel(SIgetLook(lookType, text))
{
    // Only text looks take the margins; with another kind of look they are dropped silently.
    if ((marginX > 0 || marginY > 0) && myLabel)
        if (UI_Text *t = dynamic_cast<UI_Text *>(myLabel))
            t->setMargins(marginX, marginY);
    setLook(myLabel);
}

SI_Button::SI_Button(const char *text, float width, float height,
                     int buttonType, int lookType)
    : UI_Button(nullptr, buttonType, width, height),
      myLabel(SIgetLook(lookType, text))
{
    setLook(myLabel);
}

SI_Button::SI_Button(UI_Look *offLook, UI_Look *onLook, int buttonType,
                     int lookType, float width, float height)
    : UI_Button(nullptr, buttonType, width, height),
      myLabel(SIgetLook(lookType, nullptr)), myOnLook(onLook),
      myOffLook(offLook)
{
    setLook(myLabel);
}

SI_Button::~SI_Button()
{
    // The base must let go of the label before it is deleted, or it would hold a dangling pointer.
    setLook(nullptr);
    // A shared look may still be in use by other gadgets, so only an unshared one is deleted here.
    if (!SIisSharedLook(myLabel))
        delete myLabel;
}

UI_Look *SI_Button::currentPicture() const
{
    // An armed button without an on-look falls through to the off-look.
    if (flags().isSet(UI_FEEL_ARMED) && myOnLook)
        return myOnLook;
    return myOffLook;
}

int SI_Button::drawsPlainly() const
{
    // The exact type is compared because a derived class may draw more, so it gets 0 here.
    return typeid(*this) == typeid(SI_Button) && drawsLookNow();
}

void SI_Button::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    UI_Button::draw(r, x, y);
    UI_Look *picture = currentPicture();
    if (!picture)
        return;
    // A bracket the renderer refuses (drawing nested past its plane stack)
    // leaves the picture out, as it left out the label.
    const int planed = r ? r->pushOverlay(flags().isSet(UI_FEEL_FULL_OVERLAY),
                                          flags().isSet(UI_FEEL_OVERLAY),
                                          flags().isSet(UI_FEEL_SAVE_BACKGROUND))
                         : 1;
    if (planed) {
        // The picture is inset by the label's border on each side: with a border of 2, a 100 by 40
        // button gives it 96 by 36 at (x + 2, y + 2).
        const int b = myLabel ? UI_Look::getBorderWidth(myLabel->getBorderStyle())
                              : 0;
        // The picture is a separate object, so it is given this button's flags just before it
        // renders.
        picture->state = flags();
        picture->render(r, x + b, y + b, getWidth() - 2 * b,
                        getHeight() - 2 * b, nullptr);
    }
    if (r)
        r->popOverlay();
}

// A picture that lights under the pointer needs a redraw that the label
// look does not ask for by itself.
void SI_Button::pictureFollowsPointer()
{
    const int lights = UI_LOOK_LOCATE_BG | UI_LOOK_LOCATE_FG;
    if (myLabel && (myLabel->getOptions() & lights))
        return;
    if (UI_Look *p = currentPicture())
        if (p->getOptions() & lights)
            requestRedraw(UI_REDRAW_QUEUE);
}

void SI_Button::beginLocate(UI_Event *event)
{
    UI_Button::beginLocate(event);
    pictureFollowsPointer();
}

void SI_Button::endLocate(UI_Event *event)
{
    UI_Button::endLocate(event);
    pictureFollowsPointer();
}

void SI_Button::fire(const UI_Value &state, const UI_Event &event, int data)
{
    // With an assigned value, the state passed in is ignored, and an unbound button does nothing.
    if (!myAssigned) {
        UI_Button::fire(state, event, data);
        return;
    }
    UI_Value *v = getValue();
    if (!v)
        return;
    v->setValue(*myAssigned);
    v->changed(this, data, &event.state);
}

// The value must come from new, since it is deleted with the button or when replaced; null
// restores the toolkit's firing.
void SI_Button::setAssignedValue(UI_Value *value) { myAssigned.reset(value); }
