/*
 * Supplies container backgrounds from a stack of colour records, pushed and popped as containers
 * are entered and left. Only the top record and the current index decide a colour.
 */
#include "panels/GAD_ColorStack.h"

#include "panels/GAD_Description.h"
#include "util/UT_Color.h"

#include <cmath>

void GAD_ColorStack::push(const GAD_Description &d)
{
    if (d.type != GAD_TYPE_CONTAINER)
        return;
    Record r;
    r.enabled = d.container.overrideBackground;
    for (int c = 0; c < 3; c++)
        r.color[c] = d.container.color[c];
    r.step = d.container.colorStep;
    myRecords.push_back(r);
}

void GAD_ColorStack::pop(const GAD_Description &d)
{
    // The same type test as in push keeps the pairs balanced.
    if (d.type == GAD_TYPE_CONTAINER && !myRecords.empty())
        myRecords.pop_back();
}

void GAD_ColorStack::cycle(const float in[3], float step, int index,
                           float out[3])
{
    float h, s, v;
    UTrgbToHsv(in[0], in[1], in[2], &h, &s, &v);
    // Step 0.1 at index 3 turns hue 300 by 108 to 408, which wraps to 48. fmod keeps the sign, so
    // a negative step needs the correction below: -36 becomes 324.
    h = std::fmod(step * 360.0f * float(index) + h, 360.0f);
    if (h < 0)
        h += 360.0f;
    UThsvToRgb(h, s, v, &out[0], &out[1], &out[2]);
}

void GAD_ColorStack::colorFor(const GAD_Description &d, float rgb[3]) const
{
    // A top record that is switched off hides an enabled one beneath it.
    if (!myRecords.empty() && myRecords.back().enabled)
    {
        const Record &r = myRecords.back();
        cycle(r.color, r.step, myIndex, rgb);
        return;
    }
    for (int c = 0; c < 3; c++)
        rgb[c] = d.bgColor[c];
}
