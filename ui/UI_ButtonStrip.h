// A container of buttons that takes every pointer event over itself and
// routes it to the child under the pointer, so that a press can slide
// from one button to the next. Its kind decides what its bound int means:
// nothing, a bit mask of toggled children, the selected child (radio), or
// a menu bar whose menu buttons stay armed across the bar.
#pragma once

#include "ui/UI_Feel.h"

enum UI_StripKind
{
    UI_STRIP_PLAIN = 0,
    UI_STRIP_TOGGLES = 1,
    UI_STRIP_RADIO = 2,
    UI_STRIP_MENU = 3,
    UI_STRIP_MENU_BAR = 4,
    UI_STRIP_RADIO_CLEARABLE = 5
};

class UI_ButtonStrip : public UI_Feel
{
public:
    // Children past this count have no bit in a toggle strip's value.
    static const int theToggleBits = 31;

    UI_ButtonStrip(int kind, int layout, float margin = 0,
                   float spacing = 0);

    const char *className() const override { return "UI_ButtonStrip"; }
    int appendChild(UI_Feel *c) override;
    int removeChild(UI_Feel *c) override;
    void valueChanged(int data) override;
    UI_Feel *findFeelAt(UI_Event *event) override;
    // Inside the strip, or anywhere while it holds the focus: the current
    // child's answer (except for radio strips), else that of the child
    // under the pointer, else the strip when a child is under it.
    UI_Feel *findMenuFeelAt(UI_Event *event) override;
    void beginLocate(UI_Event *event) override;
    void locate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    void focusMoved(UI_Feel *holder) override;
    // A menu strip holds the pointer while one of its menus is open, so
    // keys typed then reach the strip: they go to the child whose menu is
    // open first (Escape takes it down there), then on up as for any feel.
    // When the key took that menu down, the strip lets the child and the
    // pointer go, so that the next click opens a menu again.
    void keyPressed(UI_Event *event) override;
    void draw(RE_OGLRender *r, int x, int y) override;
    void objectDeleted(UI_Object *gone) override;

    UI_Feel *childAt(UI_Event *event);
    int getKind() const { return myKind; }
    UI_Feel *getCurrentChild() const { return myCurrent; }
    UI_Feel *getArmedChild() const { return myArmed; }

private:
    int isRadio() const
    {
        return myKind == UI_STRIP_RADIO || myKind == UI_STRIP_RADIO_CLEARABLE;
    }
    int isMenu() const
    {
        return myKind == UI_STRIP_MENU || myKind == UI_STRIP_MENU_BAR;
    }
    int indexOf(UI_Feel *c) const;
    void select(int index, int redraw);
    // Sets the on bit of chosen alone among the children.
    void showOnly(UI_Feel *chosen);
    void announce(int v, UI_Event *event);

    UI_Feel *myCurrent;
    UI_Feel *myLocated;
    UI_Feel *myArmed;
    UI_Feel *myPrevArmed;
    int myKind;
    // Set while a key handed to a child comes back up through the strip.
    int myPassingKey;
};
