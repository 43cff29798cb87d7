// The labelled value editors: a caption, a number field and a slider (or a
// knob), all bound to one value, placed in a row or a column by fractions
// of the gadget's width. The parts are made by the constructor, attached at
// the first layout and deleted with the gadget.
#pragma once

#include "ui/UI_HelpFeel.h"

#include <memory>

class SI_InputField;
class UI_InputField;
class UI_Slider;

class SI_Slider : public UI_HelpFeel
{
public:
    // size fixes the width in a row and the height in a column; layout 2
    // (its horizontal bit) makes a row, 1 a column. A row whose field and
    // label fractions take 0.97 or more of it has no slider; a field
    // fraction of 0 no field; no text or a label fraction of 0 no caption.
    SI_Slider(const char *text, UI_Look *sliderLook, UI_Value *value,
              float size, float min, float max, int layout,
              float fieldFraction, float labelFraction);
    ~SI_Slider() override;

    const char *className() const override { return "SI_Slider"; }
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    // A value bound to the gadget goes to the field and the slider; the
    // gadget itself lets it go.
    void valueChanged(int data) override;
    // The parts belong to the gadget: it deletes them once.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    const char *setHelp(const char *text) override;
    // The gadget draws its look, then its parts, as a plain feel does.
    int drawsPlainly() const override;

    // The look drawn behind the parts (owned; not a shared look).
    void setBackgroundLook(UI_Look *look);

    // The process-wide sizes new sliders start from: label and field
    // fractions (each held to 0 .. 0.9) and the default length (1 unless
    // above 0). Dialogs set them with "SF_SIZES label field length" and
    // restore them with a bare "SF_SIZES"; the dialog reader keeps them
    // (UIsetSliderFieldSizes).
    static void resetDefaults();
    static void setDefaults(float labelFraction, float fieldFraction,
                            float length);
    static void getDefaults(float *labelFraction, float *fieldFraction,
                            float *length);

    UI_Slider *getSlider() const { return mySlider.get(); }
    // The number field part, and the input field inside it that shows and
    // edits the value (null without a field).
    SI_InputField *getFieldPart() const { return myField.get(); }
    UI_InputField *getField() const;
    UI_Feel *getLabelFeel() const { return myLabel.get(); }
    // The caption's look (null without a caption), made at construction.
    UI_Look *getCaption() const { return myCaption.get(); }
    int isRow() const { return myRow; }
    float getDefaultLength() const { return myDefaultLength; }

private:
    std::unique_ptr<UI_Slider> mySlider;
    std::unique_ptr<SI_InputField> myField;
    std::unique_ptr<UI_Look> myCaption;
    std::unique_ptr<UI_HelpFeel> myLabel;
    std::unique_ptr<UI_Look> myBackground;
    UI_Look *myBackgroundShown = nullptr; // the look the gadget draws
    float myFieldFraction;
    float myLabelFraction;
    float myDefaultLength;
    int myRow;
};

// The caption look of a labelled editor (plain text in the label font);
// null for no text. The owner deletes it unless the look factory shares it.
UI_Look *SIcaptionLook(const char *text);
// A help text on each part that exists.
void SIsetPartsHelp(const char *text, UI_HelpFeel *a, UI_HelpFeel *b,
                    UI_HelpFeel *c);
