// Gadgets that edit directions: the angle dial in the standard angle look,
// and the polar jack, which edits a 3-D position through a polar pad, a
// logarithmic radius slider and one number field per component.
#pragma once

#include "ui/UI_AngleJack.h"
#include "ui/UI_Feel.h"

#include <memory>

class SI_InputField;
class SI_Slider;
class UI_PolarJack;

class SI_AngleJack : public UI_AngleJack {
public:
    SI_AngleJack() : UI_AngleJack(nullptr, 0, 0) {}
    const char *className() const override { return "SI_AngleJack"; }
    // The dial takes the shared angle look at every layout.
    void layout(RE_OGLRender *r) override;
};

// The radius slider's range: a logarithmic track from 0.001 to 1000.
const float SI_POLAR_RADIUS_MIN = 0.001f;
const float SI_POLAR_RADIUS_MAX = 1000.0f;

class SI_PolarJack : public UI_Feel {
public:
    // The value (three components x, y, z) is bound when given.
    explicit SI_PolarJack(UI_Value *value = nullptr);
    ~SI_PolarJack() override;

    const char *className() const override { return "SI_PolarJack"; }
    void layout(RE_OGLRender *r) override;
    void defaultSize(RE_OGLRender *r) override;
    void valueChanged(int data) override;
    // Letting the value go sends no notice: the parts let it go too.
    void setValue(UI_Value *value) override;
    // The parts are owned members: deleting the jack deletes them once.
    void destroy() override;
    bool takesChildren() const override { return false; }

    using UI_Feel::setPosition;
    // The bound value's components, or zeros without a value.
    void getPosition(float *x, float *y, float *z) const;
    // Sets the bound value's components; nothing without a value.
    void setPosition(float x, float y, float z);

    // The side of the square pad for a jack of w by h units with margin m
    // and spacing s beside a column colW wide, above a slider sliderH high.
    static float padSide(float w, float h, float m, float s, float colW,
                         float sliderH);

    UI_PolarJack *getPad() const { return myPad.get(); }
    SI_Slider *getRadiusSlider() const { return mySlider.get(); }
    SI_InputField *getField(int i) const
    {
        return i >= 0 && i < 3 ? myFields[i].get() : nullptr;
    }
    UI_Feel *getColumn() const { return myColumn.get(); }

private:
    void buildParts();
    void bindParts();

    // Parts, deleted in reverse order of declaration.
    std::unique_ptr<UI_Feel> myRow;
    std::unique_ptr<UI_Feel> myColumn;
    std::unique_ptr<UI_PolarJack> myPad;
    std::unique_ptr<SI_Slider> mySlider;
    std::unique_ptr<SI_InputField> myFields[3];
};
