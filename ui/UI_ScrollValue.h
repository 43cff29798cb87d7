// A value with a range, a line step, a page step and a page fraction: the
// value behind scroll bars, spinners and scrolled views.
#pragma once

#include "ui/UI_Value.h"

class UI_ScrollValue : public UI_Value
{
public:
    UI_ScrollValue(float lineStep, float pageStep, float lo, float hi);
    ~UI_ScrollValue() override;

    const char *className() const override { return "UI_ScrollValue"; }
    void setSteps(float lineStep, float pageStep) override;
    void setRange(float lo, float hi) override;
    void getRange(float *lo, float *hi) const override;
    void adjustValue() override;
    int step(int code) override;

    void setPageFraction(float fraction, UI_Object *source);
    float getLineStep() const { return lineStep; }
    float getPageStep() const { return pageStep; }

    float lineStep;
    float pageStep;
    float rangeMin;
    float rangeMax;
    UI_Value pageValue; // the visible part of the whole
};
