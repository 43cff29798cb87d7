/*
 * Assembles rows of child widgets in their constructors, passes one value pointer to the row and
 * its editing parts, and on destruction deletes just the parts still registered with the row.
 */
#include "ui/UI_SliderField.h"

#include "ui/UI_InputField.h"
#include "ui/UI_Slider.h"
#include "ui/UI_Text.h"
#include "ui/UI_WidgetFactory.h"

#include <memory>

UI_LabelledField::UI_LabelledField(const char *label, float labelWidth,
                                   float fieldWidth)
    : UI_HelpFeel(nullptr, 0, 0, UI_LAYOUT_HORIZONTAL, 0, 0)
{
    // Ownership of the look moves into UIkeepLook, so the destructor deletes the label feel but
    // not its look.
    UI_Look *text = UIkeepLook(std::unique_ptr<UI_Look>(
        new UI_Label(label ? label : "", 4)));
    myLabel = new UI_Feel(text, labelWidth, 0);
    myField = new UI_InputField(UIgetLook(9, nullptr), fieldWidth, 0);
    appendChild(myLabel);
    appendChild(myField);
}

UI_LabelledField::~UI_LabelledField()
{
    // The cast gives both list elements one type, which the braced list needs to deduce its
    // element type.
    for (UI_Feel *part : {static_cast<UI_Feel *>(myField), myLabel})
        if (hasDependent(part))
            delete part;
}

void UI_LabelledField::setValue(UI_Value *v)
{
    UI_HelpFeel::setValue(v);
    myField->setValue(v);
}

UI_SliderField::UI_SliderField(const char *label, UI_Look *trackLook,
                               float labelWidth, float fieldWidth)
    : UI_LabelledField(label, labelWidth, fieldWidth)
{
    mySlider = new UI_Slider(trackLook, 0, 0, true);
    mySlider->setStretch(1, 1);
    setStretch(1, 0);
    appendChild(mySlider);
}

UI_SliderField::~UI_SliderField()
{
    // This runs before the base destructor, so the slider goes before the field and label.
    if (hasDependent(mySlider))
        delete mySlider;
}

void UI_SliderField::setValue(UI_Value *v)
{
    UI_LabelledField::setValue(v);
    mySlider->setValue(v);
}
