// The standard row or column of buttons: a toolkit strip with the
// player's margin and spacing, a background chosen by the strip type, and
// buttons made with the look factory. It owns the buttons it holds; a
// button taken out belongs to the caller.
#pragma once

#include "ui/UI_ButtonStrip.h"

class SI_Button;
class UI_Look;
class UI_Value;

class SI_ButtonStrip : public UI_ButtonStrip {
public:
    // Strip types are the toolkit's (0 normal ... 5 onemax); layout 1
    // vertical, 2 horizontal.
    SI_ButtonStrip(int stripType, int layout);
    ~SI_ButtonStrip() override;
    const char *className() const override { return "SI_ButtonStrip"; }
    // Deletes the strip, whose destructor deletes its buttons.
    void destroy() override;

    // lookType 0: the check-text look for toggles and set-only buttons,
    // the plain button label otherwise. value may be null.
    SI_Button *addButton(const char *label, int buttonType, UI_Value *value,
                         int lookType);
    SI_Button *addButton(const char *label, float width, float height,
                         int buttonType, UI_Value *value, int lookType);
    SI_Button *addButton(UI_Look *offLook, UI_Look *onLook, float width,
                         float height, int buttonType, UI_Value *value,
                         int lookType);
    UI_Feel *addSeparator();
    UI_Feel *getButton(int index) const;
    // Unbinds and takes out the child at index (not deleted).
    void removeButton(int index);
    // index < 0: every child, last first.
    void removeButtons(int index);

    // The look type addButton uses for a button type when given 0.
    static int defaultLookType(int buttonType);

private:
    SI_Button *append(SI_Button *b, UI_Value *value);
};
