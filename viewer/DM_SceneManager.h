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

#include "gr/GR_Polygon.h"
#include "math/UT_Matrix4.h"
#include "math/UT_Vector3.h"
#include "ui/UI_Object.h"
#include "ui/UI_Value.h"
#include "viewer/DM_SceneLists.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class DM_DisplayOption;
class SI_MemoryPages;
class DM_Selection;
class DM_Snapper;
class DM_State;
class DM_StateList;
class DM_Viewport;
class DM_ViewLayout;
class GEO_Detail;
class GR_ViewState;
class GU_Detail;
class RE_OGLRender;
class RE_WindowInfo;
class UI3D_Detail;
class UI_DragSource;
class UI_Event;
class UI_Feel;
class UI_Look;
struct UI_DropChoice;

// Element kinds of pick records.
enum DM_PickKind {
    DM_PICK_POINT = 1,
    DM_PICK_VERTEX = 2,
    DM_PICK_EDGE = 4,
    DM_PICK_PRIM_EDGE = 8,
    DM_PICK_PRIM = 32,
    DM_PICK_PRIM_ANY = 48,
    DM_PICK_POINT_NORMAL = 64,
    DM_PICK_PRIM_NORMAL = 128,
    DM_PICK_PRIM_NORMAL_B = 256,
    DM_PICK_PRIM_NORMAL_C = 384,
    DM_PICK_BREAKPOINT = 512,
    DM_PICK_GUIDE_POINT = 4096,
    DM_PICK_GUIDE_EDGE = 8192,
    DM_PICK_GRID_POINT = 0x4000,
    DM_PICK_GRID_EDGE = 0x8000
};
static_assert(DM_PICK_GUIDE_POINT == 0x1000 && DM_PICK_GUIDE_EDGE == 0x2000 &&
                  DM_PICK_PRIM_NORMAL_C == 0x180,
              "pick kinds keep their stored values");

// What a pick turned into: nothing, one position, the two ends of an
// edge, or a position and a direction.
enum DM_PickResult {
    DM_PICKED_NOTHING = 0,
    DM_PICKED_POSITION = 1,
    DM_PICKED_EDGE = 2,
    DM_PICKED_DIRECTION = 3
};

// Keys the scene handles itself.
const int DM_KEY_TOGGLE_SNAP = 0x800 | 'j'; // Alt+j
const int DM_KEY_ESCAPE = 27;
static_assert(DM_KEY_TOGGLE_SNAP == 2154, "Alt+j keeps its key code");

// One pick of a viewport: the record (the number of words that follow,
// the element kind, then its indices), the detail it came from (null: the
// scene's) and that detail's transform.
struct DM_PickHit {
    std::vector<int> record;
    const GEO_Detail *detail = nullptr;
    UT_Matrix4 transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int kind() const { return record.size() >= 2 ? record[1] : 0; }
};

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

// What the owner of a scene adds to its viewports' drops, given the
// viewport the drag is over: each answers when the pane declines (0 by
// default).
class DM_OwnerHooks {
public:
    virtual ~DM_OwnerHooks() = default;
    virtual int dropAccept(DM_Viewport *, UI_DragSource *, const char *) { return 0; }
    virtual int dropTest(DM_Viewport *, UI_DragSource *) { return 0; }
    virtual void dropChoices(DM_Viewport *, UI_DragSource *, std::vector<UI_DropChoice> &) {}
};

class DM_SceneManager : public UI_Object {
public:
    explicit DM_SceneManager(DM_StatusLine *statusLine = nullptr);
    ~DM_SceneManager() override;
    void objectDeleted(UI_Object *gone) override;
    const char *className() const override { return "DM_SceneManager"; }

    // Viewports.
    // persp1, top1, front1, right1 in the quadrants top1, persp1, front1,
    // right1; nothing when the layout is already filled.
    // window: the description of the viewports' panes (null: panes of a
    // dialog), handed to each viewport made.
    virtual void makeStandardViews(int showSingle, const RE_WindowInfo *window);
    virtual DM_Viewport *newViewport(int type, const char *name,
                                     const RE_WindowInfo *window);
    DM_Viewport *addViewport(int type, const RE_WindowInfo *window);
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
    GR_ViewState *activeViewStateNoCheck() const { return activeViewState(); }
    // The active viewport pane's size in UI units (0 without one).
    float getActiveWidth() const;
    float getActiveHeight() const;
    // Every viewport gets a child feel drawn by look (made: the feels, in
    // viewport order); each open one redraws.
    void addLookAll(UI_Look *look, std::vector<UI_Feel *> *made = nullptr);
    // The viewers' carried 'b' view flag of the active view state (0
    // without an active viewport), and the same flag set to on in every
    // viewport's view state.
    int getActiveViewFlag() const;
    void setAllViewFlags(int on);
    UI_Value &currentViewportValue() { return myCurrentValue; }
    void keepCurrentShown();

