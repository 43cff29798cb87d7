#include "si/SI_ParmInstall.h"

#include "si/SI_Parm.h"
#include "si/SI_ParmField.h"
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

UI_Feel *buildParmField(const UI_GadgetRequest &r)
{
    SI_ParmField *f = new SI_ParmField(UIgetLook(9, nullptr), -1, -1);
    f->setFieldType(r.type);
    if (r.options & UI_GADGET_USE_MAP)
        f->setIdentifierMap();
    if (r.value)
        f->setValue(r.value);
    return f;
}

} // namespace

void SIinstallParmGadgets()
{
    UIsetGadgetBuilder(UI_GADGET_PARM, buildParm);
    UIsetGadgetBuilder(UI_GADGET_PARM_FIELD, buildParmField);
}
