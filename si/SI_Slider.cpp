#include "si/SI_Slider.h"

#include "render/RE_OGLFont.h"
#include "si/SI_LabeledField.h"
#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "ui/UI_Event.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Text.h"
#include "ui/UI_WidgetFactory.h"

#include <typeinfo>

namespace {

// A row whose field and label take this much of it leaves no room for a
// slider.
const float theCrowdedRow = 0.97f;
// The thickness the slider is given before the layout sizes it.
const float theSliderStart = 0.01f;

} // namespace

UI_Look *SIcaptionLook(const char *text)
{
    return text ? SIgetLook(72, text) : nullptr;
}

void SIsetPartsHelp(const char *text, UI_HelpFeel *a, UI_HelpFeel *b,
                    UI_HelpFeel *c)
{
    for (UI_HelpFeel *f : {a, b, c})
        if (f)
            f->setHelp(text);
}

// The defaults are the dialog language's slider field sizes: one store
// for both, set by the dialogs' "SF_SIZES".
void SI_Slider::resetDefaults() { UIresetSliderFieldSizes(); }

void SI_Slider::setDefaults(float labelFraction, float fieldFraction,
                            float length)
{
    UIsetSliderFieldSizes(labelFraction, fieldFraction, length);
}

void SI_Slider::getDefaults(float *labelFraction, float *fieldFraction,
                            float *length)
{
    float s[3];
    UIgetSliderFieldSizes(s);
    if (labelFraction)
        *labelFraction = s[0];
    if (fieldFraction)
        *fieldFraction = s[1];
    if (length)
        *length = s[2];
}

SI_Slider::SI_Slider(const char *text, UI_Look *sliderLook, UI_Value *value,
                     float size, float min, float max, int layout,
                     float fieldFraction, float labelFraction)
    : UI_HelpFeel(nullptr, -1, -1, layout)
{
    myRow = (layout & UI_LAYOUT_HORIZONTAL) ? 1 : 0;
    if (size > 0)
        setSize(myRow ? size : -1, myRow ? -1 : size);
    myFieldFraction = fieldFraction;
    myLabelFraction = labelFraction < 0 ? 0 : labelFraction;
    if (text && myLabelFraction > 0)
        myCaption.reset(SIcaptionLook(text));
    if (!(myRow && myFieldFraction + myLabelFraction >= theCrowdedRow))
    {
        mySlider.reset(new UI_Slider(sliderLook ? sliderLook
                                                : SIgetLook(SI_LOOK_TRACK, nullptr),
                                     -1, -1, myRow != 0));
        mySlider->setRange(min, max);
        mySlider->thumbLook = SIgetLook(SI_LOOK_THUMB, nullptr);
    }
    if (myFieldFraction > 0)
    {
        myField.reset(new SI_InputField(nullptr, 0, 0, 0));
        myField->getField()->setFieldType(UI_INPUT_FLOAT);
    }
    getDefaults(nullptr, nullptr, &myDefaultLength);
    if (value)
        setValue(value);
}

UI_InputField *SI_Slider::getField() const
{
    return myField ? myField->getField() : nullptr;
}

SI_Slider::~SI_Slider()
{
    SIdetachPart(myLabel.get());
    SIdetachPart(myField.get());
    SIdetachPart(mySlider.get());
    myLabel.reset();
    myField.reset();
    mySlider.reset();
    if (myCaption && SIisSharedLook(myCaption.get()))
        myCaption.release();
    myCaption.reset();
    setLook(nullptr);
}

void SI_Slider::valueChanged(int data)
{
    UI_Value *v = getValue();
    if (data != 4 || !v)
        return;
    if (myField)
        myField->setValue(v);
    if (mySlider)
        mySlider->setValue(v);
    UI_Feel::setValue(nullptr);
}

int SI_Slider::drawsPlainly() const
{
    return typeid(*this) == typeid(SI_Slider) && drawsLookNow();
}

const char *SI_Slider::setHelp(const char *text)
{
    const char *h = UI_HelpFeel::setHelp(text);
    SIsetPartsHelp(text, mySlider.get(), nullptr, myLabel.get());
    if (myField)
        myField->setHelp(text);
    return h;
}

