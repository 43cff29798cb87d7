// The view tool of viewers that show a construction plane: besides the
// keys of the view tool, 'a' homes a perspective viewport on the plane and
// turns it to face the plane, 'A' frames the plane keeping the viewing
// direction. Orthographic viewports leave both keys to others.
#pragma once

#include "viewer/DM_ViewButtonState.h"

class UT_BoundingBox;

class DM_ViewFloorState : public DM_ViewButtonState {
public:
    DM_ViewFloorState(DM_SceneManager *owner, int hotkey, const char *dialogDir,
                      const char *name, const char *label);
    ~DM_ViewFloorState() override;
    const char *className() const override { return "DM_ViewFloorState"; }

    int handleKey(UI_Event *event, DM_Viewport *vp) override;
    // The group of states this one belongs to.
    const char *getStateGroup() const override { return "view"; }

    // The plane's box: centred on the middle of its bounds, grid count
    // times spacing wide along x and y, flat at the centre's z. Without
    // bounds the box from (-1, -1, -1) to (1, 1, 1); answers 1 with bounds.
    static int planeBox(DM_Viewport *vp, UT_BoundingBox &box);
    // Home on the plane and face it; frame the plane keeping the rotation.
    void homeOnPlane(int update, DM_Viewport *vp);
    void frameOnPlane(int update, DM_Viewport *vp);
};
