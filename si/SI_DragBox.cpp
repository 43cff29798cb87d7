#include "si/SI_DragBox.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Event.h"
#include "ui/UI_LabeledLooks.h"
#include "util/UT_Color.h"

#include <cmath>
#include <cstdlib>

SI_DragBox::SI_DragBox(float aspectRatio)
    : myOutline(new UI_PickBox(UT_Color(UT_Color::RGB, 1, 1, 1), 1))
{
    init(aspectRatio);
}

SI_DragBox::SI_DragBox(const UT_Color &colour, float aspectRatio)
    : myOutline(new UI_PickBox(colour, 1))
{
    init(aspectRatio);
}

SI_DragBox::SI_DragBox(const UT_Color &colour, const UT_Color &background,
                       float aspectRatio)
    : myOutline(new UI_PickBox(colour, background, 1))
{
    init(aspectRatio);
}

SI_DragBox::~SI_DragBox() = default;

void SI_DragBox::init(float aspectRatio)
{
    // Zero, negative and non-finite ratios all mean "no ratio".
    myRatio = (std::isfinite(aspectRatio) && aspectRatio > 0) ? aspectRatio
                                                              : -1.0f;
    const int none[4] = {0, 0, 0, 0};
    myBox.setValues(none, 4);
}

void SI_DragBox::beginPress(UI_Event *event)
{
    UI_Feel *focus = getFocus();
    bool ancestor = false;
    for (UI_Feel *p = this; p && !ancestor; p = p->getParentFeel())
        ancestor = (p == focus);
    if (!ancestor)
        setFocus(this, 1);
    myFlags.set(UI_FEEL_ARMED, 1);
    int x = event->state.x, y = event->state.y;
    updatePixelRect();
    windowToLocal(x, y);
    myStartX = myEndX = int16_t(x);
    myStartY = myEndY = int16_t(y);
}

namespace {

// Truncates towards zero into the 16-bit range of the box's points: a very
// flat or very steep ratio can ask for an extent no pixel can hold, and a
// float beyond that range must not be converted as it stands.
int16_t toPixel(float v)
{
    if (!(v > -32768.0f))
        return -32768;
    if (v > 32767.0f)
        return 32767;
    return int16_t(v);
}

} // namespace

int SI_DragBox::track(const UI_Event *event)
{
    int x = event->state.x, y = event->state.y;
    updatePixelRect();
    windowToLocal(x, y);
    myEndX = int16_t(x);
    myEndY = int16_t(y);
    if (myEndX == myStartX && myEndY == myStartY)
        return 0;
    if (myRatio > 0)
    {
        const int dx = myEndX - myStartX, dy = myEndY - myStartY;
        // A zero dx counts as going right.
        const float w = dx == 0 ? 0.00001f : float(std::abs(dx));
        const float r = float(std::abs(dy)) / w;
        if (r > myRatio)
        {
            const float ext = dx >= 0 ? float(std::abs(dy)) : -float(std::abs(dy));
            myEndX = toPixel(float(myStartX) + ext / myRatio);
        }
        else if (r < myRatio)
        {
            const float ext = dy >= 0 ? w : -w;
            myEndY = toPixel(float(myStartY) + ext * myRatio);
        }
    }
    return 1;
}

void SI_DragBox::dragMoved(UI_Event *event)
{
    if (track(event))
        requestRedraw(UI_REDRAW_QUEUE_INPLACE);
}

void SI_DragBox::loseFocus(UI_Event *event)
{
    track(event);
    int box[4] = {myStartX, myStartY, myEndX, myEndY};
    if (myCentred)
    {
        box[0] = 2 * myStartX - myEndX;
        box[1] = 2 * myStartY - myEndY;
    }
    myBox.setValues(box, 4);
    myBox.changed(this, 1, &event->state);
    myFlags.set(UI_FEEL_ARMED, 0);
    requestRedraw(UI_REDRAW_QUEUE_INPLACE);
    if (getFocus() == this)
        setFocus(this, 0);
}

void SI_DragBox::draw(RE_OGLRender *r, int x, int y)
{
    if (!r)
        return;
    const int w = int16_t(myEndX - myStartX + 1);
    const int h = int16_t(myEndY - myStartY + 1);
    const int dragging = isDragging();
    // The outline goes into the overlay planes while the box is dragged,
    // so that it lies over the picture without harming it; the planes go
    // off again with the first draw after the release. Where the display
    // has no layer planes the outline stays in the colour planes: switching
    // to planes that do not exist would turn the render to colour indices,
    // and everything else the window draws during the drag would lose its
    // colours.
    const int overlays = RE_OGLRender::isOverlaySupported();
    if (dragging && overlays)
        r->setOverlayPlanes(1);
    if (overlays)
        r->pushOverlay(0, 1, 0);
    myOutline->state = myFlags;
    if (myCentred)
        myOutline->render(r, myStartX - w + x, myStartY - h + y, 2 * w,
                          2 * h, nullptr);
    else
        myOutline->render(r, myStartX + x, myStartY + y, w, h, nullptr);
    if (overlays)
        r->popOverlay();
    if (!dragging && overlays)
        r->setOverlayPlanes(0);
}

void SI_DragBox::doClose()
{
    // Closed in the middle of a drag: no box is announced.
    if (isDragging())
    {
        myFlags.set(UI_FEEL_ARMED, 0);
        requestRedraw(UI_REDRAW_QUEUE_INPLACE);
    }
    UI_Feel::doClose();
}