    // A temporary feel (the pane's state menu) shown in the active
    // viewport at the event's place, or hidden with a null feel. The scene
    // keeps which viewport shows it, so that hiding reaches that viewport
    // even when another one became active meanwhile.
    void showPopupFeel(UI_Event *event, UI_Feel *feel);
    UI_Feel *getPopupFeel() const;
    DM_Viewport *getPopupViewport() const { return myPopupViewport; }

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
    // The transform the scene's detail look draws under.
    const UT_Matrix4 &getSceneTransform() const;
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
    // The errors a pick or a draw added to the thread's records from index
    // since on (a ray tree or a trimmed surface's strips the synth's budget
    // refused; each was printed to the console as it came): taken out of
    // the thread's records, which the next cook would otherwise take for
    // its own, and shown on the view's status line. A scene without a
    // status line (the player's views) hands their text to the view error
    // handler (DMsetViewErrorHandler) instead, once for each text that
    // differs from the last it handed on, so that a refusal met at every
    // frame is told once.
    void reportViewErrors(int since);
    // The text the scene last handed to the view error handler (empty:
    // none yet).
    const std::string &getShownViewError() const { return myShownViewError; }
    void statusFatal(int code, const char *arg = nullptr);
    // The text of a record of the family "DM" of that severity, written
    // to the stream with a line end.
    virtual void printMessage(std::ostream &os, int code,
                              const char *arg = nullptr);
    virtual void printWarning(std::ostream &os, int code,
                              const char *arg = nullptr);
    virtual void printError(std::ostream &os, int code,
                            const char *arg = nullptr);
    virtual void printFatal(std::ostream &os, int code,
                            const char *arg = nullptr);
    // The same for any family and severity.
    static void printRecord(std::ostream &os, const char *family,
                            int severity, int code, const char *arg);

    // The selection of the scene's geometry (not owned; null: none).
    // The selection whose every change redraws all the viewports.
    void setSelection(DM_Selection *sel);
    DM_Selection *getSelection() const { return mySelection; }
    // Announced when what the scene's geometry highlights changes, so
    // that the operator that made the geometry can redraw it.
    UI_Value &highlightValue() { return myHighlight; }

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
    // The selection object is told the new current state's list index
    // (-1 when none is current).
    void setCurrentState(DM_State *s);
    int getSelectedEntry() const { return mySelectedEntry.getInt(); }
    void setSelectedEntry(int index);
    DM_State *getSelectedState() const;
    // A temporary state ended: the menu's selected state comes back.
    void reenterSelectedState();
    // Announced when the scene changes; current states follow it.
    UI_Value &sceneChangeValue() { return mySceneChange; }
    DM_StatusLine *getStatusLine() const { return myStatusLine; }

    // Pointer handling shared by the viewports, and the pick id of the
    // pick in progress.
    DM_PointerState &pointerState() { return myPointer; }
    int getPickId() const { return myPickId; }
    void setPickId(int id) { myPickId = id; }

    void setOptionWindow(int on);
    UI_Value &optionWindowValue() { return myOptionWindow; }

    // The state menu --------------------------------------------------------
    // The menu's shown entry and menu entry (the scene's own until others
    // are given) and its selected entry; the default state is the first.
    void setMenuValues(UI_Value *shown, UI_Value *menu);
    UI_Value &shownEntryValue() { return *myShownEntry; }
    UI_Value &menuEntryValue() { return *myMenuEntry; }
    UI_Value &selectedEntryValue() { return mySelectedEntry; }
    // The handler of the shown entry: enters the chosen state.
    void stateMenuChosen(UI_Event *event);
    // Enters the default state; its index, or -1 with no states.
    int enterDefault();
    DM_State *getDefaultState() const;
    // Enters a listed state in a mode; its index, or -1 when it is not
    // listed at its own index.
    int chooseState(DM_State *state, int mode);
    void restartSelected();
    // An overlay starts (a state) or ends (null). While it runs the menu's
    // shown entry is insensitive and shows the overlay, and the other
    // states stop listening for their hotkeys; when it ends the shown
    // entry is sensitive again and shows the menu entry once more, and
    // every state listens again.
    void setOverlayRunning(DM_State *overlay);
    virtual void restoreStateMenu();
    virtual void releaseStates();
    void clearStates();
    void addState(DM_State *state);
    void removeState(DM_State *state);
    void removeAllStates();
    DM_State *findState(int id, const char *label) const;
    DM_State *getPreviousState() const { return myPreviousState; }
    // While set, the state menu keeps showing the default state when
    // another state is asked for.
    void setMenuKeepsDefault(int on) { myMenuKeepsDefault = on ? 1 : 0; }
    int isMenuRestorePending() const { return myMenuRestorePending; }

