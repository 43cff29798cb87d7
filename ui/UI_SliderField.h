// The toolkit's labelled field and slider field: a label beside an input
// field, and a label, an input field and a slider that edit one value.
// Dialogs build them until the interface widgets register their own.
#pragma once

#include "ui/UI_HelpFeel.h"

class UI_InputField;
class UI_Slider;

class UI_LabelledField : public UI_HelpFeel
{
public:
    // The label takes labelWidth and the field fieldWidth UI units (0:
    // their default sizes).
    UI_LabelledField(const char *label, float labelWidth, float fieldWidth);
    // Deletes the parts it still holds.
    ~UI_LabelledField() override;

    const char *className() const override { return "UI_LabelledField"; }
    // The value belongs to the field.
    void setValue(UI_Value *v) override;
    UI_InputField *getField() const { return myField; }
    UI_Feel *getLabel() const { return myLabel; }

protected:
    UI_Feel *myLabel;
    UI_InputField *myField;
};

class UI_SliderField : public UI_LabelledField
{
public:
    UI_SliderField(const char *label, UI_Look *trackLook, float labelWidth,
                   float fieldWidth);
    ~UI_SliderField() override;

    const char *className() const override { return "UI_SliderField"; }
    // The value belongs to the field and the slider.
    void setValue(UI_Value *v) override;
    UI_Slider *getSlider() const { return mySlider; }

private:
    UI_Slider *mySlider;
};
