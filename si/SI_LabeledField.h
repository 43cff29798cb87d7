// A text field with an optional label before it (or above it, in a
// vertical layout); the label takes a fixed share of the width or its
// natural width. The inner field alone shows and edits the bound value.
#pragma once

#include "ui/UI_Feel.h"

#include <memory>

class UI_HelpFeel;
class UI_InputField;

class SI_InputField : public UI_Feel
{
public:
    // labelFraction: the label's share of the width, held to 0 .. 0.95
    // (0: its natural width).
    SI_InputField(const char *label, float width, float height,
                  float labelFraction);
    ~SI_InputField() override;

    const char *className() const override { return "SI_InputField"; }
    // Deletes only itself: its destructor frees its parts.
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int reason) override;

    // Made only at the first layout: a label given later is not shown.
    void setLabel(const char *text);
    void setHelp(const char *text);
    UI_InputField *getField() const { return myField.get(); }
    UI_HelpFeel *getLabelFeel() const { return myLabelFeel.get(); }
    float getLabelFraction() const { return myLabelFraction; }

private:
    void build();

    std::unique_ptr<UI_InputField> myField;
    std::unique_ptr<UI_HelpFeel> myLabelFeel;
    std::unique_ptr<UI_Look> myLabelLook;
    float myLabelFraction;
    bool myBuilt = false;
};
