// The scene of a 3D viewer: the viewports that show one scene, the layout
// of up to four quadrants, the current viewport (the one that keys, view
// buttons and display options act on) and an override viewport that
// stands in for it for a while, redraws asked of several viewports at
// once, holds that suspend refreshes, the scene transform and the
// scene-wide messages.
//
// The active viewport is the override viewport when set, else the current
// one; activeViewState answers null when there is neither, and callers
// check.
#pragma once

#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "viewer/DM_SceneLists.h"

#include <iosfwd>
#include <memory>

class DM_State;
class DM_StateList;
class DM_Viewport;
class DM_ViewLayout;
class GR_ViewState;

// The pick kinds a plain scene snaps with; a workbench adds its grid's
// points and edges (0x4000 and 0x8000).
const int DM_SCENE_SNAP_KINDS = 13135;
static_assert(DM_SCENE_SNAP_KINDS == 0x334F, "scene snap kinds");

// How the scene's viewports hold a press back until it is known as a
// click or a drag, and how they report pointer positions.
struct DM_PointerState {
    int relative = 0;     // tool events carry the movement since the last
    int viewMoving = 0;   // the camera is being moved
    int clickTimer = 0;   // a viewport's click timer is armed
    int clickDecided = 1; // no press is being held back
    int clickButtons = 0; // buttons (1, 2, 4) whose presses are held back
};

// Hold kinds of setHolds, pushHolds and popHolds.
enum DM_HoldKind { DM_HOLD_1 = 1, DM_HOLD_2 = 2, DM_HOLD_4 = 4 };

class DM_SceneManager : public UI_Object {
public:
    explicit DM_SceneManager(DM_StatusLine *statusLine = nullptr);
    ~DM_SceneManager() override;
    const char *className() const override { return "DM_SceneManager"; }

    // Viewports.
    // persp1, top1, front1, right1 in the quadrants top1, persp1, front1,
    // right1; nothing when the layout is already filled.
    virtual void makeStandardViews(int showSingle, int arg);
    virtual DM_Viewport *newViewport(int type, const char *name, int arg);
    DM_Viewport *addViewport(int type, int arg);
    void renameViewport(DM_Viewport *vp, int type);
    void renameViewport(DM_Viewport *vp, const char *name);
    void addToViewportList(DM_Viewport *vp);
    void viewportDeleted(DM_Viewport *vp);
    DM_Viewport *findViewport(const char *name) const;
    DM_ViewportList &viewports() { return myViewports; }
    DM_ViewLayout &layout() { return *myLayout; }
    // The name of the default view of a type ("" for other types).
    static const char *defaultViewName(int type);

    // Current, override and active viewport.
    DM_Viewport *getCurrent() const { return myCurrent; }
    DM_Viewport *getActive() const
    {
        return myOverride ? myOverride : myCurrent;
    }
    void setOverride(DM_Viewport *vp) { myOverride = vp; }
    void setCurrent(DM_Viewport *vp);
    GR_ViewState *activeViewState() const;
    UI_Value &currentViewportValue() { return myCurrentValue; }
    void keepCurrentShown();

    // Redraws: every shown viewport of the mask, last first; a callback is
    // run after the earliest viewport's redraw, or at once when none was
    // asked.
    void redrawViewports(int how, int typeMask, void *data,
                         void (*callback)(void *), int arg);

    // Holds.
    void setHolds(int mask);
    void pushHolds(int mask);
    void popHolds(int mask);
    int getHoldCount(int kind) const;
    int isHeld(int kind) const { return getHoldCount(kind) > 0; }
    int anyHold() const;
    int isRefreshDue() const { return myRefreshDue; }
    void clearRefreshDue() { myRefreshDue = 0; }

