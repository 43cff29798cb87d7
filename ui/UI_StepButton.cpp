#include "ui/UI_StepButton.h"

#include "ui/UI_Event.h"
#include "ui/UI_ScrollValue.h"

#include <cstring>

UI_StepButton::UI_StepButton(UI_Look *look, int kind, float width,
                             float height)
    : UI_Button(look, UI_BUTTON_REPEAT, width, height), stepKind(kind)
{
}

UI_StepButton::~UI_StepButton() { dropPageValue(); }

void UI_StepButton::dropPageValue()
{
    if (pageValue)
        pageValue->removeInterest(this);
    pageValue = nullptr;
}

void UI_StepButton::objectDeleted(UI_Object *gone)
{
    // The page value lives inside the bound scroll value.
    if (gone == pageValue || (gone && gone == getValue()))
        pageValue = nullptr;
    UI_Button::objectDeleted(gone);
}

void UI_StepButton::pageChanged(UI_Event *) { updateEnable(); }

void UI_StepButton::setValue(UI_Value *v)
{
    // Taking the value away announces nothing, so the page it embeds is
    // let go here: that value may be deleted before this button is.
    if (!v)
        dropPageValue();
    UI_Button::setValue(v);
}

void UI_StepButton::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (!v)
        pageValue = nullptr;
    else if (reason == 4)
    {
        dropPageValue();
        if (std::strcmp(v->className(), "UI_ScrollValue") == 0)
        {
            pageValue = &static_cast<UI_ScrollValue *>(v)->pageValue;
            pageValue->addInterest(
                this,
                static_cast<UI_EventMethod>(&UI_StepButton::pageChanged));
        }
    }
    updateEnable();
    UI_Button::valueChanged(reason);
}

void UI_StepButton::updateEnable()
{
    UI_Value *v = getValue();
    if (!v)
        return;
    float lo = 0, hi = 0;
    v->getRange(&lo, &hi);
    const float now = v->getFloat();
    const bool scrollable = !pageValue || pageValue->getFloat() < 1.0f;
    UI_Feel *parent = getParentFeel();
    const bool parentOn = !parent || parent->isEnabled();
    bool on;
    if (stepKind == UI_STEP_UP || stepKind == UI_STEP_PAGE_UP)
        on = scrollable && now < hi && parentOn;
    else
        on = scrollable && now > lo && parentOn;
    if (on != bool(isEnabled()))
    {
        enable(on);
        if (isOpen())
            requestRedraw(UI_REDRAW_NOW, 1);
    }
}

void UI_StepButton::pressStart(const UI_Event &) { stepped = false; }

void UI_StepButton::fire(const UI_Value &, const UI_Event &event, int data)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    int code = stepKind;
    if ((code == UI_STEP_UP || code == UI_STEP_DOWN) &&
        (event.state.modifiers & UI_MOD_SHIFT))
        code += 4;
    const int changedNow = v->step(code);
    if (!changedNow && (data == 2 || !stepped))
        return;
    v->changed(this, data, &event.state);
    stepped = true;
    updateEnable();
}
