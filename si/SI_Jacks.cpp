#include "si/SI_Jacks.h"

#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "si/SI_Slider.h"
#include "ui/UI_InputField.h"
#include "ui/UI_PolarJack.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Vector.h"

#include <algorithm>

namespace {

// Margin and spacing of the polar jack, and the size of the pad and its
// column when the jack has no size of its own (UI units).
const float theJackMargin = 0.1f;
const float theJackSpacing = 0.07f;
const float theNaturalWidth = 2.125f;
const float theNaturalHeight = 1.5f;
// The share of each position field its caption takes.
const float theCaptionWidth = 0.25f;
// The radius slider: a row whose caption and field take 0.15 of it each.
const int theRadiusLayout = 18;
const float theRadiusFraction = 0.15f;

} // namespace

// The angle dial -------------------------------------------------------------------------

void SI_AngleJack::layout(RE_OGLRender *r)
{
    setLook(SIgetLook(37, nullptr));
    UI_AngleJack::layout(r);
}

// The polar jack -------------------------------------------------------------------------

SI_PolarJack::SI_PolarJack(UI_Value *value)
    : UI_Feel(nullptr, -1, -1, UI_LAYOUT_VERTICAL | UI_LAYOUT_CENTER,
              theJackMargin, theJackSpacing)
{
    if (value)
        setValue(value);
}

SI_PolarJack::~SI_PolarJack()
{
    // The parts leave the jack before they go, the fields their column.
    for (auto &f : myFields)
        SIdetachPart(f.get());
    SIdetachPart(mySlider.get());
    SIdetachPart(myPad.get());
    SIdetachPart(myColumn.get());
    SIdetachPart(myRow.get());
}

void SI_PolarJack::destroy() { delete this; }

float SI_PolarJack::padSide(float w, float h, float m, float s, float colW,
                            float sliderH)
{
    // The smaller room, but never below nothing: a jack too small for its
    // column or slider would otherwise give its pad a negative size.
    return std::max(0.0f, std::min(w - 2 * m - s - colW, h - 2 * m - s - sliderH));
}

void SI_PolarJack::getPosition(float *x, float *y, float *z) const
{
    float v[3] = {0, 0, 0};
    if (UI_Value *value = getValue())
        value->getValues(v, 3);
    if (x)
        *x = v[0];
    if (y)
        *y = v[1];
    if (z)
        *z = v[2];
}

void SI_PolarJack::setPosition(float x, float y, float z)
{
    UI_Value *value = getValue();
    if (!value)
        return;
    const float v[3] = {x, y, z};
    value->setValues(v, 3);
}

void SI_PolarJack::valueChanged(int data)
{
    if (data == 4) {
        if (auto *v = dynamic_cast<UI_Vector *>(getValue()))
            for (int i = 0; i < 3 && i < v->getComponentCount(); i++)
                if (UI_Value *c = v->getComponent(i))
                    c->setFormat("%5.3f");
        bindParts();
    }
    UI_Feel::valueChanged(data);
}

void SI_PolarJack::setValue(UI_Value *value)
{
    UI_Feel::setValue(value);
    if (!value)
        bindParts();
}

void SI_PolarJack::bindParts()
{
    if (!myPad)
        return;
    UI_Value *value = getValue();
    auto *v = dynamic_cast<UI_Vector *>(value);
    myPad->setValue(value);
    // A labelled field hands a value to its inner field and lets it go:
    // unbinding reaches the inner field itself.
    for (int i = 0; i < 3; i++)
        if (v)
            myFields[i]->setValue(v->getComponent(i));
        else
            myFields[i]->getField()->setValue(nullptr);
}

void SI_PolarJack::buildParts()
{
    if (mySlider)
        return;
    if (getMargin() == 0 || getSpacing() == 0)
        setMargins(getMargin() == 0 ? theJackMargin : getMargin(),
                   getSpacing() == 0 ? theJackSpacing : getSpacing());
    if (!getLook())
        setLook(SIgetLook(SI_LOOK_BACKGROUND, nullptr));
    setLayoutType(UI_LAYOUT_VERTICAL | UI_LAYOUT_CENTER);

    myPad.reset(new UI_PolarJack(SIgetLook(SI_LOOK_SHARED_RADIO, nullptr), -1,
                                 -1, nullptr));
    // The radius: the pad's own polar value, on a logarithmic track.
    mySlider.reset(new SI_Slider("Radius:", SIgetLook(SI_LOOK_TRACK, nullptr),
                                 myPad->getVector().getComponent(0),
                                 getUnitWidth() - 2 * getMargin(), 0, 1,
                                 theRadiusLayout, theRadiusFraction,
                                 theRadiusFraction));
    if (UI_Slider *track = mySlider->getSlider()) {
        track->setLogScale(1);
        track->setRange(SI_POLAR_RADIUS_MIN, SI_POLAR_RADIUS_MAX);
    }

    myColumn.reset(new UI_Feel(nullptr, -1, -1,
                               UI_LAYOUT_VERTICAL | UI_LAYOUT_UNIFORM, 0,
                               getSpacing()));
    const char *captions[3] = {"X:", "Y:", "Z:"};
    for (int i = 0; i < 3; i++) {
        myFields[i].reset(new SI_InputField(captions[i], 0, 0, theCaptionWidth));
        myFields[i]->getField()->setFieldType(UI_INPUT_FLOAT);
        myColumn->appendChild(myFields[i].get());
    }
    myRow.reset(new UI_Feel(nullptr, -1, -1,
                            UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER, 0,
                            getSpacing()));
    myRow->setStretch(1, 1);
    myRow->appendChild(myPad.get());
    myRow->appendChild(myColumn.get());
    appendChild(myRow.get());
    appendChild(mySlider.get());
    bindParts();
}

void SI_PolarJack::defaultSize(RE_OGLRender *r)
{
    buildParts();
    myPad->defaultSize(r);
    const float m = getMargin(), s = getSpacing();
    float w = getUnitWidth(), h = getUnitHeight();
    if (!(w > 0))
        w = 2 * m + s + theNaturalWidth;
    if (!(h > 0))
        h = 2 * m + s + theNaturalHeight;
    if (w != getUnitWidth() || h != getUnitHeight())
        setSize(w, h);
}

void SI_PolarJack::layout(RE_OGLRender *r)
{
    buildParts();
    if (flags().isSet(UI_FEEL_LAYOUT_VALID))
        return;
    // The slider and the column take their own sizes first, then an unset
    // size of the jack is filled in.
    const bool unset = SIsizeUnset(this);
    mySlider->setSize(getUnitWidth(), 0);
    mySlider->layout(r);
    myColumn->setSize(0, 0);
    myColumn->layout(r);
    if (unset)
        defaultSize(r);
    const float m = getMargin(), s = getSpacing();
    const float side = padSide(getUnitWidth(), getUnitHeight(), m, s,
                               myColumn->getUnitWidth(),
                               mySlider->getUnitHeight());
    myPad->setSize(side, side);
    mySlider->setSize(myColumn->getUnitWidth() + side + s,
                      mySlider->getUnitHeight());
    UI_Feel::layout(r);
}
