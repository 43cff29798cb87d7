#ifndef PRM_RANGE_H
#define PRM_RANGE_H

// Flags of one range bound.
enum {
    PRM_RANGE_NONE = 0,       // no bound
    PRM_RANGE_UI = 1,         // a range for the user interface
    PRM_RANGE_RESTRICTED = 2, // the bit of a hard limit (the clamps test it)
    // A hard bound as stored: a hard limit that also bounds the slider.
    PRM_RANGE_HARD = PRM_RANGE_UI | PRM_RANGE_RESTRICTED
};
static_assert(PRM_RANGE_HARD == 3, "a hard bound is stored as 3");

// The range of a numeric parameter.
class PRM_Range
{
public:
    PRM_Range(int minFlags = PRM_RANGE_NONE, float minValue = 0.0f,
              int maxFlags = PRM_RANGE_NONE, float maxValue = 1.0f);

    // -HUGE_VAL / HUGE_VAL when the bound's flags are 0.
    double getMin() const;
    double getMax() const;

    int isMinRestricted() const { return (myMinFlags & PRM_RANGE_RESTRICTED) ? 1 : 0; }
    int isMaxRestricted() const { return (myMaxFlags & PRM_RANGE_RESTRICTED) ? 1 : 0; }
    int hasMinUI() const { return (myMinFlags & PRM_RANGE_UI) ? 1 : 0; }
    int hasMaxUI() const { return (myMaxFlags & PRM_RANGE_UI) ? 1 : 0; }

    int getMinFlags() const { return myMinFlags; }
    int getMaxFlags() const { return myMaxFlags; }
    float getMinValue() const { return myMin; }
    float getMaxValue() const { return myMax; }

private:
    int myMinFlags;
    int myMaxFlags;
    float myMin;
    float myMax;
};

#endif
