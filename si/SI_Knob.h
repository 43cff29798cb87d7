// The knob counterpart of the labelled slider: a caption, a number field
// and a knob bound to one value, in a row or a column.
#pragma once

#include "ui/UI_HelpFeel.h"

#include <memory>

class UI_InputField;
class UI_Knob;

class SI_Knob : public UI_HelpFeel
{
public:
    // knobStyle is the knob's (dial, wheels, picture looks); layout 2 makes
    // a row, 1 a column; size fixes the width in a row and the height in a
    // column.
    SI_Knob(const char *text, UI_Value *value, float size, float min,
            float max, int layout, float fieldFraction, float labelFraction,
            int knobStyle);
    ~SI_Knob() override;

    const char *className() const override { return "SI_Knob"; }
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int data) override;
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    const char *setHelp(const char *text) override;
    // The gadget draws its look, then its parts, as a plain feel does.
    int drawsPlainly() const override;

    UI_Knob *getKnob() const { return myKnob.get(); }
    UI_InputField *getField() const { return myField.get(); }
    UI_Feel *getLabelFeel() const { return myLabel.get(); }
    int isRow() const { return myRow; }

private:
    std::unique_ptr<UI_Knob> myKnob;
    std::unique_ptr<UI_InputField> myField;
    std::unique_ptr<UI_Look> myCaption;
    std::unique_ptr<UI_HelpFeel> myLabel;
    float myFieldFraction;
    float myLabelFraction;
    int myRow;
};
