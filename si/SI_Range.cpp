/*
 * Builds two gadgets for picking a low and high number between limits: a bare range, and a row of
 * field, range and field that edit one vector value. Both dress a UI_Range with looks owned by a
 * shared looks object, made at the first layout; later changes of ticks, decimals or limits are
 * passed on to its ruler. The row keeps no hold on its value: once attached, the value goes to the
 * range and its two components to the fields, and the row drops it. Since the range draws with
 * borrowed looks, they are taken from it before they are freed. A third, smaller range type
 * announces its value again when handling a change has altered it.
 */
#include "si/SI_Range.h"

#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "ui/UI_ChartLooks.h"
#include "ui/UI_Look.h"
#include "ui/UI_Looks.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Vector.h"
#include "util/UT_Color.h"

namespace {

const int theRangeRangeLook = 4;  // the gadget behind the range
const int theRangeFieldLook = 9;  // the shared input look
const int theRangeAttachData = 4;
const float theRangeRowMargin = 0.05f;

UT_Color rangeGrey(float v)
{
    return UT_Color(UT_Color::RGB, v, v, v);
}

// An arrow end of the span, pointing at angle degrees.
std::unique_ptr<UI_Look> rangeArrowEnd(float angle)
{
    std::unique_ptr<UI_Look> arrow(new UI_BevelArrow(rangeGrey(0.6f), rangeGrey(0.7f), angle, 1.0f));
    arrow->setBorderStyle(UI_BORDER_NONE);
    arrow->setFlag(UI_LOOK_BACKGROUND | UI_LOOK_BORDERS, 0);
    return arrow;
}

// The list font at its size, as the ranges' numbers are drawn: read from
// the resources each time a range is made.
RE_OGLFont *rangeListFont()
{
    return UI_Looks::getFont("ListFont", "ListFontSize");
}

} // namespace

namespace {

// Holds a decimal count within 0 to SI_RANGE_MAX_DECIMALS, so -1 becomes 0.
short heldDecimals(short decimals)
{
    return decimals < 0 ? 0 : decimals > SI_RANGE_MAX_DECIMALS ? SI_RANGE_MAX_DECIMALS : decimals;
}

} // namespace

// Steps per whole unit, ten to the power of the held decimals: 3 decimals multiply 1 by 10 three
// times and give 1000, while 0 or a negative count gives 1.
int SIrangeSteps(short decimals)
{
    const int n = heldDecimals(decimals);
    int steps = 1;
    for (int i = 0; i < n; i++)
        steps *= 10;
    return steps;
}

// SI_RangeLooks --------------------------------------------------------------

void SI_RangeLooks::build(UI_Range &range, short ticks, UI_Value *limits,
                          bool alwaysRuler)
{
    track.reset(new UI_Rectangle(rangeGrey(0.5f)));
    track->setBorderStyle(UI_BORDER_BEVEL);
    track->setFlag(UI_LOOK_BACKGROUND, 0);
    lowEnd = rangeArrowEnd(0);
    highEnd = rangeArrowEnd(180);
    // Without ticks the ruler stays null unless the caller insists on one, so later users of it
    // test for null first.
    if (ticks > 0 || alwaysRuler)
    {
        ruler.reset(new UI_Axis(UT_Color(UT_Color::RGB, 0, 0, 0), ticks,
                                short(range.getFurther()), 0));
        ruler->setFont(rangeListFont());
        ruler->setRange(range.getMinimum(), range.getMaximum());
        ruler->setValue(limits);
    }
    install(range);
}

void SI_RangeLooks::remakeRuler(UI_Range &range, short ticks, UI_Value *limits)
{
    // This only replaces a ruler. Before the first layout there is none, and the tick count the
    // caller has stored is picked up by build.
    if (!ruler)
        return;
    // The range stops drawing the old ruler before it goes.
    std::unique_ptr<UI_Axis> old = std::move(ruler);
    // The tick count and decimals go in through the constructor, so a change of either needs a new
    // ruler; colour and font carry over from the old one.
    ruler.reset(new UI_Axis(old->getForeground(), ticks, short(range.getFurther()), 0));
    ruler->setFont(old->getFont());
    ruler->setRange(range.getMinimum(), range.getMaximum());
    ruler->setValue(limits);
    install(range);
}

