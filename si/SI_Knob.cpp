/*
 * Builds one gadget from a caption, a number field and a knob that share a single value, and sizes
 * them as a row or a column. The constructor makes the parts, but they become children only at the
 * first layout. A bound value passes through the gadget to the field and the knob, which then hold
 * it in its place. Each layout measures the parts, fills in an unset size, shares out the room and
 * then leaves the rest to the base layout.
 */
#include "si/SI_Knob.h"

#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "si/SI_Slider.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Knob.h"
#include "ui/UI_Text.h"

#include <algorithm>
#include <typeinfo>

namespace {

// Least height of a column's knob, and the size defaultSize assumes for a field that is not shown.
const float theThinnest = 0.01f;
const float theSpacingPixels = 3.0f;

} // namespace

SI_Knob::SI_Knob(const char *text, UI_Value *value, float size, float min,
                 float max, int layout, float fieldFraction,
                 float labelFraction, int knobStyle)
    : UI_HelpFeel(nullptr, -1, -1, layout)
{
    myRow = (layout & UI_LAYOUT_HORIZONTAL) ? 1 : 0;
    // Only one dimension is fixed; -1 leaves the other unset for defaultSize to fill.
    if (size > 0)
        setSize(myRow ? size : -1, myRow ? -1 : size);
    myFieldFraction = fieldFraction;
    myLabelFraction = labelFraction;
    myCaption.reset(SIgetLook(72, text ? text : ""));
    myLabel.reset(new UI_HelpFeel(myCaption.get()));
    myKnob.reset(new UI_Knob(knobStyle, -1, -1));
    myKnob->setRange(min, max);
    myField.reset(new UI_InputField(SIgetLook(9, nullptr), -1, -1));
    myField->setFieldType(1);
    setLook(SIgetLook(SI_LOOK_BACKGROUND, nullptr));
    // The gap is set in pixels but stored in units: at 100 pixels per unit it is 0.03.
    setMargins(0, theSpacingPixels / float(UIpixelsPerUnit(getRenderer())));
    // Binding comes last because valueChanged needs the field and the knob to exist.
    if (value)
        setValue(value);
}

SI_Knob::~SI_Knob()
{
    SIdetachPart(myLabel.get());
    SIdetachPart(myField.get());
    SIdetachPart(myKnob.get());
    myLabel.reset();
    myField.reset();
    myKnob.reset();
    // The label that draws with the caption is gone by now. A shared look is let go without being
    // deleted, since other gadgets may use it.
    if (myCaption && SIisSharedLook(myCaption.get()))
        myCaption.release();
    myCaption.reset();
}

void SI_Knob::valueChanged(int data)
{
    UI_Value *v = getValue();
    if (data != 4 || !v)
        return;
    myField->setValue(v);
    myKnob->setValue(v);
    // Letting go leaves the gadget's own value null, so read it through the field or the knob.
    UI_Feel::setValue(nullptr);
}

int SI_Knob::drawsPlainly() const
{
    // The exact type is tested, so a derived class, which may draw more, answers 0.
    return typeid(*this) == typeid(SI_Knob) && drawsLookNow();
}

const char *SI_Knob::setHelp(const char *text)
{
    const char *h = UI_HelpFeel::setHelp(text);
    SIsetPartsHelp(text, myKnob.get(), myField.get(), myLabel.get());
    return h;
}

// Fills only unset dimensions. A row takes the field's height and is as wide as it is high; a
// column takes the field's width and is as high as it is wide.
void SI_Knob::defaultSize(RE_OGLRender *r)
{
    float fw = theThinnest, fh = theThinnest, lw = 0, lh = 0;
    if (myFieldFraction > 0)
        SInaturalSize(r, myField.get(), &fw, &fh);
    SInaturalSize(r, myLabel.get(), &lw, &lh);
    float width = getUnitWidth(), height = getUnitHeight();
    if (myRow)
    {
        if (height <= 0)
            height = fh;
        if (width <= 0)
            width = height;
    }
    else
    {
        if (width <= 0)
            width = fw;
        if (height <= 0)
            height = width;
    }
    setSize(width, height);
}

