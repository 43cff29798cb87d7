#include "si/SI_RampEdit.h"

#include "math/UT_Ramp.h"
#include "render/RE_OGLRender.h"
#include "si/SI_Parts.h"

#include <cmath>

namespace {

const float thePickDistance = 0.05f;
// The size the drag area asks for before it stretches over the editor.
const float theAreaLeast = 0.01f;

} // namespace

SI_RampEdit::SI_RampEdit()
    : UI_Feel(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL), myPointer(2, UI_Vector::KIND_FLOAT),
      myPointerWatch([this](UI_Event *e) { pointerMoved(e->data); }),
      myColourWatch(SI_ValueWatch::Changed(), [this]() { myColour = nullptr; })
{
    setLook(&myLook);
    myPointerWatch.watch(&myPointer);
}

SI_RampEdit::~SI_RampEdit()
{
    SIdetachPart(myArea.get());
    if (myColour)
        myColour->removeInterest(this);
    myColourWatch.watch(nullptr);
    myPointerWatch.watch(nullptr);
    setLook(nullptr);
}

int SI_RampEdit::isVertical() { return getHeight() > getWidth(); }

void SI_RampEdit::defaultSize(RE_OGLRender *)
{
    const bool vertical = (getLayoutType() & UI_LAYOUT_VERTICAL) != 0;
    float w = getUnitWidth(), h = getUnitHeight();
    if (!(w > 0))
        w = vertical ? 0.5f : 2.0f;
    if (!(h > 0))
        h = vertical ? 2.0f : 0.5f;
    setSize(w, h);
}

void SI_RampEdit::valueChanged(int)
{
    UI_Value *v = getValue();
    myRamp = v && v->getType() == UI_Value::POINTER
                 ? static_cast<UT_Ramp *>(v->getPointer())
                 : nullptr;
    // The drawing follows the bound value: it shows the ramp the value
    // points to when it draws.
    myLook.setValue(v);
    copyColourOut(0);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE, 1);
}

void SI_RampEdit::objectDeleted(UI_Object *gone)
{
    // The drawing reads the bound value: it lets go of it with the editor.
    if (gone && gone == getValue())
    {
        myLook.setValue(nullptr);
        myRamp = nullptr;
    }
    UI_Feel::objectDeleted(gone);
}

void SI_RampEdit::setColorValue(UI_Value *colour)
{
    if (myColour)
        myColour->removeInterest(this);
    myColour = colour;
    // The interest hears the colour's changes, except those this editor
    // announces itself; the watcher hears of the value's deletion.
    myColourWatch.watch(colour);
    if (colour)
        colour->addInterest(this, static_cast<UI_EventMethod>(&SI_RampEdit::colourChanged));
    copyColourOut(0);
}

void SI_RampEdit::announce(int data)
{
    if (UI_Value *v = getValue())
        v->changed(this, data);
}

void SI_RampEdit::copyColourOut(int force)
{
    if (!myColour || !myRamp || myRamp->getNodeCount() == 0)
        return;
    const UT_RampKey *key = myRamp->getCurrentKey();
    float now[4] = {0, 0, 0, 0};
    myColour->getValues(now, 4);
    if (!force && now[0] == key->rgba[0] && now[1] == key->rgba[1] &&
        now[2] == key->rgba[2] && now[3] == key->rgba[3])
        return;
    myColour->setValues(key->rgba, 4);
    myColour->changed(this, 1);
}

void SI_RampEdit::colourChanged(UI_Event *event)
{
    if (!myRamp || !myColour || myRamp->getNodeCount() == 0)
        return;
    float c[4] = {0, 0, 0, 1};
    myColour->getValues(c, 4);
    myRamp->setKeyColor(myRamp->getCurrentKey(), c);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE, 1);
    announce(event->data);
}

void SI_RampEdit::pointerMoved(int reason)
{
    if (!myRamp)
        return;
    float f[2] = {0, 0};
    myPointer.getValues(f, 2);
    const bool vertical = isVertical();
    const float p = vertical ? f[1] : f[0];
    const float q = vertical ? f[0] : f[1];
    if (reason == 3)
    {
        UT_RampKey *key = myRamp->getNearestKey(p);
        if (key && std::fabs(p - key->pos) <= thePickDistance)
            myRamp->setCurrentKey(key);
        else
        {
            // A key of the ramp's own colour there: the look stays.
            myRamp->insertKey(p);
            announce(3);
        }
        copyColourOut(0);
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE, 1);
        myLast = p;
        myOnRamp = 1;
        return;
    }
    int on = q >= 0 && q <= 1;
    bool announced = false;
    if (on && myOnRamp)
    {
        if (p != myLast)
        {
            myRamp->moveKey(myRamp->getCurrentKey(), p);
            if (isOpen())
                requestRedraw(UI_REDRAW_QUEUE, 1);
            announce(reason);
            announced = true;
            myLast = p;
        }
    }
    else if (!on && myOnRamp)
    {
        // The first key stays: the pointer still counts as on the ramp. So
        // it does over a ramp left without keys (its owner emptied it
        // during the drag): there is nothing to take off.
        UT_RampKey *key =
            myRamp->getNodeCount() > 0 ? myRamp->getCurrentKey() : nullptr;
        if (key)
            for (int i = 0; i < 4; i++)
                mySaved[i] = key->rgba[i];
        if (!key || !myRamp->removeKey(key))
            on = 1;
    }
    else if (on && !myOnRamp)
        myRamp->addKey(p == 0 ? 0.001f : p, mySaved);
    if (on != myOnRamp)
    {
        if (isOpen())
            requestRedraw(UI_REDRAW_QUEUE, 1);
        announce(reason);
        announced = true;
        myOnRamp = on;
        myLast = p;
    }
    if (reason == 1)
    {
        if (!announced)
            announce(1);
        copyColourOut(1);
    }
}

void SI_RampEdit::layout(RE_OGLRender *r)
{
    if (!myArea)
    {
        // The area draws the ramp over the whole editor. The pointer is
        // not held to it, so that a drag off the ramp is seen.
        myArea.reset(new UI_DragArea(&myLook));
        myArea->setAreaFlags(0);
        myArea->setStretch(1, 1);
        // The area only fills the editor, whose size is its own: measured
        // from the drawing's preferred size instead, a column would grow
        // to the drawing's width.
        myArea->setLeastSize(theAreaLeast, theAreaLeast);
        myArea->setValue(&myPointer);
        setMargins(0, 0);
        appendChild(myArea.get());
        myLook.setValue(getValue());
    }
    // A look given to the editor (a dialog's border) lends the ramp
    // drawing its border; the ramp stays what is drawn.
    if (getLook() != &myLook)
    {
        if (UI_Look *given = getLook())
            myLook.setBorderStyle(given->getBorderStyle());
        setLook(&myLook);
    }
    // The editor's own size first: grown from its drag area instead, it
    // would take the area's size.
    if (SIsizeUnset(this))
        defaultSize(r);
    UI_Feel::layout(r);
}