    // Keys ----------------------------------------------------------------------
    // Alt+j flips the snap toggle; then the key handler, the current state
    // and the memory list; an Escape nobody took brings the default state
    // back. 1 when the key was handled.
    virtual int handleKey(UI_Event *event);
    virtual int handleViewerKey(UI_Event *event);
    void setKeyHandler(DM_State *handler) { myKeyHandler = handler; }
    DM_State *getKeyHandler() const { return myKeyHandler; }
    // The memory list gadget: a page for each state that has memory
    // buttons, the current state's shown; offered the keys no state took.
    void setMemoryList(SI_MemoryPages *list);
    SI_MemoryPages *getMemoryList() const { return myMemoryList; }

    // Snapping ------------------------------------------------------------------
    virtual DM_Snapper *getSnapper() const { return mySnapper; }
    // Stores the snapper and registers the scene's snap targets with it.
    virtual void setSnapper(DM_Snapper *snapper);
    // The snap toggle ("snap.toggle"); its integer is mirrored in snapOn.
    UI_Value &snapToggleValue() { return mySnapToggle; }
    // 0 unless snapping is toggled on and there is a snapper; then whether
    // the snapper has any target enabled.
    int snapOn() const;
    // While set, picks for snapping see every geometry.
    UI_Value &pickThroughValue() { return myPickThrough; }
    // Snapped positions are carried through the picked detail's transform.
    void setCarryTransform(int on) { myCarryTransform = on ? 1 : 0; }
    // Construction-plane space: the same flag (picks try the pickable
    // details one by one).
    int getCarryTransform() const { return myCarryTransform; }
    // Picks under the source's position, level by level of the snapper,
    // and turns the first hit into a position; index gets the snapped
    // element (-1 from another detail than the scene's). The result kind.
    int snapPick(UI_Event *source, UT_Vector3 &pos, int &index, int flags);
    // The pointer position a pick source carries: the first two floats of
    // its value. False when it has none.
    static bool pointerPosition(UI_Event *source, float &x, float &y);
    virtual int pickHandleOrGeometry(const DM_PickHit &hit, float x, float y,
                                     UT_Vector3 &out);
    virtual int snapToPick(const DM_PickHit &hit, float x, float y,
                           UT_Vector3 &out);
    virtual int snapToHandle(const DM_PickHit &hit, float x, float y,
                             UT_Vector3 &out);
    virtual int pickGeometryPosition(const DM_PickHit &hit,
                                     const GEO_Detail *detail, UT_Vector3 &a,
                                     UT_Vector3 &b);
    virtual int pickHandlePosition(const DM_PickHit &hit, float x, float y,
                                   UT_Vector3 &a, UT_Vector3 &b);
    virtual int pickPosition(const DM_PickHit &hit, const GEO_Detail *detail,
                             UT_Vector3 &a, UT_Vector3 &b);
    // Picks the active guide handles only, in the active viewport, drawn
    // by the list's active-handle pick drawing: their points first, then
    // their edges. The first hit record the list resolves (which tells the
    // handle the names it was hit under) gives the handle, or null.
    DM_GuideHandle *pickGuide(UI_Event *source);
    // Appends a handle unless it is listed already; its index (-1 for
    // none).
    int addGuideHandle(DM_GuideHandle *h);
    // Removes a handle, or the last entry for null.
    void removeGuideHandle(DM_GuideHandle *h);
    void clearGuideHandles()
    {
        myGuides.clear();
        myPickedGuide = nullptr;
    }
    // The guide handle a press in a viewport picked, until the release
    // (null: none).
    DM_GuideHandle *getPickedGuide() const { return myPickedGuide; }
    void setPickedGuide(DM_GuideHandle *h) { myPickedGuide = h; }
    DM_GuideHandle *getGuideHandle(int index) const { return myGuides.get(index); }
    DM_GuideHandleList &guideHandles() { return myGuides; }
    virtual UI_Event *adjustPick(UI_Event *event) { return event; }
    // The owner's hooks (not owned; null: none) and the three calls the
    // viewports make of them.
    void setOwnerHooks(DM_OwnerHooks *hooks) { myOwnerHooks = hooks; }
    DM_OwnerHooks *getOwnerHooks() const { return myOwnerHooks; }
    virtual int ownerHook1(DM_Viewport *vp, UI_DragSource *source, const char *kind)
    {
        return myOwnerHooks ? myOwnerHooks->dropAccept(vp, source, kind) : 0;
    }
    virtual int ownerHook2(DM_Viewport *vp, UI_DragSource *source)
    {
        return myOwnerHooks ? myOwnerHooks->dropTest(vp, source) : 0;
    }
    virtual void ownerHook3(DM_Viewport *vp, UI_DragSource *source,
                            std::vector<UI_DropChoice> &choices)
    {
        if (myOwnerHooks)
            myOwnerHooks->dropChoices(vp, source, choices);
    }
    // The display options of a viewport (a workbench's drive its grid).
    virtual std::unique_ptr<DM_DisplayOption> newDisplayOption(DM_Viewport *vp);
    virtual int usesWorkingPlane() const { return 0; }
    // The geometry the scene shows (not owned); picks that name no detail
    // look up their elements here.
    void setSceneDetail(const GEO_Detail *detail) { mySceneDetail = detail; }
    // Hands the detail to the scene's detail look (drawn in every
    // viewport); when the look reports a change, or force is set (the
    // look then rebuilds what it keeps), the scene change value is
    // announced (data 1): 1 then, else 0.
    int setSceneDetail(GU_Detail *gdp, int force);
    // The look that draws the scene's detail in every viewport (owned).
    UI3D_Detail &detailLook() { return *myDetailLook; }
    // The scene detail's points moved: the look rebuilds what it keeps.
    void invalidateDetailLook();
    const GEO_Detail *getSceneDetail() const { return mySceneDetail; }
    // The scene detail's point normals: recomputed into "N" when it has
    // them, else its hidden "internalN" goes (the drawing layer makes it
    // again when it needs it).
    void updateDetailNormals();
    // Removes the scene detail's hidden "internalN".
    void removeInternalNormals();
    // Sets the scene event value to the pair (a, b) and calls its
    // interests at once with the source, data and device state.
    void announceSceneEvent(int a, int b, UI_Object *source, int data,
                            const UI_DeviceState *state);
    UI_Value &sceneEventValue() { return mySceneEvent; }
    // A change of the active viewport's view-change value, announced again
    // through the active-view-change value with its data and device state;
    // changes of other values are ignored.
    void forwardViewChange(UI_Event *event);
    UI_Value &activeViewChangeValue() { return myActiveViewChange; }