void SI_Slider::setBackgroundLook(UI_Look *look)
{
    myBackground.reset(look);
    if (getChildCount() == 0)
        return;
    myBackgroundShown = look;
    setLook(look);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE);
}

void SI_Slider::defaultSize(RE_OGLRender *r)
{
    float w = 0, h = 0;
    if (myField)
        myField->getNaturalSize(r, &w, &h);
    if (myLabel)
        myLabel->getNaturalSize(r, &w, &h);
    float width = getUnitWidth(), height = getUnitHeight();
    // The slider's own width (column) or height (row), still unset before
    // the first layout sizes it: the gadget's size then stays unset too and
    // its parts keep their natural sizes, rather than sharing 0.01 units.
    const float sw = mySlider ? mySlider->getUnitWidth() : theSliderStart;
    const float sh = mySlider ? mySlider->getUnitHeight() : theSliderStart;
    if (myRow)
    {
        if (height <= 0)
            height = sh;
        if (width <= 0)
            width = myDefaultLength;
    }
    else
    {
        if (width <= 0)
            width = sw;
        if (height <= 0)
            height = myDefaultLength;
    }
    setSize(width, height);
}

void SI_Slider::layout(RE_OGLRender *r)
{
    if (flags().isSet(UI_FEEL_LAYOUT_VALID))
        return;
    if (getChildCount() == 0)
    {
        if (mySlider && getLook() && getLook() != myBackgroundShown)
            mySlider->setLook(getLook());
        if (!myBackground) {
            // The factory's background, which is the slider's own when a
            // panel's background hack made it for this slider.
            UI_Look *look = SIgetLook(SI_LOOK_BACKGROUND, nullptr);
            myBackground.reset(SIlookToOwn(look));
            myBackgroundShown = look;
        } else {
            myBackgroundShown = myBackground.get();
        }
        setLook(myBackgroundShown);
        if (myField)
            myField->setLayoutType(getLayoutType());
        if (mySlider)
        {
            mySlider->setLayoutType(getLayoutType());
            // The slider takes the free length of the line and fills the
            // line across: its provisional thickness below is only a
            // start, the line's height (or column's width) is known once
            // the caption and field are measured.
            mySlider->setStretch(1, 1);
            mySlider->setSize(myRow ? theSliderStart : 0,
                              myRow ? 0 : theSliderStart);
        }
        if (myCaption)
        {
            if (UI_Text *t = dynamic_cast<UI_Text *>(myCaption.get()))
                t->setJustify(myRow ? UI_JUSTIFY_RIGHT : 0);
            myLabel.reset(new UI_HelpFeel(myCaption.get()));
            // The caption is made here, after any help given to the
            // gadget: it carries the gadget's help as the other parts do.
            if (const char *help = UI_HelpFeel::getHelp(UI_DeviceState()))
                myLabel->setHelp(help);
            appendChild(myLabel.get());
        }
        if (myField)
            appendChild(myField.get());
        if (mySlider)
            appendChild(mySlider.get());
    }
    if (SIsizeUnset(this))
        defaultSize(r);
    const float width = getUnitWidth();
    const float inner = width - 2 * getMargin() - getSpacing();
    if (myLabel)
    {
        if (myLabelFraction <= 0)
        {
            float w = 0, h = 0;
            SInaturalSize(r, myLabel.get(), &w, &h);
            SIsizePart(myLabel.get(), w, h);
        }
        else if (!myRow)
        {
            // Above the field and slider the caption keeps one line,
            // however long its text.
            RE_OGLFont *font = myCaption->getFont();
            const int line = (font ? font->getHeight() : 0) + 2;
            SIsizePart(myLabel.get(), inner,
                       float(line) / float(UIpixelsPerUnit(r)));
        }
        else
        {
            SIsizePart(myLabel.get(), inner * myLabelFraction,
                       myLabel->getUnitHeight());
        }
    }
    if (width > 0)
    {
        if (myField)
            SIsizePart(myField.get(), myFieldFraction * width,
                       myField->getUnitHeight());
        if (mySlider)
            SIsizePart(mySlider.get(), myRow ? 0 : width,
                       myRow ? getUnitHeight() : 0);
    }
    UI_HelpFeel::layout(r);
}
