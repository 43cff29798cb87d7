// A plain feel whose size follows its look's preferred size (plus its
// margins), refitted when it opens and when its value changes.
#pragma once

#include "ui/UI_Feel.h"

class UI_LooksizeFeel : public UI_Feel
{
public:
    UI_LooksizeFeel(UI_Look *look = nullptr) : UI_Feel(look) {}

    const char *className() const override { return "UI_LooksizeFeel"; }
    void doOpen() override;
    void valueChanged(int reason) override;

    // Resizes to the look; with reopen an open feel is closed around the
    // change and opened again.
    void fitToLook(int reopen);
};
