// Two invisible feels of dialogs: the open notifier reports through its
// bound value whether its part of the dialog is open; the aspect preserver
// keeps its children at the width-to-height ratio its bound value names.
#pragma once

#include "ui/UI_HelpFeel.h"

class UI_OpenNotifier : public UI_HelpFeel
{
public:
    UI_OpenNotifier() = default;
    void doOpen() override;
    void doClose() override;
};

class UI_AspectPreserver : public UI_Feel
{
public:
    UI_AspectPreserver() = default;
    float getAspectRatio() override;
    void valueChanged(int data) override;
};
