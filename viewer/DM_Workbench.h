// The scene of the 3D viewer panes: a scene manager with a construction
// plane, the working plane on which interactive tools pick 3D positions
// from the pointer. It makes floor viewports, adds the grid's points and
// edges to the snap kinds, and picks on the plane, on any plane and on any
// line, with snapping, depth snapping, a raised working plane (Alt) and a
// direction-constrained mode (Ctrl).
//
// Every pick reads the pointer position from the first two components of
// the event's value and, on success, writes back four floats: the point
// and the index of the snapped element (-1 when no snap was used). It
// returns the event, or null when the pointer's ray misses; the status
// line then shows "Cannot map point beyond the horizon" once, until a
// pick succeeds again.
#pragma once

#include "viewer/DM_ConstructionPlane.h"
#include "viewer/DM_SceneManager.h"

class DM_FloorViewport;
class RE_OGLRender;
class UT_Plane;

// The outcome of the last pick of each kind, shared by every workbench:
// a warning is shown only when the outcome changes.
struct DM_WorkbenchPickFlags {
    int adjust = 1;
    int line = 1;
    int plane = 1;
};
DM_WorkbenchPickFlags &DMworkbenchPickFlags();
void DMresetWorkbenchPickFlags();

// Device-state modifiers the plane picks follow.
enum DM_PickModifier { DM_MOD_ALT = 1, DM_MOD_CTRL = 4 };
static_assert(DM_MOD_ALT == 1 && DM_MOD_CTRL == 4,
              "modifier bits of the device state");

class DM_Workbench : public DM_SceneManager {
public:
    DM_Workbench(UI_Value *shownEntry, UI_Value *menuEntry,
                 DM_StatusLine *statusLine);
    ~DM_Workbench() override;
    const char *className() const override { return "DM_Workbench"; }

    void setSnapper(DM_Snapper *snapper) override;
    int getSnapKinds() const override
    {
        return DM_SCENE_SNAP_KINDS | DM_PICK_GRID_POINT | DM_PICK_GRID_EDGE;
    }
    void restoreStateMenu() override;
    void makeStandardViews(int showSingle, const RE_WindowInfo *window) override;
    DM_Viewport *newViewport(int type, const char *name,
                             const RE_WindowInfo *window) override;
    std::unique_ptr<DM_DisplayOption> newDisplayOption(DM_Viewport *vp) override;
    int usesWorkingPlane() const override { return 1; }
    UI_Event *adjustPick(UI_Event *event) override;
    int pickPosition(const DM_PickHit &hit, const GEO_Detail *detail,
                     UT_Vector3 &a, UT_Vector3 &b) override;
    int pickHandleOrGeometry(const DM_PickHit &hit, float x, float y,
                             UT_Vector3 &out) override;
    virtual UI_Event *pickOnLine(UI_Event *event, const UT_Vector3 &origin,
                                 const UT_Vector3 &direction);
    virtual UI_Event *pickOnPlane(UI_Event *event, const UT_Plane &plane);

    // The plane toggle: the workbench's own value until another (the
    // viewer's "cplane.val") is handed over.
    void setPlaneToggle(UI_Value *value);
    UI_Value *getPlaneToggle() const { return myPlaneToggle; }
    int isPlaneOn() const { return myPlaneToggle->getInt() != 0; }
    void setPlaneOn(int on);
    void enablePlaneToggle(int on);
    int isPlaneToggleEnabled() const { return myToggleEnabled; }
    void setPlanePicking(int on);
    int isPlanePicking() const { return myPlanePicking; }

    // The plane of the active floor viewport, else the workbench's own.
    DM_ConstructionPlane *getCurrentPlane();
    DM_ConstructionPlane &getOwnPlane() { return myPlane; }
    // Announced when the shared plane's settings change.
    UI_Value &planeChangedValue() { return myPlaneChanged; }

    // The Alt and Ctrl modes; 1 when they handled the event (ok tells
    // whether the pick succeeded).
    int handleModifierPick(UI_Event *event, int *ok);
    void drawProjectionGuide(RE_OGLRender &r);

    // A projection guide is to be drawn (from a snap off the plane).
    int guideRequested() const { return myGuideRequested; }
    void clearGuideRequest() { myGuideRequested = 0; }
    const UT_Vector3 &getGuideStart() const { return myGuideStart; }
    const UT_Vector3 &getGuideEnd() const { return myGuideEnd; }
    const UT_Vector3 &getSavedPoint() const { return mySavedPoint; }
    void setSavedPoint(const UT_Vector3 &p) { mySavedPoint = p; }

    // Floor viewports hand pointer motion to the Alt and Ctrl picking
    // while this is set, and end those modes on release while it is not.
    void setTracksModifiers(int on) { myTracksModifiers = on ? 1 : 0; }
    int tracksModifiers() const { return myTracksModifiers; }
    // Orthographic floor viewports draw the workbench's own plane too.
    void setDrawsOwnPlane(int on) { myDrawsOwnPlane = on ? 1 : 0; }
    int drawsOwnPlane() const { return myDrawsOwnPlane; }

    void objectDeleted(UI_Object *gone) override;

    // What the object editors keep in their scene: whether it shows world
    // coordinates (rather than one object's own space), whether model mode
    // found nothing to show, and the state flag, whose value is announced
    // when it changes.
    int isWorldSpace() const { return myWorldSpace; }
    void setWorldSpace(int on) { myWorldSpace = on ? 1 : 0; }
    int isEmptyModel() const { return myEmptyModel; }
    void setEmptyModel(int on) { myEmptyModel = on ? 1 : 0; }
    int getStateFlag() const { return myStateFlag.getInt(); }
    void setStateFlag(int on);
    UI_Value &stateFlagValue() { return myStateFlag; }

private:
    void planeToggleChanged(UI_Event *event);
    void redrawAll();
    void movePlaneToggle(UI_Value *from, UI_Value *to);
    void pickElevation(UI_Event *event, int *ok);
    void pickConstrained(UI_Event *event, int *ok);
    // Raised (1) or constrained (0) mode: the first pick anchors it on the
    // working plane, the later ones move from that anchor.
    void pickInMode(UI_Event *event, int *ok, int raised);
    // The pointer's ray through the active viewport; false without one.
    bool pointerRay(float x, float y, UT_Vector3 &o, UT_Vector3 &d);
    // The snapped point and index when snapping is on and finds one.
    bool snapped(UI_Event *event, UT_Vector3 &p, int &index);
    int depthSnap() const;
    void report(int ok, int &flag);

    DM_ConstructionPlane myPlane;
    int myGuideRequested = 0;
    int myPlanePicking = 1;
    int myToggleEnabled = 1;
    int myTracksModifiers = 0;
    int myDrawsOwnPlane = 0;
    int myWorldSpace = 0;
    int myEmptyModel = 0;
    UI_Value myStateFlag{0};
    UI_Value *myPlaneToggle;
    UI_Value myOwnToggle;
    UI_Value myPlaneChanged;
    UT_Vector3 myGuideStart;
    UT_Vector3 myGuideEnd;
    UT_Vector3 mySavedPoint;
};
