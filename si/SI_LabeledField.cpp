#include "si/SI_LabeledField.h"

#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "ui/UI_HelpFeel.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Look.h"
#include "ui/UI_Text.h"
#include "ui/UI_Value.h"

#include <algorithm>

namespace {

const int theFieldLook = 9;
const int theLabelLook = 72;
// Text flags of the label: beside the field, or above it.
const int theLabelBeside = 8;
const int theLabelAbove = 6;

} // namespace

SI_InputField::SI_InputField(const char *label, float width, float height,
                             float labelFraction)
    : UI_Feel(nullptr, width, height, UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM,
              0, 0.03f),
      myField(new UI_InputField(SIgetLook(theFieldLook, nullptr), 0, 0)),
      myLabelFraction(labelFraction > 0.95f ? 0.95f
                      : labelFraction > 0   ? labelFraction
                                            : 0.0f)
{
    setLabel(label);
}

SI_InputField::~SI_InputField()
{
    if (myLabelFeel)
        removeChild(myLabelFeel.get());
    removeChild(myField.get());
}

void SI_InputField::setLabel(const char *text)
{
    if (!myLabelLook)
    {
        if (text)
            myLabelLook.reset(SIgetLook(theLabelLook, text));
    }
    else if (auto *t = dynamic_cast<UI_Text *>(myLabelLook.get()))
        t->setText(text);
    setLayoutValid(0);
}

void SI_InputField::setHelp(const char *text)
{
    myField->setHelp(text);
    if (myLabelFeel)
        myLabelFeel->setHelp(text);
}

void SI_InputField::build()
{
    myBuilt = true;
    myField->setStretch(getStretchX(), getStretchY());
    if (myLabelLook)
    {
        myLabelFeel.reset(new UI_HelpFeel(myLabelLook.get()));
        if (auto *t = dynamic_cast<UI_Text *>(myLabelLook.get()))
            t->setJustify((getLayoutType() & UI_LAYOUT_VERTICAL)
                              ? theLabelAbove
                              : theLabelBeside);
        appendChild(myLabelFeel.get());
    }
    appendChild(myField.get());
}

void SI_InputField::layout(RE_OGLRender *r)
{
    if (!myBuilt)
        build();
    // An unset size is fitted to the parts first: the feel's own layout
    // would otherwise grow it to the parts' natural widths side by side,
    // and a label's share of the width would never apply.
    if (SIsizeUnset(this))
        defaultSize(r);
    if (!flags().isSet(UI_FEEL_LAYOUT_VALID))
    {
        const float w = getUnitWidth(), m = getMargin(), s = getSpacing();
        const bool vertical = (getLayoutType() & UI_LAYOUT_VERTICAL) != 0;
        // A part that "measures itself" takes the size it has when laid
        // out from nothing.
        float lw = 0, lh = 0;
        if (myLabelFeel)
            SInaturalSize(r, myLabelFeel.get(), &lw, &lh);
        // The parts' sizes are what this layout gives them, not what they
        // measured before.
        if (!vertical && myLabelFeel && w > 0)
        {
            float labelW = lw, labelH = lh;
            if (myLabelFraction > 0)
            {
                labelW = myLabelFraction * (w - 2 * m - s);
                labelH = myLabelFeel->getUnitHeight();
            }
            SIsizePart(myLabelFeel.get(), labelW, labelH);
            SIsizePart(myField.get(), w - 2 * m - s - labelW,
                       myField->getUnitHeight());
        }
        else
        {
            // Above its label the field's height is its own; beside none
            // (or without a width) it keeps the height it has.
            float fh = myField->getUnitHeight();
            if (vertical)
            {
                float fw = 0;
                SInaturalSize(r, myField.get(), &fw, &fh);
            }
            SIsizePart(myField.get(), w - 2 * m, fh);
            if (myLabelFeel)
                SIsizePart(myLabelFeel.get(), lw, lh);
        }
    }
    UI_Feel::layout(r);
}

void SI_InputField::defaultSize(RE_OGLRender *r)
{
    if (getUnitWidth() > 0 && getUnitHeight() > 0)
        return;
    const float m = getMargin(), s = getSpacing();
    const bool vertical = (getLayoutType() & UI_LAYOUT_VERTICAL) != 0;
    float fw = 0, fh = 0, lw = 0, lh = 0;
    myField->getNaturalSize(r, &fw, &fh);
    if (myLabelFeel)
        myLabelFeel->getNaturalSize(r, &lw, &lh);
    float w = getUnitWidth(), h = getUnitHeight();
    if (w <= 0)
    {
        if (vertical)
            w = 2 * m + std::max(fw, lw);
        else if (myLabelFraction > 0)
            w = 2 * m + s + fw / (1 - myLabelFraction);
        else
            w = 2 * m + s + fw + lw;
    }
    if (h <= 0)
        h = vertical ? 2 * m + s + fh + lh : 2 * m + std::max(fh, lh);
    setSize(w, h);
}

void SI_InputField::valueChanged(int reason)
{
    if (reason != 4)
    {
        UI_Feel::valueChanged(reason);
        return;
    }
    // The inner field alone shows and edits the value.
    UI_Value *v = getValue();
    if (!v)
        return;
    myField->setValue(v);
    UI_Feel::setValue(nullptr);
}
