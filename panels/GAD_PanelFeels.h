// Interactive parts of the control-panel gadgets: the page switcher of the
// folder component, the dial feel of the beat display's swirl, and the
// drag-to-change increment control with its three buttons.
#pragma once

#include "panels/GAD_Item.h"
#include "si/SI_Button.h"

#include <memory>
#include <vector>

class UI_Value;

// Shows the child page whose index is its integer value (clamped into the
// pages there are); lays out only that page.
class GAD_Switcher : public GAD_PanelFeel
{
public:
    // flags: the layout type bits that place the page (uniform, centred,
    // far end).
    GAD_Switcher(UI_Look *look, int flags);
    const char *className() const override { return "GAD_Switcher"; }
    int appendChild(UI_Feel *c) override;
    void valueChanged(int data) override;
    void doOpen() override;
    void layout(RE_OGLRender *r) override;
    void objectDeleted(UI_Object *gone) override;

    // Shows page p (a child); 0 when p is null, already shown or no child.
    int showPage(UI_Feel *p);
    UI_Feel *getCurrentPage() const { return myPage; }
    // The page index a value selects among count pages; -1 for none.
    static int pageForValue(int value, int count);

private:
    int indexOf(UI_Feel *c) const;
    int pageCount() const;

    UI_Feel *myPage = nullptr;
    bool myLaidOut = false;
};

// Sets its value to the clockwise turn (-0.5 .. 0.5, 0 straight up) of the
// pointer around its centre while a button is held over it.
class GAD_SwirlFeel : public GAD_PanelFeel
{
public:
    GAD_SwirlFeel(UI_Look *look, UI_Value *value);
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    // The value for a pointer offset (dx, dy) from the centre, y upward.
    static float turnAt(float dx, float dy);

private:
    void track(UI_Event *event);

    UI_Value *myTarget;
};

// A button that changes its target by step for every 10 pixels it is
// dragged sideways; the pointer wraps at the screen's edges and returns to
// the press point at the release.
class GAD_IncrementButton : public SI_Button
{
public:
    GAD_IncrementButton(const char *label, float step, UI_Value *target);
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    // The value after a sideways drag of pixels from a press at start.
    static float valueAfter(float start, int pixels, float step);

private:
    enum Phase { PRESS, DRAG, RELEASE };
    void drag(UI_Event *event, Phase phase);
    void movePointer(int x, int y);

    UI_Value *myTarget;
    float myStep;
    float myStartValue = 0.0f;
    int myLastX = 0;
    int myTravel = 0;
    int myPressX = 0, myPressY = 0;
};

// Three increment buttons "0.1", "1" and "10" in a row (or a column),
// made when the control is first laid out, its own.
class GAD_IncrementControl : public GAD_PanelFeel
{
public:
    GAD_IncrementControl(UI_Look *look, int horizontal, UI_Value *target,
                         float width, float height);
    ~GAD_IncrementControl() override;
    // The buttons are the control's own: they go with it, not before it.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    void layout(RE_OGLRender *r) override;

private:
    std::vector<std::unique_ptr<GAD_IncrementButton>> myButtons;
    UI_Value *myTarget;
    int myHorizontal;
    float myPixelWidth;
    float myPixelHeight;
};
