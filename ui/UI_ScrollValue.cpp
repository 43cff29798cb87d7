/*
 * Holds a value within a range, moves it by line or page steps and carries the shown fraction
 * beside it. The clamp in adjustValue works on whichever payload type the value has, and setRange
 * runs it before telling the dependents. The page fraction is a value of its own, so its changes
 * are announced apart from those of the main value.
 */
#include "ui/UI_ScrollValue.h"

#include "math/UT_Floor.h"

// The ends may come in either order: (1, 0) is kept as 0 to 1.
UI_ScrollValue::UI_ScrollValue(float ls, float ps, float lo, float hi)
    : lineStep(ls), pageStep(ps), rangeMin(lo < hi ? lo : hi),
      rangeMax(lo < hi ? hi : lo), pageValue(1.0f)
{
}

UI_ScrollValue::~UI_ScrollValue() {}

void UI_ScrollValue::setSteps(float ls, float ps)
{
    lineStep = ls;
    pageStep = ps;
}

void UI_ScrollValue::setRange(float lo, float hi)
{
    rangeMin = lo < hi ? lo : hi;
    rangeMax = lo < hi ? hi : lo;
    // Clamped before the announcement, so that a dependent reading the value when it hears finds
    // it already fitted to the new range.
    adjustValue();
    changed(this, 5, nullptr);
}

void UI_ScrollValue::getRange(float *lo, float *hi) const
{
    if (lo)
        *lo = rangeMin;
    if (hi)
        *hi = rangeMax;
}

void UI_ScrollValue::adjustValue()
{
    // Written as a negation so that a NaN end, which fails the comparison, leaves the payload
    // alone.
    if (!(rangeMin <= rangeMax))
        return;
    // Truncated toward zero for int payloads; an end beyond the int range
    // stands for the nearest int.
    const int lo = UTtruncInt(rangeMin), hi = UTtruncInt(rangeMax);
    switch (myType)
    {
    case FLOAT:
        if (myPayload.f < rangeMin)
            myPayload.f = rangeMin;
        else if (myPayload.f > rangeMax)
            myPayload.f = rangeMax;
        break;
    case INT:
        if (float(myPayload.i) < rangeMin)
            myPayload.i = lo;
        else if (float(myPayload.i) > rangeMax)
            myPayload.i = hi;
        break;
    case FLOAT_ARRAY:
        if (myPayload.fa)
        {
            // Element 0 is the count; the values themselves sit at 1 to n.
            int n = int(myPayload.fa[0]);
            for (int i = 1; i <= n; i++)
            {
                float &f = myPayload.fa[i];
                if (f < rangeMin)
                    f = rangeMin;
                else if (f > rangeMax)
                    f = rangeMax;
            }
        }
        break;
    case INT_ARRAY:
        if (myPayload.ia)
        {
            int n = myPayload.ia[0];
            for (int i = 1; i <= n; i++)
            {
                int &v = myPayload.ia[i];
                if (float(v) < rangeMin)
                    v = lo;
                else if (float(v) > rangeMax)
                    v = hi;
            }
        }
        break;
    default:
        break;
    }
}

int UI_ScrollValue::step(int code)
{
    float amount = 0;
    switch (code)
    {
    case 1: amount = lineStep; break;
    case 2: amount = -lineStep; break;
    case 5: amount = pageStep; break;
    case 6: amount = -pageStep; break;
    }
    if (amount == 0)
        return 0;
    float before = getFloat();
    setValue(before + amount);
    // Compares what was stored, not what was asked for: a step that leaves the value where it was
    // returns 0.
    return getFloat() != before;
}

void UI_ScrollValue::setPageFraction(float fraction, UI_Object *source)
{
    if (pageValue.getFloat() == fraction)
        return;
    pageValue.setValue(fraction);
    pageValue.changed(source, 1, nullptr);
}
