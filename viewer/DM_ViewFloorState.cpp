/*
 * Adds two keys to the view tool for a viewport that has a construction plane. handleKey lets the
 * base class try each key first, then sends 'a' to homeOnPlane and 'A' to frameOnPlane. Both take
 * their box from planeBox and hand it to the viewport's frameBox, and they differ in the rotation
 * they write afterwards: the first aligns it with the plane's axes, the second puts back the one
 * from before.
 */
#include "viewer/DM_ViewFloorState.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix3.h"
#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_Viewport.h"

namespace {

// Needed after each direct write to block().rotation, which is a plain assignment and raises no
// flag itself.
void markViewChanged(GR_ViewState &vs)
{
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
}

} // namespace

DM_ViewFloorState::DM_ViewFloorState(DM_SceneManager *owner, int hotkey,
                                     const char *dialogDir, const char *name,
                                     const char *label)
    : DM_ViewButtonState(owner, hotkey, dialogDir, name, label, nullptr, 1)
{
}

DM_ViewFloorState::~DM_ViewFloorState() = default;

int DM_ViewFloorState::planeBox(DM_Viewport *vp, UT_BoundingBox &box)
{
    DM_ConstructionPlane *plane = vp ? vp->getConstructionPlane() : nullptr;
    UT_BoundingBox bounds;
    if (!plane || !plane->getBounds(bounds)) {
        box = UT_BoundingBox(-1, -1, -1, 1, 1, 1);
        return 0;
    }
    const float cx = (bounds.xmin + bounds.xmax) * 0.5f;
    const float cy = (bounds.ymin + bounds.ymax) * 0.5f;
    const float cz = (bounds.zmin + bounds.zmax) * 0.5f;
    // Half the grid's width: 10 divisions at a spacing of 0.5 give hx = 2.5, so the box runs from
    // cx - 2.5 to cx + 2.5.
    const float hx = float(int(plane->divisionsX)) * plane->spacingX * 0.5f;
    const float hy = float(int(plane->divisionsY)) * plane->spacingY * 0.5f;
    box = UT_BoundingBox(cx - hx, cy - hy, cz, cx + hx, cy + hy, cz);
    return 1;
}

void DM_ViewFloorState::homeOnPlane(int update, DM_Viewport *vp)
{
    if (!vp)
        return;
    UT_BoundingBox box;
    const int bounded = planeBox(vp, box);
    vp->frameBox(box, 3);
    if (bounded) {
        // Face the plane: the view rotation takes world directions to view
        // directions, so the plane's axes become the view's x and y (and
        // its normal points at the camera).
        DM_ConstructionPlane *plane = vp->getConstructionPlane();
        UT_Vector3 wx(1, 0, 0), wy(0, 1, 0);
        UT_Vector3 px = plane->xAxis, py = plane->yAxis;
        UT_Matrix4 r(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        r.alignFrames(px, py, wx, wy, 0);
        GR_ViewState &vs = vp->getViewState();
        // Written after frameBox, so whatever rotation the framing left is replaced.
        vs.block().rotation = r;
        markViewChanged(vs);
    }
    if (update)
        vp->requestViewRedraw(1, 1);
}

void DM_ViewFloorState::frameOnPlane(int update, DM_Viewport *vp)
{
    if (!vp)
        return;
    GR_ViewState &vs = vp->getViewState();
    // A copy, not a reference, since frameBox may overwrite the rotation before it is put back.
    const UT_Matrix4 kept = vs.block().rotation;
    UT_BoundingBox box;
    planeBox(vp, box);
    vp->frameBox(box, planeFor(vp));
    vs.block().rotation = kept;
    markViewChanged(vs);
    if (update)
        vp->requestViewRedraw(1, 1);
}

int DM_ViewFloorState::handleKey(UI_Event *event, DM_Viewport *vp)
{
    if (DM_ViewButtonState::handleKey(event, vp) > 0)
        return 1;
    if (!event || !vp)
        return 0;
    // The event's value, when it has one, takes precedence over the key in its state.
    const int key = event->value ? event->value->getInt() : event->state.key;
    if (key != 'a' && key != 'A')
        return 0;
    // Perspective viewports only: their view type has a zero low byte.
    if (vp->getType() & 0xFF)
        return 0;
    if (key == 'a')
        homeOnPlane(1, vp);
    else
        frameOnPlane(1, vp);
    vp->notifyViewChanged(nullptr, 1);
    return 1;
}