    // What the scene asks of its viewports when it picks and snaps. Pointer
    // positions are pane pixels from the lower left corner.
    // A pick under (x, y) for the kinds of the mask: 1 and the hit, or 0.
    virtual int viewportPick(DM_Viewport *vp, float x, float y, unsigned mask,
                             DM_PickHit &hit);
    // The adaptive pick under (x, y) with pick id kind, drawn by draw (with
    // the render, the pane origin and data) while the view's pick mask is
    // kind: the hit count, *hitBuffer the records as the render library
    // writes them (names, two depths, the names).
    virtual int viewportPickDrawn(DM_Viewport *vp, float x, float y,
                                  unsigned kind, unsigned **hitBuffer,
                                  void (*draw)(RE_OGLRender *, int, int, void *),
                                  void *data);
    // The world ray through (x, y): 0, or -1 without a viewport.
    virtual int viewportRay(DM_Viewport *vp, float x, float y, UT_Vector3 &o,
                            UT_Vector3 &d);
    // Two points of the ray through (x, y): the point on the near plane
    // under the pixel, and one a unit further along the ray. 0, or -1
    // without a viewport or a ray.
    int mapScreenToRay(DM_Viewport *vp, float x, float y, UT_Vector3 &nearPoint,
                       UT_Vector3 &farther);
    // The pane position of a world point: 0, or -1 when it cannot be seen.
    virtual int viewportProject(DM_Viewport *vp, const UT_Vector3 &p,
                                float &x, float &y);
    // The point of segment a-b nearest the ray through (x, y): 1 when it
    // is a, 2 when it is b, 0 between them, -1 when the ray is parallel.
    int viewportNearestOnEdge(DM_Viewport *vp, const UT_Vector3 &a,
                              const UT_Vector3 &b, float x, float y,
                              UT_Vector3 &out);
    // The pick of a snapped edge a-b at (x, y): the end the active
    // viewport finds nearest the pointer, or the point between them, in
    // out; 1, or 0 when the pointer's ray is parallel to the edge.
    int edgeResult(const UT_Vector3 &a, const UT_Vector3 &b, float x, float y,
                   UT_Vector3 &out);
    // The active viewport's pick size (the edge of its pick box in pixels,
    // a 16-bit word), which guide picks set to 18 for their pick; 0 and
    // nothing without an active viewport.
    int getActivePickFlags() const;
    void setActivePickFlags(int flags);

private:
    void snapToggled(UI_Event *event);
    void selectionChanged(UI_Event *event);
    void exitAllStates();
    UI_Value myOwnShown;
    UI_Value myOwnMenu;
    UI_Value *myShownEntry = &myOwnShown;
    UI_Value *myMenuEntry = &myOwnMenu;
    UI_Value mySnapToggle;
    UI_Value myPickThrough;
    DM_State *myPreviousState = nullptr;
    DM_State *myKeyHandler = nullptr;
    SI_MemoryPages *myMemoryList = nullptr;
    DM_Snapper *mySnapper = nullptr;
    DM_Selection *mySelection = nullptr;
    UI_Value myHighlight;
    const GEO_Detail *mySceneDetail = nullptr;
    std::unique_ptr<UI3D_Detail> myDetailLook;
    DM_GuideHandleList myGuides;
    DM_GuideHandle *myPickedGuide = nullptr;
    int mySnapOn = 0;
    int myMenuKeepsDefault = 0;
    int myMenuRestorePending = 1;
    int myCarryTransform = 0;
    DM_OwnerHooks *myOwnerHooks = nullptr;

private:
    void followLayout(UI_Event *event);
    void statusReport();

