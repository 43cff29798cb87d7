// A repeating button that steps its bound value up or down (by lines, or
// by pages with Shift) and greys itself out at the end of the range or
// when a scroll value's page covers the whole range.
#pragma once

#include "ui/UI_Button.h"

enum UI_StepKind
{
    UI_STEP_UP = 1,
    UI_STEP_DOWN = 2,
    UI_STEP_PAGE_UP = 5,
    UI_STEP_PAGE_DOWN = 6
};

class UI_StepButton : public UI_Button
{
public:
    UI_StepButton(UI_Look *look, int stepKind, float width = -1,
                  float height = -1);
    ~UI_StepButton() override;

    const char *className() const override { return "UI_StepButton"; }
    void objectDeleted(UI_Object *gone) override;
    // Unbinding also stops listening to the old value's page.
    void setValue(UI_Value *v) override;
    void valueChanged(int reason) override;
    void pressStart(const UI_Event &event) override;
    // Every report of the repeating button steps the value: the repeats
    // while held (phase 2) and the release inside (phase 1), so a click
    // steps once at the release and a press dragged off steps nothing. The
    // release also announces the end of a press that stepped before, even
    // when its own step changed nothing.
    void fire(const UI_Value &state, const UI_Event &event,
              int data) override;

    void updateEnable();
    int getStepKind() const { return stepKind; }

private:
    void pageChanged(UI_Event *event);
    void dropPageValue();

    int stepKind;
    UI_Value *pageValue = nullptr;
    bool stepped = false;
};
