// Two gadgets that edit a pair of numbers (a low and a high end, the
// components 0 and 1 of a two-component value) within limits:
//  - SI_RangeSlider, a range with the standard range looks: a track, two
//    arrow ends and, with divisions, a numbered ruler;
//  - SI_Range, a row of a number field for the low end, such a range and
//    a number field for the high end.
// Both can follow a limits value so that the editable span tracks it.
#pragma once

#include "ui/UI_Feel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Range.h"

#include <memory>

class UI_Axis;
class UI_Look;

// The looks a range is drawn with: made once, owned by the gadget.
struct SI_RangeLooks
{
    std::unique_ptr<UI_Look> track;
    std::unique_ptr<UI_Look> lowEnd;
    std::unique_ptr<UI_Look> highEnd;
    std::unique_ptr<UI_Axis> ruler;

    // Makes the track and the arrows, and the ruler when ticks > 0 (or
    // always with alwaysRuler); installs them on range. The ruler shows
    // the range's decimals.
    void build(UI_Range &range, short ticks, UI_Value *limits, bool alwaysRuler);
    // A new ruler with these divisions and the range's decimals in place
    // of the old (none when there was none).
    void remakeRuler(UI_Range &range, short ticks, UI_Value *limits);
    void install(UI_Range &range);
};

// The most decimals a range shows; its step count is 10 to that power.
const short SI_RANGE_MAX_DECIMALS = 6;
// 10^decimals with decimals held to 0 .. SI_RANGE_MAX_DECIMALS.
int SIrangeSteps(short decimals);

class SI_RangeSlider : public UI_Range
{
public:
    SI_RangeSlider(UI_Value *value, float lo, float hi, short decimals,
                   float width, short ticks);
    ~SI_RangeSlider() override;

    const char *className() const override { return "SI_RangeSlider"; }
    void layout(RE_OGLRender *r) override;
    // A limits value that goes leaves the ruler too.
    void objectDeleted(UI_Object *gone) override;

    void setTicks(short ticks);
    short getTicks() const { return myTicks; }
    short getDecimals() const { return short(getFurther()); }
    // A limits value that an existing ruler follows too.
    void followLimits(UI_Value *limits);
    UI_Axis *getRuler() const { return myLooks.ruler.get(); }

private:
    SI_RangeLooks myLooks;
    UI_Value *myLimits = nullptr;
    short myTicks;
};

// The range of SI_Range: a value it clamps into the limits is written back
// and announced, so that the two fields show the clamped ends too.
class SI_RangeSpan : public UI_Range
{
public:
    SI_RangeSpan();
    void valueChanged(int data) override;
};

class SI_Range : public UI_Feel
{
public:
    SI_Range(UI_Value *value, float lo, float hi, float width, short ticks);
    ~SI_Range() override;

    const char *className() const override { return "SI_Range"; }
    // Deletes only itself: its parts are members.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    void objectDeleted(UI_Object *gone) override;
    void layout(RE_OGLRender *r) override;
    void valueChanged(int data) override;
    // The parts take a value and this gadget drops it; null unbinds the
    // parts.
    void setValue(UI_Value *value) override;

    void setRange(float lo, float hi);
    void setLimitsValue(UI_Value *limits);
    // At most SI_RANGE_MAX_DECIMALS; the steps become 10 to that power.
    void setDecimals(short n);
    void setTicks(short n);

    UI_Range &getRange() { return myRange; }
    UI_InputField &getLowField() { return myLow; }
    UI_InputField &getHighField() { return myHigh; }
    UI_Axis *getRuler() const { return myLooks.ruler.get(); }
    short getDecimals() const { return short(myRange.getFurther()); }
    short getTicks() const { return myTicks; }

private:
    void handOn(UI_Value *value);

    SI_RangeLooks myLooks;
    SI_RangeSpan myRange;
    UI_InputField myLow;
    UI_InputField myHigh;
    UI_Value *myLimits = nullptr;
    short myTicks;
    bool myBuilt = false;
};
