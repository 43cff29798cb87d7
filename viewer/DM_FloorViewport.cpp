#include "viewer/DM_FloorViewport.h"

#include "math/UT_BoundingBox.h"
#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_OrthoGridPlane.h"
#include "viewer/DM_State.h"
#include "viewer/DM_Workbench.h"

namespace {

bool floorPerspective(int type) { return (type & 0xFF) == 0; }

} // namespace

DM_FloorViewport::DM_FloorViewport(DM_Workbench *bench, const char *name,
                                   int type, const RE_WindowInfo *window)
    : DM_Viewport(bench, name, type, window), myBench(bench)
{
    setupPlane(type);
    choosePlaneValue(type);
}

DM_FloorViewport::~DM_FloorViewport()
{
    // A viewport that dies leaves no interest behind in the toggle.
    if (myBench)
        myBench->getPlaneToggle()->removeInterest(this);
}

void DM_FloorViewport::workbenchGone()
{
    if (!myOwnedPlane)
        myPlane = nullptr;
    if (!myOwnedValue)
        myPlaneChanged = nullptr;
    myBench = nullptr;
}

int DM_FloorViewport::toggleOn() const
{
    return myBench && myBench->isPlaneOn();
}

void DM_FloorViewport::setupPlane(int type)
{
    if (floorPerspective(type) && !toggleOn()) {
        myOwnedPlane.reset(
            new DM_ConstructionPlane(DM_PLANE_XY, 0.1f, 0.1f, 10, 10, 0));
        myPlane = myOwnedPlane.get();
        myRealign = 1;
    } else if (floorPerspective(type)) {
        myOwnedPlane.reset();
        myPlane = myBench ? &myBench->getOwnPlane() : nullptr;
    } else {
        myOwnedPlane.reset(DM_OrthoGridPlane::forViewType(this, type));
        myPlane = myOwnedPlane.get();
    }
}

void DM_FloorViewport::choosePlaneValue(int type)
{
    if (floorPerspective(type) && myBench) {
        myOwnedValue.reset();
        myPlaneChanged = &myBench->planeChangedValue();
    } else {
        myOwnedValue.reset(new UI_Value(0));
        myPlaneChanged = myOwnedValue.get();
    }
}

void DM_FloorViewport::dropOwned()
{
    myPlane = nullptr;
    myOwnedPlane.reset();
    myPlaneChanged = nullptr;
    myOwnedValue.reset();
}

void DM_FloorViewport::planeToggleChanged(UI_Event *)
{
    if (!isPerspective())
        return;
    myPlane = nullptr;
    myOwnedPlane.reset();
    setupPlane(getType());
}

void DM_FloorViewport::changeViewType(UI_Object *source, int type)
{
    if (type == getType())
        return;
    dropOwned();
    DM_Viewport::changeViewType(source, type);
    setupPlane(type);
    choosePlaneValue(type);
}

void DM_FloorViewport::notifyViewChanged(UI_Object *source, int reason)
{
    myRealign = 1;
    DM_Viewport::notifyViewChanged(source, reason);
}

DM_ConstructionPlane *DM_FloorViewport::getPlane()
{
    if (myRealign && isPerspective() && !toggleOn())
        realignPlane();
    return myPlane;
}

void DM_FloorViewport::realignPlane()
{
    if (!myOwnedPlane)
        return;
    // The plane faces this viewport's own view: planes are asked for while
    // another viewport is the active one (picking turning on walks them
    // all), and one turned to that view would stay turned from its own.
    GR_ViewState &vs = getViewState();
    vs.updateInverse();
    myOwnedPlane->alignToView(vs.inverseTransform());
    myOwnedPlane->origin.assign(0, 0, 0);
    // The anchor is a point on the plane: the one the alignment left at the
    // view's centre would lie off the plane once it passes through the
    // origin, and offsets measured from it would be shifted.
    myOwnedPlane->setAnchor(myOwnedPlane->origin);
    myRealign = 0;
}

void DM_FloorViewport::drawScene(RE_OGLRender *r, int x, int y)
{
    if (myBench && r) {
        const UT_Vector3 &current = myBench->getSavedPoint();
        if (!isPerspective() || toggleOn()) {
            if (myPlane)
                myPlane->draw(*r, current);
            if (myBench->guideRequested()) {
                myBench->drawProjectionGuide(*r);
                myBench->clearGuideRequest();
            }
        }
        if (!isPerspective() && myBench->drawsOwnPlane())
            myBench->getOwnPlane().draw(*r, current);
    }
    DM_Viewport::drawScene(r, x, y);
}

void DM_FloorViewport::drawForPick(RE_OGLRender *r, int x, int y,
                                   int withHandles, UI_Look *look)
{
    DM_Viewport::drawForPick(r, x, y, withHandles, look);
    if (r && myPlane && (!isPerspective() || toggleOn()))
        myPlane->drawForPick(*r, unsigned(getViewState().pickMask));
}

int DM_FloorViewport::planeBounds(UT_BoundingBox &plane)
{
    return myPlane && isPerspective() && toggleOn() &&
           myPlane->getBounds(plane);
}

int DM_FloorViewport::addPlaneBounds(UT_BoundingBox &box)
{
    UT_BoundingBox plane;
    if (!planeBounds(plane))
        return 0;
    box.enlargeBounds(plane);
    return 1;
}

int DM_FloorViewport::getBounds(UT_BoundingBox &box)
{
    const int found = DM_Viewport::getBounds(box);
    UT_BoundingBox plane;
    if (!planeBounds(plane))
        return found;
    if (found)
        box.enlargeBounds(plane);
    else
        box.initBounds(plane);
    return 1;
}

void DM_FloorViewport::pointerMoved(UI_Event *event)
{
    if (!myBench || !event)
        return;
    DM_State *state = myBench->getCurrentState();
    if (state && state->clicksDetected()) {
        // A state that detects clicks keeps the motion to itself.
        if (UI_Event *e = detectHover(event))
            state->handleMouseEvent(e);
        return;
    }
    if (myBench->tracksModifiers() && myPlane && myPlane->active) {
        UI_Event *e = detectHover(event);
        if (!e)
            return;
        int ok = 0;
        if (myBench->handleModifierPick(e, &ok) || ok)
            requestViewRedraw(1, 1);
    }
}

void DM_FloorViewport::loseFocus(UI_Event *event)
{
    const bool hadOverlay = getOverlayFeel() != nullptr;
    DM_Viewport::loseFocus(event);
    if (!myBench || (hadOverlay && !getOverlayFeel()))
        return;
    myBench->clearGuideRequest();
    if (myBench->tracksModifiers() || !myPlane || !myPlane->active)
        return;
    DM_ConstructionPlane *current = myBench->getCurrentPlane();
    if (current->raisedMode) {
        current->setElevation(myBench->getSavedPoint(), 1);
        current->raisedMode = 0;
    }
    current->constrainedMode = 0;
    myPlane->resetElevation();
}
