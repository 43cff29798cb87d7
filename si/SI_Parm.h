// The parameter gadget of the dialogs: a label, a row of component fields
// (with a slider for a single component), an optional enable toggle and,
// for colours, a swatch. Everything goes through the named values its
// owner provides ("%s.val", "%s.expr", "%s.state", "%s.pmenu",
// "%s.dragdrop", "%s.enable", "%s.color"); see SI_ParmField.h for the
// request protocol.
#pragma once

#include "si/SI_ValueWatch.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"

#include <memory>
#include <stdint.h>
#include <vector>

class SI_AngleJack;
class SI_Button;
class SI_ParmField;
class SI_ParmLabel;
class UI_Button;
class UI_ColorRect;
class UI_Look;
class UI_MenuValue;
class UI_PolarJack;
class UI_Slider;
class UI_Text;
class UI_Vector;

// Kinds of parameter gadget.
enum SI_ParmKind
{
    SI_PARM_PLAIN = 0,
    SI_PARM_DIRECTION = 1,
    SI_PARM_ANGLES = 2,
    SI_PARM_REVERSED = 3,
    SI_PARM_COLOR = 4,
    SI_PARM_NARROW_LABEL = 5
};

// Row styles of the component row.
enum SI_ParmRowStyle
{
    SI_ROW_PLAIN = 0,
    SI_ROW_ANGLES = 1,
    SI_ROW_REVERSED = 2,
    SI_ROW_COLOR = 3
};

class SI_ParmVector : public UI_Feel
{
public:
    SI_ParmVector(int count, int style, float width, float height);
    ~SI_ParmVector() override;

    const char *className() const override { return "SI_ParmVector"; }
    void valueChanged(int reason) override;
    void layout(RE_OGLRender *r) override;
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    void setFieldType(int type);
    void setRange(float lo, float hi);
    void setExpressionValue(UI_Vector *v);
    void setStateValue(UI_Vector *v);
    void setMenuValue(UI_Value *v);
    void setDragDropValue(UI_Value *v);
    void setColorValue(UI_Value *v);
    void setParmModeValue(UI_Value *v);
    // 1 while a field holds the keyboard.
    int isEditing() const;
    // An expression field takes the whole row while it is edited.
    void expandField(SI_ParmField *field, int on);

    int getFieldCount() const { return int(myFields.size()); }
    // Field k of the row, left to right.
    SI_ParmField *getField(int k) const { return myFields[size_t(k)].get(); }
    UI_Slider *getSlider() const { return mySlider.get(); }
    // The angle dial after field k (angle rows only), or null.
    SI_AngleJack *getJack(int k) const
    {
        return k >= 0 && k < int(myJacks.size()) ? myJacks[size_t(k)].get()
                                                  : nullptr;
    }
    int isSliderShown() const;
    UI_Feel *getColorArea() const { return myColorArea.get(); }
    SI_Button *getSwatch() const { return mySwatch.get(); }
    UI_ColorRect *getSwatchLook() const { return mySwatchLook; }
    UI_Value &getModeValue() { return myMode; }

private:
    // The component a field shows: reversed rows show component 0 last.
    int componentOf(int k) const;
    void modeChanged(UI_Event *event);
    void parmModeChanged(UI_Event *event);
    void showSlider(int on);

    UI_Value myMode;
    std::vector<std::unique_ptr<SI_ParmField>> myFields;
    std::vector<std::unique_ptr<SI_AngleJack>> myJacks;
    std::unique_ptr<UI_Slider> mySlider;
    std::unique_ptr<UI_Feel> myColorArea;
    std::unique_ptr<SI_Button> mySwatch;
    // The swatch's own look (the button owns it).
    UI_ColorRect *mySwatchLook = nullptr;
    UI_Vector *myExpression = nullptr;
    UI_Vector *myState = nullptr;
    UI_Value *myParmMode = nullptr;
    SI_ParmField *myExpanded = nullptr;
    float mySavedRect[4] = {0, 0, 0, 0};
    int16_t myCount;
    bool myReversed;
    SI_ValueWatch myModeWatch;
    SI_ValueWatch myParmModeWatch;
    SI_ValueWatch myStateWatch;
    SI_ValueWatch myExpressionWatch;
};

class SI_Parm : public UI_Feel
{
public:
    SI_Parm(int count, const char *label, int kind, float width, float height);
    ~SI_Parm() override;

    const char *className() const override { return "SI_Parm"; }
    void valueChanged(int reason) override;
    void layout(RE_OGLRender *r) override;
    void destroy() override { delete this; }
    bool takesChildren() const override { return false; }

    void setFieldType(int type);
    void setRange(float lo, float hi);
    void setExpressionValue(UI_Value *v);
    void setStateValue(UI_Value *v);
    void setMenuValue(UI_Value *v);
    void setDragDropValue(UI_Value *v);
    void setColorValue(UI_Value *v);
    // Before the first layout.
    void setEnableValue(UI_Value *v) { myEnable = v; }

    SI_ParmVector *getRow() const { return myRow.get(); }
    SI_ParmLabel *getLabel() const { return myLabel.get(); }
    UI_Button *getEnableToggle() const { return myToggle.get(); }
    UI_Feel *getEnableRow() const { return myEnableRow.get(); }
    // The direction jack of a direction parameter, or null.
    UI_PolarJack *getJack() const { return myJack.get(); }
    int isJackShown() const;
    UI_Value &getModeValue() { return myMode; }
    int getKind() const { return myKind; }

private:
    // The jack shows the values, not the expressions.
    void modeChanged(UI_Event *event);

    UI_Value myMode;
    std::unique_ptr<SI_ParmVector> myRow;
    std::unique_ptr<UI_PolarJack> myJack;
    SI_ValueWatch myModeWatch;
    std::unique_ptr<SI_ParmLabel> myLabel;
    std::unique_ptr<UI_Feel> myEnableRow;
    std::unique_ptr<UI_Button> myToggle;
    std::unique_ptr<UI_Text> myLabelLook;
    UI_Value *myEnable = nullptr;
    int myCount;
    int myKind;
};