// The low end's arrow (pointing right) goes to the high mark and the high
// end's (pointing left) to the low mark: the arrows point out of the span.
void SI_RangeLooks::install(UI_Range &range)
{
    range.setLooks(lowEnd.get(), highEnd.get(), track.get(), ruler.get(),
                   track.get(), track.get());
}

// SI_RangeSlider -------------------------------------------------------------

SI_RangeSlider::SI_RangeSlider(UI_Value *value, float lo, float hi,
                               short decimals, float width, short ticks)
    : UI_Range(nullptr, width, 0, lo, hi, SIrangeSteps(decimals), heldDecimals(decimals)),
      myTicks(ticks)
{
    setFont(rangeListFont());
    setValue(value);
}

SI_RangeSlider::~SI_RangeSlider()
{
    // The looks are members and go before the UI_Range base does, so the base must drop its
    // pointers to them here.
    setLooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void SI_RangeSlider::objectDeleted(UI_Object *gone)
{
    // The test of gone keeps a null argument from matching when no limits are set.
    if (gone && gone == myLimits)
    {
        myLimits = nullptr;
        if (myLooks.ruler)
            myLooks.ruler->setValue(nullptr);
    }
    UI_Range::objectDeleted(gone);
}

void SI_RangeSlider::followLimits(UI_Value *limits)
{
    myLimits = limits;
    setLimitsValue(limits);
    if (myLooks.ruler)
        myLooks.ruler->setValue(limits);
}

void SI_RangeSlider::setTicks(short ticks)
{
    myTicks = ticks;
    myLooks.remakeRuler(*this, myTicks, myLimits);
}

void SI_RangeSlider::layout(RE_OGLRender *r)
{
    // build always makes the track, so its presence marks the looks as built. A look given before
    // the first layout is kept.
    if (!myLooks.track)
    {
        myLooks.build(*this, myTicks, myLimits, false);
        if (!getLook())
            setLook(SIgetLook(theRangeRangeLook, nullptr));
    }
    UI_Range::layout(r);
}

// SI_RangeSpan ---------------------------------------------------------------

SI_RangeSpan::SI_RangeSpan() : UI_Range(nullptr, 0, 0, 0, 100, 1, 0) {}

void SI_RangeSpan::valueChanged(int data)
{
    // The pair is read before and after the base class handles the change. If (20, 150) comes back
    // as (20, 100), the value is announced with data 1 so that its other users see the new pair;
    // an unchanged pair is not announced again.
    UI_Value *v = getValue();
    float before[2] = {0, 0};
    if (v)
        v->getValues(before, 2);
    UI_Range::valueChanged(data);
    if (!v)
        return;
    float after[2] = {0, 0};
    v->getValues(after, 2);
    if (after[0] != before[0] || after[1] != before[1])
        v->changed(this, 1);
}

// SI_Range -------------------------------------------------------------------

SI_Range::SI_Range(UI_Value *value, float lo, float hi, float width, short ticks)
    : UI_Feel(nullptr, width, -1, UI_LAYOUT_HORIZONTAL, theRangeRowMargin, theRangeRowMargin),
      myLow(nullptr, 0, 0), myHigh(nullptr, 0, 0), myTicks(ticks)
{
    myRange.setFont(rangeListFont());
    myRange.setLimits(lo, hi);
    myRange.setSpan(lo, hi);
    setValue(value);
}

SI_Range::~SI_Range()
{
    // Ends the registration made in setLimitsValue, so that the limits value keeps no pointer to a
    // dead gadget.
    if (myLimits)
        myLimits->removeDependent(this);
    // The three parts are members, not heap children, so they are detached from the row before
    // they are destroyed.
    SIdetachPart(&myHigh);
    SIdetachPart(&myRange);
    SIdetachPart(&myLow);
    myLow.setValue(nullptr);
    myHigh.setValue(nullptr);
    myRange.setValue(nullptr);
    myRange.setLimitsValue(nullptr);
    myRange.setLooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void SI_Range::objectDeleted(UI_Object *gone)
{
    if (gone && gone == myLimits)
    {
        myLimits = nullptr;
        if (myLooks.ruler)
            myLooks.ruler->setValue(nullptr);
    }
    UI_Feel::objectDeleted(gone);
}

void SI_Range::setRange(float lo, float hi)
{
    myRange.setLimits(lo, hi);
    if (myLooks.ruler)
        myLooks.ruler->setRange(lo, hi);
}

void SI_Range::setLimitsValue(UI_Value *limits)
{
    // Leaving the old value first keeps one registration at most, even when the same limits are
    // set twice.
    if (myLimits)
        myLimits->removeDependent(this);
    myLimits = limits;
    // This gadget hears of the value's deletion to let the ruler forget it.
    if (limits)
        limits->addDependent(this);
    myRange.setLimitsValue(limits);
    if (myLooks.ruler)
        myLooks.ruler->setValue(limits);
}

void SI_Range::setDecimals(short n)
{
    // The range keeps the decimals in its further word, which its ruler
    // reads. 10^6 steps need more than 16 bits: the range keeps an int.
    myRange.setFurther(heldDecimals(n));
    // With n = 2 the range holds 2 decimals and 100 steps per unit. Both are set before the ruler
    // is remade, because the new ruler reads its decimals from the range.
    myRange.setResolution(SIrangeSteps(n));
    myLooks.remakeRuler(myRange, myTicks, myLimits);
}

void SI_Range::setTicks(short n)
{
    myTicks = n;
    myLooks.remakeRuler(myRange, myTicks, myLimits);
}

void SI_Range::handOn(UI_Value *value)
{
    myRange.setValue(value);
    // The cast gives null for a null value and for one that is not a vector; the fields are then
    // left without a value, though the range still takes what it was given.
    auto *vector = dynamic_cast<UI_Vector *>(value);
    myLow.setValue(vector ? vector->getComponent(0) : nullptr);
    myHigh.setValue(vector ? vector->getComponent(1) : nullptr);
}

void SI_Range::layout(RE_OGLRender *r)
{
    if (!myBuilt)
    {
        myBuilt = true;
        myLooks.build(myRange, myTicks, myLimits, true);
        myRange.setLook(SIgetLook(theRangeRangeLook, nullptr));
        for (UI_InputField *f : {&myLow, &myHigh})
        {
            f->setLook(SIgetLook(theRangeFieldLook, nullptr));
            f->setFieldType(1);
        }
        // The order of appending is the order in the row: low field, range, high field.
        appendChild(&myLow);
        appendChild(&myRange);
        appendChild(&myHigh);
    }
    // Repeated at each layout, ahead of the base class, so that the range follows the row's
    // current vertical stretch.
    myRange.setStretch(1, getStretchY());
    UI_Feel::layout(r);
}

void SI_Range::setValue(UI_Value *value)
{
    // Null has to clear the parts here, because the row itself no longer holds the value they
    // edit. Any other value reaches them through valueChanged, when it arrives with the attach
    // data.
    if (!value)
        handOn(nullptr);
    UI_Feel::setValue(value);
}

void SI_Range::valueChanged(int data)
{
    UI_Value *v = getValue();
    if (data != theRangeAttachData || !v)
    {
        UI_Feel::valueChanged(data);
        return;
    }
    handOn(v);
    // The parts edit the value; this gadget lets it go.
    UI_Feel::setValue(nullptr);
}
