#include "si/SI_Crossbar.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "util/UT_Color.h"

#include <algorithm>

namespace {

// The gadget's own announcements of the map: typed, as a choice.
const int theCrossbarChoiceData = 1;
const float theCrossbarLineWidth = 2.0f;
// The largest map a synth's dialog can grow, one entry per output.
const int theCrossbarMostOutputs = 4096;

UI_EventMethod crossbarCrossbarHandler(void (SI_Crossbar::*fn)(UI_Event *))
{
    return static_cast<UI_EventMethod>(fn);
}

} // namespace

SI_Crossbar::SI_Crossbar()
    : UI_Feel(nullptr, -1, -1, UI_LAYOUT_HORIZONTAL), myInputSelection(-1),
      myOutputSelection(-1)
{
}

SI_Crossbar::~SI_Crossbar()
{
    // Panels still bound to the selections hear of their end.
    myInputSelection.removeInterest(this);
    myOutputSelection.removeInterest(this);
}

int SI_Crossbar::removeChild(UI_Feel *c)
{
    if (c && c == myInputs)
        myInputs = nullptr;
    if (c && c == myOutputs)
        myOutputs = nullptr;
    return UI_Feel::removeChild(c);
}

int SI_Crossbar::hasPendingSelection() const
{
    return myInputSelection.getInt() >= 0 || myOutputSelection.getInt() >= 0;
}

void SI_Crossbar::layout(RE_OGLRender *r)
{
    if (!myInputs && getChildCount() == 2)
    {
        myInputs = getChild(0);
        myOutputs = getChild(1);
        myInputSelection.setValue(-1);
        myOutputSelection.setValue(-1);
        myInputs->setValue(&myInputSelection);
        myOutputs->setValue(&myOutputSelection);
        myInputSelection.addInterest(this, crossbarCrossbarHandler(&SI_Crossbar::inputSelected));
        myOutputSelection.addInterest(this, crossbarCrossbarHandler(&SI_Crossbar::outputSelected));
    }
    UI_Feel::layout(r);
}

