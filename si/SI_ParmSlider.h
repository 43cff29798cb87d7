// Two small number gadgets of the dialogs: a parameter field paired with a
// slider (PARMSLIDER), which takes part in the parameter state protocol,
// and a row of plain fields that edits a vector (VECTORFIELD), with an
// optional label.
#pragma once

#include "ui/UI_Feel.h"

#include <memory>

class UI_XCF;
class UI_XCFButton;
#include <vector>

class SI_ParmField;
class UI_InputField;
class UI_Slider;
class UI_Text;
class UI_Vector;

class SI_ParmSlider : public UI_Feel
{
public:
    SI_ParmSlider(UI_Look *trackLook, UI_Value *value, float thickness,
                  float min, float max, int layoutCode);
    ~SI_ParmSlider() override;

    const char *className() const override { return "SI_ParmSlider"; }
    void valueChanged(int reason) override;
    void layout(RE_OGLRender *r) override;
    // An unset size from the parts' natural sizes: in a row an unset
    // height is the field's height and an unset width the slider's width +
    // 2 x margin + the field's width + spacing; in a column the same with
    // width and height exchanged.
    void defaultSize(RE_OGLRender *r) override;
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    // The field's state is component 0 of the vector (none for null).
    void setStateVector(UI_Vector *v);
    SI_ParmField *getField() const { return myField.get(); }
    UI_Slider *getSlider() const { return mySlider.get(); }

private:
    std::unique_ptr<UI_Slider> mySlider;
    std::unique_ptr<SI_ParmField> myField;
    float mySizes[3];
};

class SI_VectorField : public UI_Feel
{
public:
    SI_VectorField(int count, const char *label, float width, float height,
                   float labelFraction);
    ~SI_VectorField() override;

    const char *className() const override { return "SI_VectorField"; }
    void valueChanged(int reason) override;
    // Letting the value go sends no notice: the fields, the editor and its
    // button let it go here.
    void setValue(UI_Value *value) override;
    void layout(RE_OGLRender *r) override;
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    void setFieldType(int type);
    int getFieldCount() const { return int(myFields.size()); }
    UI_InputField *getField(int i) const { return myFields[size_t(i)].get(); }
    UI_Feel *getLabelFeel() const { return myLabel.get(); }
    // The row that holds the fields: a button whose middle press pops up
    // the value editor over the whole vector.
    UI_XCFButton *getFieldBox() const { return myBox.get(); }
    UI_XCF *getEditor() const { return myEditor.get(); }
    // The editor's kind for a value: 1 int, 2 float or string array, 3 int
    // array, else 0.
    static int editorKindOf(const UI_Value *v);
    float getLabelFraction() const { return myLabelFraction; }

private:
    std::unique_ptr<UI_XCF> myEditor;
    std::unique_ptr<UI_XCFButton> myBox;
    std::vector<std::unique_ptr<UI_InputField>> myFields;
    std::unique_ptr<UI_Feel> myLabel;
    std::unique_ptr<UI_Text> myLabelLook;
    float myLabelFraction;
};
