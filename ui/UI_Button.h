// The clickable gadget: push, repeat, toggle, set-only and momentary
// buttons that show their state through the look and report presses through
// the bound value.
#pragma once

#include "ui/UI_HelpFeel.h"

#include <stdint.h>

enum UI_ButtonType
{
    UI_BUTTON_PUSH = 0,
    UI_BUTTON_REPEAT = 1,
    UI_BUTTON_TOGGLE = 2,
    UI_BUTTON_SET = 3,
    UI_BUTTON_MOMENTARY = 4
};

// Bits of a button's flag word.
enum UI_ButtonFlag : uint32_t
{
    UI_BUTTON_WAS_ON = 0x1,
    UI_BUTTON_PRESS_INSIDE = 0x2,
    UI_BUTTON_FIRE_ON_PRESS = 0x4
};

// The window reports a drag off and back onto the feel as leave and enter.
const uint32_t UI_FEEL_SLIDE_OVER = 0x10000;

class UI_Button : public UI_HelpFeel
{
public:
    // Delays of a repeating button: the first report, then each next one.
    static const int theFirstRepeatMs = 300;
    static const int theNextRepeatMs = 100;

    UI_Button(UI_Look *look, int buttonType, float width = -1,
              float height = -1);

    const char *className() const override { return "UI_Button"; }
    void handleEvent(UI_Event *event) override;
    int drawsPlainly() const override;
    void valueChanged(int data) override;
    void beginPress(UI_Event *event) override;
    void dragLeft(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;

    virtual void pressStart(const UI_Event &) {}
    virtual void pressCancel(const UI_Event &) {}
    // Reports a state through the bound value; data 1 for presses and
    // releases, 2 for repeats.
    virtual void fire(const UI_Value &state, const UI_Event &event, int data);

    int getButtonType() const { return myButtonType; }
    void setButtonType(int t) { myButtonType = t; }
    uint32_t getButtonFlags() const { return myButtonFlags; }
    void setButtonFlag(uint32_t bit, int on);
    int isPressed() const { return flags().isSet(UI_FEEL_ARMED); }

protected:
    void firePressed(const UI_Event &event, int data);

private:
    void repeatDue(UI_Event *event);

    int myButtonType;
    uint32_t myButtonFlags;
};
