/*
 * Fills a toolkit strip with factory-made buttons and manages their lifetime. The addButton
 * overloads settle the look type, make the button and pass it to one shared step that binds and
 * appends it. Separators are children too, so they take up an index and are removed like buttons.
 * Removal hands a child back without deleting it, while destroying the strip destroys what it
 * still holds.
 */
#include "si/SI_ButtonStrip.h"

#include "si/SI_Button.h"
#include "si/SI_Look.h"

SI_ButtonStrip::SI_ButtonStrip(int stripType, int layout)
    : UI_ButtonStrip(stripType, layout, 0.05f, 0.03f)
{
    // Menu strips and menu bars share one background; types other than these and radio get the
    // general strip look.
    const int look = stripType == UI_STRIP_RADIO ? SI_LOOK_RADIO
                     : (stripType == UI_STRIP_MENU ||
                        stripType == UI_STRIP_MENU_BAR)
                         ? SI_LOOK_MENU_BAR
                         : SI_LOOK_BUTTON_STRIP;
    setLook(SIgetLook(look, nullptr));
}

SI_ButtonStrip::~SI_ButtonStrip()
{
    // The children are owned: each one's destructor takes it out of the
    // strip, so the first child is deleted until none is left.
    while (getChildCount() > 0) {
        const int before = getChildCount();
        UI_Feel *c = getChild(0);
        if (!c)
            break;
        c->destroy();
        // If destroying the child did not lower the count, the loop stops rather than run forever
        // on the same child.
        if (getChildCount() >= before)
            break;
    }
}

void SI_ButtonStrip::destroy() { delete this; }

int SI_ButtonStrip::defaultLookType(int buttonType)
{
    return (buttonType == UI_BUTTON_TOGGLE || buttonType == UI_BUTTON_SET)
               ? SI_LOOK_CHECK_TEXT
               : SI_LOOK_BUTTON_LABEL;
}

SI_Button *SI_ButtonStrip::append(SI_Button *b, UI_Value *value)
{
    // Binding comes before the button joins the strip; a null value leaves it unbound.
    if (value)
        b->setValue(value);
    appendChild(b);
    return b;
}

SI_Button *SI_ButtonStrip::addButton(const char *label, int buttonType,
                                     UI_Value *value, int lookType)
{
    if (lookType == 0)
        lookType = defaultLookType(buttonType);
    return append(new SI_Button(label, buttonType, lookType, 0.0f, 0.0f),
                  value);
}

SI_Button *SI_ButtonStrip::addButton(const char *label, float width,
                                     float height, int buttonType,
                                     UI_Value *value, int lookType)
{
    if (lookType == 0)
        lookType = defaultLookType(buttonType);
    return append(new SI_Button(label, width, height, buttonType, lookType),
                  value);
}

SI_Button *SI_ButtonStrip::addButton(UI_Look *offLook, UI_Look *onLook,
                                     float width, float height,
                                     int buttonType, UI_Value *value,
                                     int lookType)
{
    if (lookType == 0)
        lookType = defaultLookType(buttonType);
    return append(new SI_Button(offLook, onLook, buttonType, lookType, width,
                                height),
                  value);
}

UI_Feel *SI_ButtonStrip::addSeparator()
{
    // The separator's size is two pixels turned into UI units: at 100 pixels per unit, 2 / 100 =
    // 0.02. A scale of zero gives 0 instead of a division by zero.
    const float ppu = float(UIpixelsPerUnit(getRenderer()));
    UI_Feel *f = new UI_Feel(SIgetLook(33, nullptr), 0.0f,
                             ppu > 0 ? 2.0f / ppu : 0.0f);
    f->enable(0);
    appendChild(f);
    return f;
}

UI_Feel *SI_ButtonStrip::getButton(int index) const
{
    // An index out of range gives null, which makes removeButton a harmless no-op.
    return index >= 0 && index < getChildCount() ? getChild(index) : nullptr;
}

void SI_ButtonStrip::removeButton(int index)
{
    UI_Feel *c = getButton(index);
    if (!c)
        return;
    // The child is unbound first, so it leaves the strip with no tie to the value. Nothing is
    // returned, so a caller who must delete it needs its pointer beforehand.
    c->setValue(nullptr);
    removeChild(c);
}

void SI_ButtonStrip::removeButtons(int index)
{
    if (index >= 0) {
        removeButton(index);
        return;
    }
    // Going downward keeps the remaining indices valid: three children go as 2, 1, 0. Going
    // upward, removing 0 would move the old 1 into its place and the loop would skip it.
    for (int i = getChildCount() - 1; i >= 0; i--)
        removeButton(i);
}