    UI_Value myCurrentValue;
    UI_Value mySceneEvent;
    UI_Value mySceneChange;
    UI_Value myActiveViewChange;
    UI_Value mySelectedEntry;
    std::unique_ptr<DM_StateList> myStates;
    DM_State *myCurrentState = nullptr;
    int myOwnsStates = 0;
    UI_Value myOptionWindow;
    std::unique_ptr<UI_Value[]> myDefaultViewValues;
    DM_StatusLine *myStatusLine;
    std::unique_ptr<DM_ViewLayout> myLayout;
    DM_ViewportList myViewports;
    DM_Viewport *myCurrent = nullptr;
    DM_Viewport *myOverride = nullptr;
    DM_Viewport *myPopupViewport = nullptr;

    DM_PointerState myPointer;
    int myPickId = 0;
    int myFollow = 0;
    int myLinkOrthos = 0;
    int myHoldCount[3] = {0, 0, 0};
    int myRefreshDue = 0;

    UT_Matrix4 myInverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int myInverseStale = 1;
    std::string myShownViewError;
};

// Where the pick and draw errors of a scene without a status line go: the
// program's own status line (the player installs its own at start-up).
// The text is one line, the records' messages joined by "; ". Null puts
// back the stand-in, which drops them.
typedef void (*DM_ViewErrorFn)(const char *text);
void DMsetViewErrorHandler(DM_ViewErrorFn fn);
DM_ViewErrorFn DMgetViewErrorHandler();
// Whether the handler is the stand-in.
bool DMviewErrorHandlerIsInert();

// The errors a pick or a draw adds to the thread's records while the scope
// is open (a ray tree or a trimmed surface's strips the synth's budget
// refused) are shown on the scene's status line, or handed to the view
// error handler, as it closes (DM_SceneManager::reportViewErrors).
// The scope is also a round of drawing of drawer (null: the scene): a
// refusal met in every round of the same drawer is said once
// (GR_DrawRefusalRound).
class DM_ViewErrorScope {
public:
    explicit DM_ViewErrorScope(DM_SceneManager *scene, const void *drawer = nullptr);
    ~DM_ViewErrorScope();
    DM_ViewErrorScope(const DM_ViewErrorScope &) = delete;
    DM_ViewErrorScope &operator=(const DM_ViewErrorScope &) = delete;

private:
    DM_SceneManager *myScene;
    int mySince;
    GR_DrawRefusalRound myRound;
};
