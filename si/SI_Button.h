// The standard button of the interface: a toolkit button whose label look
// comes from the look factory, which can draw a picture over its label
// (one while it is on, another while it is off), and which can hand a
// value of its own to the value it is bound to when it fires.
#pragma once

#include "ui/UI_Button.h"

#include <memory>

class SI_Button : public UI_Button {
public:
    // Size from the layout; margins in UI units are applied to the label
    // look when either is positive (text look types only).
    SI_Button(const char *text, int buttonType, int lookType, float marginX,
              float marginY);
    // A fixed size in UI units.
    SI_Button(const char *text, float width, float height, int buttonType,
              int lookType);
    // A picture button: the pictures are not owned.
    SI_Button(UI_Look *offLook, UI_Look *onLook, int buttonType, int lookType,
              float width, float height);
    ~SI_Button() override;

    const char *className() const override { return "SI_Button"; }
    void draw(RE_OGLRender *r, int x, int y) override;
    // Its picture lies over what a button draws.
    int drawsPlainly() const override;
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    // With an assigned value the bound value takes a copy of it instead of
    // the button state.
    void fire(const UI_Value &state, const UI_Event &event, int data) override;

    UI_Look *getLabelLook() const { return myLabel; }
    // The picture drawn over the label now: the on-look while the button
    // is on and there is one, else the off-look (may be null).
    UI_Look *currentPicture() const;
    // Takes ownership.
    void setAssignedValue(UI_Value *value);
    UI_Value *getAssignedValue() const { return myAssigned.get(); }

private:
    void pictureFollowsPointer();

    UI_Look *myLabel;
    UI_Look *myOnLook = nullptr;
    UI_Look *myOffLook = nullptr;
    std::unique_ptr<UI_Value> myAssigned;
};
