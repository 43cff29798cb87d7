/*
 * Keeps a slider's number inside its range and turns a name pattern into menu items. The slider's
 * setters clamp before storing, and adjustValue clamps numbers that arrive by other ways.
 */
#include "panels/GAD_PanelValues.h"

#include "panels/GAD_ChannelDesc.h"

#include <algorithm>

GAD_SliderValue::GAD_SliderValue(GAD_SliderRange *range)
    : UI_Value(0.0f), myRange(range)
{
}

void GAD_SliderValue::setValue(float v)
{
    // Unqualified, this call would run the override again without end.
    UI_Value::setValue(myRange ? myRange->clamp(v) : v);
}

void GAD_SliderValue::setValue(int v) { setValue(float(v)); }

void GAD_SliderValue::adjustValue()
{
    if (myAdjusting || !myRange ||
        (getType() != UI_Value::FLOAT && getType() != UI_Value::INT))
        return;
    const float v = getFloat();
    const float held = myRange->clamp(v);
    // An INT inside the range goes on, to be stored again as a float.
    if (held == v && getType() == UI_Value::FLOAT)
        return;
    // Storing the held number runs this hook again: it has nothing to do.
    myAdjusting = true;
    UI_Value::setValue(held);
    myAdjusting = false;
}

GAD_PatternMenuValue::GAD_PatternMenuValue(const char *pattern)
    : myNames(MAX_ITEMS), myCount(0)
{
    // A menu holds at most MAX_ITEMS items; further names are not offered.
    myCount = std::min(myNames.expand(pattern ? pattern : "", nullptr),
                       MAX_ITEMS);
}

const char *GAD_PatternMenuValue::getEntryLabel(int i) const
{
    if (i < 0 || i >= myCount)
        return "Invalid Index";
    return myNames.getName(i);
}

void GAD_SliderValue::setDecimals(int decimals)
{
    decimals = decimals < 0 ? 0 : (decimals > 10 ? 10 : decimals);
    // Held in a member so that the text outlives this call; 2 gives "%.2f".
    myFormatText = "%." + std::to_string(decimals) + "f";
    setFormat(myFormatText.c_str());
}