void SI_Crossbar::inputSelected(UI_Event *event)
{
    if (myInputSelection.getInt() >= 0 && myOutputSelection.getInt() >= 0)
        connect(event ? &event->state : nullptr);
    else if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

void SI_Crossbar::outputSelected(UI_Event *event)
{
    inputSelected(event);
}

void SI_Crossbar::connect(const UI_DeviceState *state)
{
    const int output = myOutputSelection.getInt();
    const int input = myInputSelection.getInt();
    if (output < theCrossbarMostOutputs)
    {
        if (int(myMap.size()) <= output)
            myMap.resize(size_t(output) + 1, 0);
        myMap[size_t(output)] = input;
    }
    if (UI_Value *v = getValue())
    {
        const int n = myOutputs ? myOutputs->getChildCount() : 0;
        std::vector<int> shown(size_t(n), 0);
        for (int i = 0; i < n && i < int(myMap.size()); i++)
            shown[size_t(i)] = myMap[size_t(i)];
        v->setValues(shown.data(), n);
        v->changed(this, theCrossbarChoiceData, state);
    }
    clearSelections();
    eraseBand();
}

void SI_Crossbar::clearSelections()
{
    for (UI_Value *v : {&myInputSelection, &myOutputSelection})
        if (v->getInt() >= 0)
        {
            v->setValue(-1);
            v->changed(this);
        }
}

void SI_Crossbar::eraseBand()
{
    myDrawState = SI_CROSSBAR_ERASE_BAND;
    myBandBits &= ~uint32_t(SI_CROSSBAR_BAND_SHOWN);
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    else
        myDrawState = SI_CROSSBAR_DRAW_ALL;
}

void SI_Crossbar::valueChanged(int data)
{
    UI_Value *v = getValue();
    if (!v)
        return;
    if (myOutputs)
    {
        const int n = std::min(myOutputs->getChildCount(), theCrossbarMostOutputs);
        myMap.assign(size_t(n), 0);
        v->getValues(myMap.data(), n);
    }
    else
    {
        const int n = std::min(std::max(v->getCount(), 0), theCrossbarMostOutputs);
        myMap.assign(size_t(n), 0);
        v->getValues(myMap.data(), n);
    }
    (void)data;
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

UI_Feel *SI_Crossbar::findFeelAt(UI_Event *event)
{
    if (hasPendingSelection() && isOpen())
    {
        const int lx = event->state.x - (isWindow() ? 0 : getX());
        const int ly = event->state.y - (isWindow() ? 0 : getY());
        myPointerX = int16_t(lx);
        myPointerY = int16_t(ly);
        const bool inside = lx >= 0 && lx < getWidth() && ly >= 0 && ly < getHeight();
        myDrawState = inside ? SI_CROSSBAR_DRAW_BAND : SI_CROSSBAR_ERASE_BAND;
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
    }
    return UI_Feel::findFeelAt(event);
}

void SI_Crossbar::beginPress(UI_Event *)
{
    // A press beside the panels drops a chosen end.
    if (!hasPendingSelection())
        return;
    clearSelections();
    eraseBand();
}

void SI_Crossbar::pin(UI_Feel *panel, int i, bool input, int *x, int *y)
{
    *x = *y = 0;
    UI_Feel *child = panel && i >= 0 && i < panel->getChildCount() ? panel->getChild(i) : nullptr;
    if (!child)
        return;
    const bool sideBySide = (getLayoutType() & UI_LAYOUT_HORIZONTAL) &&
                            !(getLayoutType() & UI_LAYOUT_VERTICAL);
    int ox, oy;
    if (sideBySide)
    {
        ox = input ? child->getWidth() : 0;
        oy = child->getHeight() / 2;
    }
    else
    {
        ox = child->getWidth() / 2;
        oy = input ? 0 : child->getHeight();
    }
    *x = panel->getX() + child->getX() + ox;
    *y = panel->getY() + child->getY() + oy;
}

void SI_Crossbar::inputPin(int i, int *x, int *y)
{
    pin(myInputs, i, true, x, y);
}

void SI_Crossbar::outputPin(int i, int *x, int *y)
{
    pin(myOutputs, i, false, x, y);
}

void SI_Crossbar::drawConnections(RE_OGLRender *r, int x, int y)
{
    if (!r || !myOutputs)
        return;
    r->setColorRGB(0, 0, 0);
    r->pushLineWidth(theCrossbarLineWidth);
    for (int i = 0; i < myOutputs->getChildCount(); i++)
    {
        const int input = i < int(myMap.size()) ? myMap[size_t(i)] : 0;
        int ix, iy, ox, oy;
        inputPin(input, &ix, &iy);
        outputPin(i, &ox, &oy);
        r->move2(float(x + ix), float(y + iy));
        r->draw2(float(x + ox), float(y + oy));
    }
    r->popLineWidth();
}

void SI_Crossbar::drawRubberBand(RE_OGLRender *r, int x, int y)
{
    const int input = myInputSelection.getInt(), output = myOutputSelection.getInt();
    if (!r || (input < 0 && output < 0))
        return;
    int px, py;
    if (input >= 0)
        inputPin(input, &px, &py);
    else
        outputPin(output, &px, &py);
    // White, so that the band stands out from the black connections.
    r->setColorRGB(1, 1, 1);
    r->move2(float(x + px), float(y + py));
    r->draw2(float(x + myPointerX), float(y + myPointerY));
    myBandBits |= SI_CROSSBAR_BAND_SHOWN;
}

void SI_Crossbar::draw(RE_OGLRender *r, int x, int y)
{
    if (!isOpen())
        return;
    // The gadget redraws whole: the panels, the connections and the rubber
    // band when the pointer moved inside the gadget since the last draw.
    // The GL of this platform has no layer planes to hold the band apart
    // from the picture (see RE_OGLRender::isOverlaySupported), so the band
    // is drawn in the colour planes over a fresh picture, and erasing it is
    // drawing without it; so is any other redraw (a map changed, a window
    // exposed): the band comes back with the pointer's next move.
    UI_Feel::draw(r, x, y);
    drawConnections(r, x, y);
    if (hasPendingSelection() && myDrawState == SI_CROSSBAR_DRAW_BAND)
        drawRubberBand(r, x, y);
    else
        myBandBits &= ~uint32_t(SI_CROSSBAR_BAND_SHOWN);
    myDrawState = SI_CROSSBAR_DRAW_ALL;
}
