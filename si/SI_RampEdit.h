// The ramp editor of the dialogs (RAMPEDIT): edits a colour ramp by direct
// manipulation on a drawing of it. A press adds a key or picks the nearest
// one, a drag along the ramp moves the current key, a drag off the ramp
// removes it (and back restores it), and a colour value shows and edits
// the current key's colour. The bound value carries the ramp as a pointer.
// An invisible drag area over the whole editor reads the pointer.
#pragma once

#include "si/SI_ValueWatch.h"
#include "ui/UI_ChartLooks.h"
#include "ui/UI_DragArea.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_Vector.h"

#include <memory>

class UT_Ramp;

class SI_RampEdit : public UI_Feel
{
public:
    SI_RampEdit();
    ~SI_RampEdit() override;

    const char *className() const override { return "SI_RampEdit"; }
    void valueChanged(int reason) override;
    // An unset width or height: 2.0 by 0.5 UI units in a row, 0.5 by 2.0 in
    // a column (layout bit 1); a set dimension stays.
    void defaultSize(RE_OGLRender *r) override;
    void layout(RE_OGLRender *r) override;
    void objectDeleted(UI_Object *gone) override;
    // Deletes only itself: its drag area is a member it frees.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    void setColorValue(UI_Value *colour);
    UT_Ramp *getRamp() const { return myRamp; }
    // The pointer as the drag area reports it: fractions of the editor (0
    // to 1 inside it, beyond that outside); a change with data 3 is a
    // press, 2 a drag, 1 the release.
    UI_Vector &getPointer() { return myPointer; }
    int isOnRamp() const { return myOnRamp; }
    int isVertical();
    // Made at the first layout.
    UI_DragArea *getDragArea() const { return myArea.get(); }

private:
    void pointerMoved(int reason);
    void announce(int data);
    void copyColourOut(int force);
    void colourChanged(UI_Event *event);

    UI_Vector myPointer;
    UI_Ramp myLook{nullptr, UI_BORDER_BEVEL};
    UT_Ramp *myRamp = nullptr;
    float mySaved[4] = {0, 0, 0, 1};
    UI_Value *myColour = nullptr;
    float myLast = 0;
    int myOnRamp = 0;
    SI_ValueWatch myPointerWatch;
    SI_ValueWatch myColourWatch;
    std::unique_ptr<UI_DragArea> myArea;
};