void SI_Knob::layout(RE_OGLRender *r)
{
    if (flags().isSet(UI_FEEL_LAYOUT_VALID))
        return;
    myRow = (getLayoutType() & UI_LAYOUT_HORIZONTAL) ? 1 : 0;
    if (UI_Text *t = dynamic_cast<UI_Text *>(myCaption.get()))
        t->setJustify(myRow ? UI_JUSTIFY_RIGHT : UI_JUSTIFY_BOTTOM);
    UI_Feel *parts[3] = {myKnob.get(), myLabel.get(), myField.get()};
    // Clearing old sizes keeps the maximum taken below from holding parts at an earlier, larger
    // size.
    if (getUnitWidth() <= 0 || getUnitHeight() <= 0)
        for (UI_Feel *p : parts)
            p->setSize(0, 0);
    // Natural sizes: knob, caption, field.
    float nw[3], nh[3];
    for (int i = 0; i < 3; i++)
    {
        SInaturalSize(r, parts[i], &nw[i], &nh[i]);
        SIsizePart(parts[i], std::max(parts[i]->getUnitWidth(), nw[i]),
                   std::max(parts[i]->getUnitHeight(), nh[i]));
    }
    const bool caption = myLabelFraction > 0;
    const bool field = myFieldFraction > 0;
    // Runs once; a part whose fraction is 0 is measured but never becomes a child.
    if (getChildCount() == 0)
    {
        if (caption)
            appendChild(myLabel.get());
        if (field)
            appendChild(myField.get());
        appendChild(myKnob.get());
    }
    if (SIsizeUnset(this))
        defaultSize(r);
    const float m = getMargin(), s = getSpacing();
    if (!caption && !field)
    {
        SIsizePart(myKnob.get(), getUnitWidth() - 2 * m,
                   getUnitHeight() - 2 * m);
    }
    else if (!myRow)
    {
        const float inner = getUnitWidth() - 2 * m;
        // The knob gets the height left over: 2 high, no margin, spacing 0.05 and two parts 0.25
        // high leave 1.4.
        float knobHeight = getUnitHeight() - 2 * m;
        if (caption)
        {
            SIsizePart(myLabel.get(),
                       myLabelFraction >= 1 ? inner : inner * myLabelFraction,
                       myLabel->getUnitHeight());
            knobHeight -= myLabel->getUnitHeight() + s;
        }
        if (field)
        {
            SIsizePart(myField.get(),
                       myFieldFraction >= 1 ? inner : inner * myFieldFraction,
                       myField->getUnitHeight());
            knobHeight -= myField->getUnitHeight() + s;
        }
        SIsizePart(myKnob.get(), inner, std::max(knobHeight, theThinnest));
    }
    else
    {
        // The parts side by side: the gadget is at least as wide as their
        // natural widths and as tall as the tallest.
        float need = nw[0] + 2 * m, tallest = nh[0];
        if (caption)
        {
            need += nw[1] + s;
            tallest = std::max(tallest, nh[1]);
        }
        if (field)
        {
            need += nw[2] + s;
            tallest = std::max(tallest, nh[2]);
        }
        // Even a width fixed at construction grows here, so freeW below is not negative.
        setSize(std::max(getUnitWidth(), need),
                std::max(getUnitHeight(), tallest + 2 * m));
        const float innerH = getUnitHeight() - 2 * m;
        const float freeW = getUnitWidth() - need;
        float side = std::max(myKnob->getUnitWidth(), innerH);
        if (caption)
            side = std::max(side, nh[1]);
        if (field)
            side = std::max(side, nh[2]);
        // The knob may take spare width, but never the natural widths of the caption and field.
        side = std::min(side, nw[0] + freeW);
        SIsizePart(myKnob.get(), side, side);
        float left = getUnitWidth() - side - 2 * m;
        if (caption && field)
        {
            // Spare width is split by the ratio of the fractions. With width 4, knob 1, no margin,
            // spacing 0.05 and natural widths 1 and 0.9, 1.0 is left; fractions 0.2 and 0.3 give
            // 1.4 and 1.5.
            left -= 2 * s + nw[1] + nw[2];
            const float sum = myLabelFraction + myFieldFraction;
            const float lf = sum > 0 ? myLabelFraction / sum : 0.5f;
            left = std::max(left, 0.0f);
            SIsizePart(myLabel.get(), nw[1] + left * lf, myLabel->getUnitHeight());
            SIsizePart(myField.get(), nw[2] + left * (1 - lf),
                       myField->getUnitHeight());
        }
        else
        {
            // A lone part takes all the remaining width, whatever its fraction.
            left = std::max(left - s, 0.0f);
            UI_Feel *only = caption ? myLabel.get() : myField.get();
            SIsizePart(only, left, only->getUnitHeight());
        }
    }
    UI_HelpFeel::layout(r);
}
