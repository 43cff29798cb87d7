/*
 * Builds two composite number gadgets that own their parts and hand the value they are bound to on
 * to them. When a value arrives, valueChanged gives it to the parts and then lets this gadget's
 * own hold on it go, so the parts do the editing from then on. The parts become children at the
 * first layout, because their looks and stretch depend on the layout direction; later layouts only
 * work out sizes again. Both destructors take the parts out of their holders before deleting them.
 */
#include "si/SI_ParmSlider.h"

#include "si/SI_ParmField.h"
#include "si/SI_Look.h"
#include "si/SI_Parts.h"
#include "ui/UI_InputField.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Text.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"
#include "ui/UI_XCF.h"

namespace {

const float theVectorSpacing = 0.1f;
// The look type of the vector field's caption.
const int theCaptionLook = 72;

} // namespace

// --- parameter slider ------------------------------------------------------

SI_ParmSlider::SI_ParmSlider(UI_Look *trackLook, UI_Value *value,
                             float thickness, float min, float max,
                             int layoutCode)
    : UI_Feel(nullptr, -1, -1, layoutCode)
{
    const bool vertical = (layoutCode & UI_LAYOUT_VERTICAL) != 0;
    // The slider is of the horizontal kind in every layout; a column only
    // stretches it downwards.
    mySlider.reset(new UI_Slider(trackLook ? trackLook : UIgetLook(4, nullptr),
                                 0, 0, true));
    mySlider->setRange(min, max);
    myField.reset(new SI_ParmField(UIgetLook(9, nullptr), 0, 0));
    myField->setFieldType(UI_INPUT_FLOAT);
    // These fractions are used in layout, where the first two together give the field's share of a
    // row's width.
    UIgetSliderFieldSizes(mySizes);
    // The size given runs along the layout, as a labelled slider's does:
    // the height of a column, the width of a row.
    if (thickness > 0)
    {
        if (vertical)
            setSize(getUnitWidth(), thickness);
        else
            setSize(thickness, getUnitHeight());
    }
    // This comes after both parts are made, because valueChanged uses them without a null check.
    if (value)
        setValue(value);
}

SI_ParmSlider::~SI_ParmSlider()
{
    SIdetachPart(myField.get());
    SIdetachPart(mySlider.get());
    myField.reset();
    mySlider.reset();
}

void SI_ParmSlider::setStateVector(UI_Vector *v)
{
    myField->setStateValue(v ? v->getComponent(0) : nullptr);
}

// Reason 4 with a value present passes the value to both parts and then drops it here. A null
// value returns early, so letting go at the end cannot clear the parts.
void SI_ParmSlider::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (reason != 4 || !v)
        return;
    myField->setValue(v);
    mySlider->setValue(v);
    UI_Feel::setValue(nullptr);
}

void SI_ParmSlider::layout(RE_OGLRender *r)
{
    const bool vertical = (getLayoutType() & UI_LAYOUT_VERTICAL) != 0;
    // No children means this is the first layout, so the parts are configured and adopted once.
    if (getChildCount() == 0)
    {
        if (getLook())
            mySlider->setLook(getLook());
        mySlider->setLayoutType(getLayoutType());
        myField->setLayoutType(getLayoutType());
        mySlider->thumbLook = UIgetLook(5, nullptr);
        mySlider->setThumbSize(0.02f);
        mySlider->setStretch(!vertical, vertical);
        mySlider->setSize(vertical ? 0 : 1.0f, vertical ? 1.0f : 0);
        appendChild(myField.get());
        appendChild(mySlider.get());
    }
    // A field showing an expression may stretch and keeps its own width; otherwise a row gives it
    // a fixed share below.
    const bool expression = myField->isShowingExpression() != 0;
    myField->setStretch(expression, 0);
    if (SIsizeUnset(this))
        defaultSize(r);
    // If the two fractions were 0.2 and 0.1, a row 10 units wide would give its field 3 units. A
    // row whose width is still unset skips this, as there is nothing to take a share of.
    if (!vertical && getUnitWidth() > 0 && !expression)
        myField->setSize((mySizes[0] + mySizes[1]) * getUnitWidth(),
                         myField->getUnitHeight());
    UI_Feel::layout(r);
}

void SI_ParmSlider::defaultSize(RE_OGLRender *r)
{
    // The references below let one piece of code serve both directions. In a row with a field 3
    // wide, a slider 5 wide, margin 0.1 and spacing 0.2, an unset width becomes 5 + 0.2 + 3 + 0.2
    // = 8.4. Zero and the constructor's -1 both count as unset.
    const bool vertical = (getLayoutType() & UI_LAYOUT_VERTICAL) != 0;
    const float m = getMargin(), s = getSpacing();
    float w = getUnitWidth(), h = getUnitHeight();
    float fw = 0, fh = 0, sw = 0, sh = 0;
    myField->getNaturalSize(r, &fw, &fh);
    float &across = vertical ? w : h, &along = vertical ? h : w;
    if (!(across > 0))
        across = vertical ? fw : fh;
    if (!(along > 0))
    {
        mySlider->getNaturalSize(r, &sw, &sh);
        along = vertical ? sh + 2 * m + fh + s : sw + 2 * m + fw + s;
    }
    setSize(w, h);
}

// --- vector field ----------------------------------------------------------

