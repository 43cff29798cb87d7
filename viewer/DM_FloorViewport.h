// The viewport of a workbench: it carries a construction plane. A
// perspective viewport uses the workbench's shared plane while the plane
// toggle is on and otherwise a private plane that faces the view; top,
// front and right viewports use an orthographic grid plane of their own.
// It draws the plane with the scene, lets it be picked, counts it in the
// scene bounds, hands pointer motion to the workbench's Alt and Ctrl
// picking and ends those modes when a button is released.
#pragma once

#include "viewer/DM_Viewport.h"

#include <memory>

class DM_ConstructionPlane;
class DM_Workbench;
class UT_BoundingBox;

class DM_FloorViewport : public DM_Viewport {
public:
    DM_FloorViewport(DM_Workbench *bench, const char *name, int type,
                     const RE_WindowInfo *window);
    ~DM_FloorViewport() override;
    const char *className() const override { return "DM_FloorViewport"; }

    // The plane, re-aligned with the view first when it is the private
    // plane of a perspective viewport and the view changed since.
    DM_ConstructionPlane *getPlane();
    void realignPlane();
    int ownsPlane() const { return myOwnedPlane != nullptr; }
    // Announced when this viewport's plane settings change.
    UI_Value *planeChangedValue() const { return myPlaneChanged; }
    // The plane and its value as every viewport answers them (the display
    // options show and edit the grid through these).
    DM_ConstructionPlane *getConstructionPlane() override { return getPlane(); }
    UI_Value *planeChangeValue() override { return myPlaneChanged; }
    int isPerspective() const { return (getType() & 0xFF) == 0; }

    // The interest the workbench registers on its plane toggle.
    void planeToggleChanged(UI_Event *event);
    // A new view type replaces the plane and its value.
    void changeViewType(UI_Object *source, int type) override;
    // The view moved: the private plane is re-aligned on next use.
    void notifyViewChanged(UI_Object *source, int reason) override;

    // The plane (and the projection guide the workbench asks for) drawn
    // before the scene; for picking, the plane after it, under the scene's
    // snap kinds, so that grid points and lines become snap targets.
    void drawScene(RE_OGLRender *r, int x, int y) override;
    void drawForPick(RE_OGLRender *r, int x, int y, int withHandles,
                     UI_Look *look) override;
    using DM_Viewport::drawForPick;
    // Enlarges box by the shared plane when it counts: 1, else 0.
    int addPlaneBounds(UT_BoundingBox &box);
    // The viewport's bounds (what homing frames): the scene's, and the
    // shared plane's when it counts (perspective, toggle on).
    int getBounds(UT_BoundingBox &box) override;
    // Pointer motion without a button and a button release (see the
    // header comment).
    void locate(UI_Event *event) override { pointerMoved(event); }
    void pointerMoved(UI_Event *event);
    void loseFocus(UI_Event *event) override;

    // The workbench is going away: its plane and value with it.
    void workbenchGone();

private:
    int toggleOn() const;
    // The shared plane's bounds when they count in the viewport's: 1,
    // else 0.
    int planeBounds(UT_BoundingBox &plane);
    void setupPlane(int type);
    void choosePlaneValue(int type);
    void dropOwned();

    DM_Workbench *myBench;
    DM_ConstructionPlane *myPlane = nullptr;
    std::unique_ptr<DM_ConstructionPlane> myOwnedPlane;
    UI_Value *myPlaneChanged = nullptr;
    std::unique_ptr<UI_Value> myOwnedValue;
    int myRealign = 1;
};