    // Scene transform (row vectors, translation in the last row).
    void setSceneTransform(const UT_Matrix4 &m);
    const UT_Matrix4 &getSceneTransform() const { return myTransform; }
    const UT_Matrix4 &getInverseTransform();
    void toWorld(UT_Vector3 &p) const;
    void fromWorld(UT_Vector3 &p);
    void normalToWorld(UT_Vector3 &n);
    void normalFromWorld(UT_Vector3 &n);
    void concatToWorld(UT_Matrix4 &m) const;
    void concatFromWorld(UT_Matrix4 &m);

    // Messages of the family "DM".
    void addMessage(int code, const char *arg = nullptr);
    void addWarning(int code, const char *arg = nullptr);
    void addError(int code, const char *arg = nullptr);
    void addFatal(int code, const char *arg = nullptr);
    // The same, then the status line (when there is one) shows them.
    void statusMessage(int code, const char *arg = nullptr);
    void statusWarning(int code, const char *arg = nullptr);
    void statusError(int code, const char *arg = nullptr);
    void statusFatal(int code, const char *arg = nullptr);
    static void printRecord(std::ostream &os, int severity, int code,
                            const char *arg);

    // The pick kinds snapping asks for.
    virtual int getSnapKinds() const { return DM_SCENE_SNAP_KINDS; }

    // Settings the viewers keep in the scene.
    int getFollowFlag() const { return myFollow; }
    void setFollowFlag(int on) { myFollow = on ? 1 : 0; }
    int getLinkOrthos() const { return myLinkOrthos; }
    void setLinkOrthos(int on) { myLinkOrthos = on ? 1 : 0; }

    // States: the list (deleted with the scene when it owns them), the
    // current one, the menu's selected entry.
    DM_StateList &states() { return *myStates; }
    void setOwnsStates(int on) { myOwnsStates = on ? 1 : 0; }
    DM_State *getCurrentState() const { return myCurrentState; }
    void setCurrentState(DM_State *s) { myCurrentState = s; }
    int getSelectedEntry() const { return mySelectedEntry.getInt(); }
    void setSelectedEntry(int index);
    DM_State *getSelectedState() const;
    // An overlay starts or ends: the other states stop or start listening
    // for their hotkeys.
    void overlayStarted(DM_State *overlay);
    void overlayEnded();
    // A temporary state ended: the menu's selected state comes back.
    void reenterSelectedState();
    // Announced when the scene changes; current states follow it.
    UI_Value &sceneChangeValue() { return mySceneChange; }
    // A state finished editing the scene detail.
    void detailEdited() { myDetailSerial++; }
    int getDetailSerial() const { return myDetailSerial; }
    DM_StatusLine *getStatusLine() const { return myStatusLine; }

    // Pointer handling shared by the viewports, and the pick id of the
    // pick in progress.
    DM_PointerState &pointerState() { return myPointer; }
    int getPickId() const { return myPickId; }
    void setPickId(int id) { myPickId = id; }

    void setOptionWindow(int on);
    UI_Value &optionWindowValue() { return myOptionWindow; }

private:
    void followLayout(UI_Event *event);
    void statusReport();

    UI_Value myCurrentValue;
    UI_Value mySceneChange;
    UI_Value mySelectedEntry;
    std::unique_ptr<DM_StateList> myStates;
    DM_State *myCurrentState = nullptr;
    int myOwnsStates = 0;
    int myDetailSerial = 0;
    UI_Value myOptionWindow;
    std::unique_ptr<UI_Value[]> myDefaultViewValues;
    DM_StatusLine *myStatusLine;
    std::unique_ptr<DM_ViewLayout> myLayout;
    DM_ViewportList myViewports;
    DM_Viewport *myCurrent = nullptr;
    DM_Viewport *myOverride = nullptr;

    DM_PointerState myPointer;
    int myPickId = 0;
    int myFollow = 0;
    int myLinkOrthos = 0;
    int myHoldCount[3] = {0, 0, 0};
    int myRefreshDue = 0;

    UT_Matrix4 myTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    UT_Matrix4 myInverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int myInverseStale = 1;
};
