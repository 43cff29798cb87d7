/*
 * Edits one bound colour through three sliders, either its red, green and blue or its hue,
 * saturation and value. A three-float vector sits between the two: the sliders each edit one
 * component, and the vector and the colour are dependents of each other, so a change on either
 * side reaches the other. The sliders and their tracks are built at the first layout, and the
 * colour's channels are read in then. After that, changes of the colour repaint the ramps behind
 * the sliders.
 */
#include "si/SI_ColorSliders.h"

#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "si/SI_Slider.h"
#include "render/RE_OGLRender.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Slider.h"
#include "ui/UI_ShapeLooks.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"
#include "util/UT_Color.h"

namespace {

const float theColourMargin = 0.03f;
// Each channel's slider: a row (layout code 10) with its caption and
// field taking 0.15 of it each.
const int theChannelLayout = 10;
const float theChannelFraction = 0.15f;
// The factory's tracks of the hue, saturation and value sliders.
const int theHsvTrackLooks[3] = {43, 45, 44};

// The caption, the upper end of the slider's range (the lower end is 0), and the field's digits
// before and after the point: hue takes 3 and 1, enough for 360.0.
struct ChannelSpec
{
    const char *label;
    float max;
    int digits, decimals;
};

const ChannelSpec theRgbChannels[3] = {
    {"Red:", 1, 1, 3}, {"Green:", 1, 1, 3}, {"Blue:", 1, 1, 3}};
const ChannelSpec theHsvChannels[3] = {
    {"Hue:", 360, 3, 1}, {"Sat:", 1, 1, 3}, {"Value:", 1, 1, 3}};

UT_Color rgb(float r, float g, float b) { return UT_Color(UT_Color::RGB, r, g, b); }

UT_Color hsvToRgb(float h, float s, float v)
{
    float r, g, b;
    UThsvToRgb(h, s, v, &r, &g, &b);
    return rgb(r, g, b);
}

} // namespace

SI_ColorSliders::SI_ColorSliders(int space, UI_Value *colour)
    : UI_Feel(UIgetLook(32, nullptr), -1, -1, UI_LAYOUT_VERTICAL,
              theColourMargin, theColourMargin),
      mySpace(space), myChannels(new UI_Vector(3, UI_Vector::KIND_FLOAT)),
      myFollower([this](UI_Event *) { followRamps(); })
{
    for (int i = 0; i < 3; i++)
        myChannels->getComponent(i)->setFormat(space == HSV && i == 0 ? "%5.1f"
                                                                      : "%5.3f");
    // The HSV channels convert on their way in and out; a grey keeps the
    // last hue the colour conversions remember.
    if (space == HSV)
        myChannels->setFloatConverters(UTrgbToHsvArray, UThsvToRgbArray);
    // No slider exists yet, so this only links the colour; the first layout reads its channels.
    if (colour)
        setValue(colour);
}

SI_ColorSliders::~SI_ColorSliders()
{
    // The links go first, while the channel vector and the colour can still drop each other.
    if (UI_Value *c = getValue())
        unlink(c);
    for (auto &s : mySliders)
        SIdetachPart(s.get());
    // The sliders hold plain pointers to the tracks, so they are deleted before them.
    for (auto &s : mySliders)
        s.reset();
    for (auto &t : myTracks)
        t.reset();
    myFollower.watch(nullptr);
}

void SI_ColorSliders::link(UI_Value *c)
{
    c->addDependent(myChannels.get());
    myChannels->addDependent(c);
    myFollower.watch(c);
}

void SI_ColorSliders::unlink(UI_Value *c)
{
    c->removeDependent(myChannels.get());
    myChannels->removeDependent(c);
    myFollower.watch(nullptr);
}

void SI_ColorSliders::takeColour(UI_Value *c)
{
    float rgbValues[3] = {0, 0, 0};
    c->getValues(rgbValues, 3);
    myChannels->setValues(rgbValues, 3);
    myChannels->changed(this, 1);
    followRamps();
}

void SI_ColorSliders::setValue(UI_Value *c)
{
    // A null leaves the present binding in place, and binding the same colour again must not link
    // it twice.
    if (!c || c == getValue())
        return;
    // Unlinking needs the old colour, which getValue() no longer answers once the base class has
    // taken the new one.
    if (UI_Value *old = getValue())
        unlink(old);
    UI_Feel::setValue(c);
    link(c);
    if (mySliders[0])
        takeColour(c);
}

void SI_ColorSliders::followRamps()
{
    float ch[3];
    for (int i = 0; i < 3; i++)
        ch[i] = myChannels->getComponent(i)->getFloat();
    if (ch[0] == myLast[0] && ch[1] == myLast[1] && ch[2] == myLast[2])
        return;
    // Returns before myLast is updated, so that channels seen before the tracks exist don't count
    // as painted.
    if (!myTracks[0])
        return;
    if (mySpace == RGB)
    {
        for (int i = 0; i < 3; i++)
        {
            // Each track shows what moving its own channel alone would give: for 0.2, 0.5, 0.8 the
            // green track runs from 0.2, 0, 0.8 to 0.2, 1, 0.8.
            float lo[3] = {ch[0], ch[1], ch[2]}, hi[3] = {ch[0], ch[1], ch[2]};
            lo[i] = 0;
            hi[i] = 1;
            myTracks[i]->setBackground(rgb(lo[0], lo[1], lo[2]));
            myTracks[i]->setForeground(rgb(hi[0], hi[1], hi[2]));
        }
    }
    else
    {
        const float h = ch[0], s = ch[1], v = ch[2];
        // The hue track stays as it is. For hue 120, saturation 0.5 and value 0.8, saturation runs
        // from grey 0.8 to 0, 0.8, 0, and the value track ends at 0.5, 1, 0.5.
        myTracks[1]->setBackground(rgb(v, v, v));
        myTracks[1]->setForeground(hsvToRgb(h, 1, v));
        myTracks[2]->setForeground(hsvToRgb(h, s, 1));
    }
    for (int i = 0; i < 3; i++)
    {
        myLast[i] = ch[i];
        if (mySliders[i] && mySliders[i]->isOpen())
            mySliders[i]->getSlider()->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
}

void SI_ColorSliders::layout(RE_OGLRender *r)
{
    if (!mySliders[0])
    {
        const ChannelSpec *spec = mySpace == HSV ? theHsvChannels : theRgbChannels;
        const UT_Color black = rgb(0, 0, 0);
        for (int i = 0; i < 3; i++)
        {
            // The RGB tracks run from black to their channel's colour; the
            // HSV tracks are the factory's hue circle unrolled, black to
            // red and black to white.
            if (mySpace == RGB)
                myTracks[i].reset(new UI_RampRect(
                    black, rgb(i == 0, i == 1, i == 2), UI_BORDER_BEVEL));
            else
                myTracks[i].reset(SIgetLook(theHsvTrackLooks[i], nullptr));
            mySliders[i].reset(new SI_Slider(
                spec[i].label, myTracks[i].get(), myChannels->getComponent(i),
                0, 0, spec[i].max, theChannelLayout, theChannelFraction,
                theChannelFraction));
            if (UI_InputField *field = mySliders[i]->getField())
            {
                field->setFieldType(UI_INPUT_FLOAT);
                field->digits = spec[i].digits;
                field->decimals = spec[i].decimals;
            }
            appendChild(mySliders[i].get());
        }
        // Must follow the building of all three sliders, since the ramps are painted on their
        // tracks.
        if (UI_Value *c = getValue())
            takeColour(c);
    }
    for (auto &s : mySliders)
        s->setStretch(getStretchX(), 0);
    UI_Feel::layout(r);
}