SI_VectorField::SI_VectorField(int count, const char *label, float width,
                               float height, float labelFraction)
    : UI_Feel(nullptr, width, height, UI_LAYOUT_HORIZONTAL | UI_LAYOUT_UNIFORM,
              0, theVectorSpacing)
{
    // The cap of 0.95 leaves the fields some room. Zero or less is stored as 0, which makes layout
    // use the caption's natural width instead.
    myLabelFraction = labelFraction > 0.95f ? 0.95f
                      : labelFraction > 0   ? labelFraction
                                            : 0.0f;
    if (count < 0)
        count = 0;
    for (int i = 0; i < count; i++)
        myFields.emplace_back(new UI_InputField(UIgetLook(9, nullptr), 0, 0));
    myEditor.reset(new UI_XCF());
    // The caption is the factory's plain text caption in the label font.
    if (label && *label)
        myLabelLook.reset(dynamic_cast<UI_Text *>(
            SIlookToOwn(SIgetLook(theCaptionLook, label))));
}

SI_VectorField::~SI_VectorField()
{
    for (auto &f : myFields)
        SIdetachPart(f.get());
    SIdetachPart(myLabel.get());
    SIdetachPart(myBox.get());
    // The caption feel only borrows its look, so it must drop the pointer before myLabelLook is
    // freed.
    if (myLabel)
        myLabel->setLook(nullptr);
    myLabelLook.reset();
    myLabel.reset();
    myBox.reset();
    // The box was built with a pointer to the editor, so the editor is deleted after it.
    myEditor.reset();
    myFields.clear();
}

void SI_VectorField::setFieldType(int type)
{
    for (auto &f : myFields)
        f->setFieldType(type);
}

// A vector is split over the fields, while the editor and its button get it whole. Any other value
// is dropped without touching the parts.
void SI_VectorField::valueChanged(int reason)
{
    UI_Value *v = getValue();
    if (reason != 4 || !v)
        return;
    // Only a vector hands its components on.
    if (v->isVector())
    {
        UI_Vector *vec = static_cast<UI_Vector *>(v);
        for (size_t i = 0; i < myFields.size(); i++)
            myFields[i]->setValue(vec->getComponent(int(i)));
        myEditor->setKind(editorKindOf(v));
        myEditor->setValue(v);
        // The box does not exist before the first layout; layout then gives it the value the
        // editor holds.
        if (myBox)
            myBox->setValue(v);
    }
    // The call names the base class on purpose: this class's setValue would pass the null on and
    // unbind the parts that were just bound.
    UI_Feel::setValue(nullptr);
}

void SI_VectorField::setValue(UI_Value *value)
{
    UI_Feel::setValue(value);
    if (value)
        return;
    for (auto &f : myFields)
        f->setValue(nullptr);
    myEditor->setValue(nullptr);
    if (myBox)
        myBox->setValue(nullptr);
}

int SI_VectorField::editorKindOf(const UI_Value *v)
{
    // A null value is treated as type -1 and so ends in the default, the float kind.
    switch (v ? v->getType() : -1)
    {
    case UI_Value::INT:
        return UI_XCF_INTEGER;
    case UI_Value::FLOAT_ARRAY:
    case UI_Value::STRING_ARRAY:
        return UI_XCF_FLOAT_ARRAY;
    case UI_Value::INT_ARRAY:
        return UI_XCF_INTEGER_ARRAY;
    default:
        return UI_XCF_FLOAT;
    }
}

void SI_VectorField::layout(RE_OGLRender *r)
{
    const bool vertical = (getLayoutType() & UI_LAYOUT_VERTICAL) != 0;
    if (getChildCount() == 0)
    {
        myBox.reset(new UI_XCFButton(myEditor.get(),
                                     UIgetLook(vertical ? 39 : 38, nullptr)));
        myBox->setPlacement(UI_MENU_XCF);
        myBox->setLayoutType(getLayoutType());
        myBox->setMargins(0, getSpacing());
        // The vector is read back from the editor, because valueChanged has already let it go from
        // this gadget.
        myBox->setValue(myEditor->getValue());
        if (myLabelLook)
        {
            myLabelLook->setJustify(vertical ? UI_JUSTIFY_LEFT | UI_JUSTIFY_BOTTOM
                                             : UI_JUSTIFY_RIGHT);
            myLabel.reset(new UI_Feel(myLabelLook.get()));
            appendChild(myLabel.get());
        }
        myBox->setStretch(getStretchX(), getStretchY());
        appendChild(myBox.get());
        for (auto &f : myFields)
        {
            f->setStretch(getStretchX(), getStretchY());
            myBox->appendChild(f.get());
        }
    }
    const float w = getUnitWidth();
    const float m = getMargin();
    const float s = getSpacing();
    if (vertical)
    {
        for (auto &f : myFields)
            f->setSize(w - 2 * m, f->getUnitHeight());
    }
    else if (w > 0 && !myFields.empty())
    {
        float labelWidth = 0;
        if (myLabel)
        {
            if (myLabelFraction > 0)
            {
                // With width 10, no margin, spacing 0.1 and a fraction of 0.3, the caption gets
                // (10 - 0.1) * 0.3 = 2.97 units.
                labelWidth = (w - 2 * m - s) * myLabelFraction;
                myLabel->setSize(labelWidth, myLabel->getUnitHeight());
            }
            else
            {
                // Clearing the size first makes defaultSize measure the caption afresh instead of
                // keeping the width of an earlier layout.
                myLabel->setSize(0, 0);
                myLabel->defaultSize(r);
                labelWidth = myLabel->getUnitWidth();
            }
        }
        const int n = int(myFields.size());
        // The row is charged n + 1 spacings with or without a caption. Continuing the example
        // above, three fields get (10 - 0.4 - 2.97) / 3 = 2.21 units each. The branch's test for
        // an empty list keeps n from being zero.
        const float each = (w - 2 * m - float(n + 1) * s - labelWidth) / float(n);
        for (auto &f : myFields)
            f->setSize(each, f->getUnitHeight());
    }
    UI_Feel::layout(r);
}
