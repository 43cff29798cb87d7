// A slider between two step buttons, vertical or horizontal, bound to a
// scroll value. It disables itself while everything shows (the value's
// visible fraction is 1) and, with auto-hide, hides itself then.
#pragma once

#include "si/SI_ValueWatch.h"
#include "ui/UI_Feel.h"

#include <memory>
#include <stdint.h>

class UI_ButtonStrip;
class UI_ScrollValue;
class UI_Slider;
class UI_StepButton;

enum SI_ScrollBarFlag : uint32_t
{
    SI_SCROLLBAR_AUTOHIDE = 0x1,
    SI_SCROLLBAR_HIDDEN = 0x2,
    SI_SCROLLBAR_HORIZONTAL = 0x4
};

class SI_ScrollBar : public UI_Feel
{
public:
    SI_ScrollBar(float width, float height, int horizontal);
    ~SI_ScrollBar() override;

    const char *className() const override { return "SI_ScrollBar"; }
    // Deletes only itself: its destructor frees its parts.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;

    virtual void setAutoHide(int on);
    virtual int isAutoHide() const { return (myFlagBits & SI_SCROLLBAR_AUTOHIDE) != 0; }
    void setHidden(int hidden);
    int isHidden() const { return (myFlagBits & SI_SCROLLBAR_HIDDEN) != 0; }
    int isHorizontal() const { return (myFlagBits & SI_SCROLLBAR_HORIZONTAL) != 0; }
    UI_Slider *getSlider() const { return mySlider.get(); }

private:
    void build(RE_OGLRender *r);
    void connect();
    void rangeChanged();
    void updateEnabled();
    void appendParts();

    std::unique_ptr<UI_Slider> mySlider;
    std::unique_ptr<UI_StepButton> myFirst;
    std::unique_ptr<UI_StepButton> mySecond;
    std::unique_ptr<UI_ButtonStrip> myStrip;
    SI_ValueWatch mySizeWatch;
    uint32_t myFlagBits;
};
