#include "si/SI_ParmInstall.h"

#include "si/SI_ColorChoosers.h"
#include "si/SI_ColorSliders.h"
#include "si/SI_Install.h"
#include "si/SI_Parm.h"
#include "si/SI_ParmField.h"
#include "si/SI_ParmSlider.h"
#include "si/SI_RampEdit.h"
#include "si/SI_Slider.h"
#include "si/SI_ScrollRegion.h"
#include "ui/UI_Value.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"

namespace {

// Component counts a dialog may ask of a parameter gadget.
const int theMaxParmCount = 16;

int clampInt(float v, int lo, int hi)
{
    if (!(v >= float(lo)))
        return lo;
    return v > float(hi) ? hi : int(v);
}

UI_Feel *buildParm(const UI_GadgetRequest &r)
{
    const int count = clampInt(r.numbers[0], 1, theMaxParmCount);
    const int kind = clampInt(r.numbers[1], SI_PARM_PLAIN, SI_PARM_NARROW_LABEL);
    SI_Parm *p = new SI_Parm(count, r.text, kind, -1, -1);
    p->setFieldType(r.type);
    if (r.numberCount >= 4)
        p->setRange(r.numbers[2], r.numbers[3]);
    const UI_ParmValues &v = r.parm;
    if (v.expression)
        p->setExpressionValue(v.expression);
    if (v.state)
        p->setStateValue(v.state);
    if (v.menu)
        p->setMenuValue(v.menu);
    if (v.enable)
        p->setEnableValue(v.enable);
    if (v.value)
        p->setValue(v.value);
    if (v.color)
        p->setColorValue(v.color);
    if (v.dragDrop)
        p->setDragDropValue(v.dragDrop);
    return p;
}

// Built without a look and with its size left to the content: the layout
// sizes it from its font, and its first drawing installs the look of its
// state (the plain field look while the state is 0).
UI_Feel *buildParmField(const UI_GadgetRequest &r)
{
    SI_ParmField *f = new SI_ParmField(nullptr, 0, 0);
    f->setFieldType(r.type);
    if (r.options & UI_GADGET_USE_MAP)
        f->setIdentifierMap();
    if (r.value)
        f->setValue(r.value);
    return f;
}

// PARMSLIDER names the parameter's state vector: its first component is
// the state of the gadget's field, and the value shown and dragged comes
// from the gadget's VALUE binding. Over a value that is no vector there is
// no parameter state, and it is the labelled slider, which shows its label
// and drives the value it names.
UI_Feel *buildParmSlider(const UI_GadgetRequest &r)
{
    if (!r.value || !r.value->isVector())
        return SIbuildDialogSlider(r, r.value);
    SI_ParmSlider *s = new SI_ParmSlider(
        UIgetLook(r.lookType ? r.lookType : 4, nullptr), nullptr, 0,
        r.numbers[0], r.numbers[1], UI_LAYOUT_HORIZONTAL | UI_LAYOUT_CENTER);
    s->getField()->setFieldType(r.type == UI_FIELD_FLOAT     ? UI_INPUT_FLOAT
                                : r.type == UI_FIELD_INTEGER ? UI_INPUT_INTEGER
                                                             : UI_INPUT_TEXT);
    s->setStateVector(static_cast<UI_Vector *>(r.value));
    return s;
}

UI_Feel *buildVectorField(const UI_GadgetRequest &r)
{
    SI_VectorField *v = new SI_VectorField(r.count, r.text, -1, -1, 0);
    v->setFieldType(r.type);
    return v;
}

} // namespace

void SIinstallParmGadgets()
{
    UIsetGadgetBuilder(UI_GADGET_PARM, buildParm);
    UIsetGadgetBuilder(UI_GADGET_PARM_FIELD, buildParmField);
    UIsetGadgetBuilder(UI_GADGET_PARM_SLIDER, buildParmSlider);
    UIsetGadgetBuilder(UI_GADGET_VECTOR_FIELD, buildVectorField);
    UIsetGadgetBuilder(UI_GADGET_RGB_EDIT, [](const UI_GadgetRequest &) -> UI_Feel * {
        return new SI_RGBsliders(nullptr);
    });
    UIsetGadgetBuilder(UI_GADGET_HSV_EDIT, [](const UI_GadgetRequest &) -> UI_Feel * {
        return new SI_HSVsliders();
    });
    UIsetGadgetBuilder(UI_GADGET_COLOR_LIST, [](const UI_GadgetRequest &) -> UI_Feel * {
        return new SI_ColorList(nullptr);
    });
    UIsetGadgetBuilder(UI_GADGET_COLOR_PALETTE, [](const UI_GadgetRequest &r) -> UI_Feel * {
        // Without a file name there is no palette to show.
        return new SI_ColorPalette(r.text, 1, 0.15f, 0.15f, 3, 12);
    });
    UIsetGadgetBuilder(UI_GADGET_RAMP_EDIT, [](const UI_GadgetRequest &r) -> UI_Feel * {
        SI_RampEdit *e = new SI_RampEdit();
        if (r.value)
            e->setColorValue(r.value);
        return e;
    });
    UIsetGadgetBuilder(UI_GADGET_SCROLLER, [](const UI_GadgetRequest &r) -> UI_Feel * {
        return new SI_ScrollRegion(r.type, -1, -1);
    });
}
