// Values of the control-panel gadgets: a slider value that keeps itself
// inside its channel's range, and a menu value whose items are the names a
// pattern expands into.
#pragma once

#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "util/UT_PatternList.h"

#include <string>

class GAD_SliderRange;

class GAD_SliderValue : public UI_Value
{
public:
    // The range is not owned; without one the value stays as set.
    explicit GAD_SliderValue(GAD_SliderRange *range);
    void setValue(float v) override;
    void setValue(int v) override;
    using UI_Value::setValue;
    // Every setter ends here, a copy from a linked value too: the number
    // is held in the range and kept a float.
    void adjustValue() override;
    // Shows the number with this many decimals (held to 0 .. 10).
    void setDecimals(int decimals);

private:
    GAD_SliderRange *myRange;
    std::string myFormatText;
    bool myAdjusting = false;
};

class GAD_PatternMenuValue : public UI_MenuValue
{
public:
    static constexpr int MAX_ITEMS = 256;

    explicit GAD_PatternMenuValue(const char *pattern);
    // The item count the pattern had at construction.
    int getEntryCount() const override { return myCount; }
    // "Invalid Index" outside the count; null for an index the names do not
    // reach; else the name.
    const char *getEntryLabel(int i) const override;

private:
    UT_PatternList myNames;
    int myCount;
};
