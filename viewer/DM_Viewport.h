// A viewport of a scene: one pane that shows the scene through its own
// view state. It draws the scene's details and the current tool in
// passes, turns mouse input into change events of its view value for the
// scene's current state (holding a press back until it is known as a
// click or a drag), and picks what lies under the pointer with selection
// passes over a shrinking box.
#pragma once

#include "gr/GR_ViewState.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Value.h"
#include "util/UT_Budget.h"
#include "viewer/UI3D_Scene.h"

#include <memory>
#include <string>
#include <vector>

class DM_ConstructionPlane;
class DM_SceneManager;
class RE_Cursor;
class RE_Window;
struct DM_PickHit;
class UI_Look;

// Viewport types: the three orthographic-only views and the perspective
// view; a mask of 0xFFF selects every viewport.
enum DM_ViewportType {
    DM_VIEW_TOP = 1,
    DM_VIEW_FRONT = 2,
    DM_VIEW_RIGHT = 4,
    DM_VIEW_PERSPECTIVE = 0xF00,
    DM_VIEW_ALL = 0xFFF
};
static_assert(DM_VIEW_PERSPECTIVE == 3840 && DM_VIEW_ALL == 4095,
              "viewport types keep their stored values");

// Action codes of the events a viewport hands to the tools (the data word
// of the change event).
enum DM_PointerAction {
    DM_ACTION_RELEASE = 1,
    DM_ACTION_DRAG = 2,
    DM_ACTION_PRESS = 3,
    DM_ACTION_CLICK = 6,
    DM_ACTION_MOTION = 7
};
static_assert(DM_ACTION_PRESS == 3 && DM_ACTION_CLICK == 6 &&
                  DM_ACTION_MOTION == 7,
              "pointer action codes keep their stored values");

// The pick size a new viewport picks with (the edge of its box in pixels),
// the click interval in milliseconds and the words of each hit buffer.
const int DM_DEFAULT_PICK_SIZE = 14;
const int DM_CLICK_INTERVAL_MS = 200;
const int DM_PICK_BUFFER_WORDS = 0x8000;
// The leading pick name of a detail child during an element pick (its
// child index in the low bits); no element kind uses the top bit.
const unsigned DM_PICK_DETAIL_TAG = 0x80000000u;

// The two hit buffers that the adaptive pick alternates between (shared by
// every viewport); made on first use, freed by DMresetState.
unsigned *DMgetPickBuffer(int which);
void DMfreePickBuffers();

class DM_Viewport : public UI3D_SceneFeel {
public:
    typedef void (*RedrawCallback)(void *data);
    // Draws for a pick try: (render, pane x, pane y, data).
    typedef void (*PickCallback)(RE_OGLRender *r, int x, int y, void *data);

    // window: the description of the pane (null for a pane in a dialog).
    DM_Viewport(DM_SceneManager *scene, const char *name, int type,
                const RE_WindowInfo *window);
    ~DM_Viewport() override;
    const char *className() const override { return "DM_Viewport"; }
    void objectDeleted(UI_Object *gone) override;
    void handleEvent(UI_Event *event) override;

    const char *getName() const { return myName.c_str(); }
    void setName(const char *name) { myName = name ? name : ""; }
    int getType() const { return myType; }
    void setType(int type) { myType = type; }
    // Orthographic-only types have a non-zero low byte.
    int isOrthoOnly() const { return (myType & 0xFF) != 0; }
    // 5 for top, 4 for right, 3 otherwise: orients homing.
    int planeCode() const;

    DM_SceneManager *getScene() const { return myScene; }
    // The scene manager is going away: nothing to tell it any more.
    void detachScene();
    // The child that shows the scene's detail look (made by the
    // constructor; null without a scene).
    UI_Feel *getSceneChild() const { return mySceneChild.get(); }

    // The view value the scene hands to each default viewport: the value
    // that the tools' change events carry (a value bound with setValue
    // takes its place).
    void setDefaultViewValue(UI_Value *v) { myDefaultViewValue = v; }
    UI_Value *getDefaultViewValue() const { return myDefaultViewValue; }
    UI_Value *getViewValue() const;
    // Announced with this viewport's changes of view.
    UI_Value &viewChangeValue() { return myViewChange; }
    UI_Value &displayChangeValue() { return myDisplayChange; }
    UI_Value &viewTypeValue() { return myViewTypeValue; }
    UI_Value &typeChangeValue() { return myTypeChange; }
    UI_Value &aspectValue() { return myAspect; }

    // Asks for a redraw (how: 1 queued in place); a callback attached is
    // called once after the next redraw.
    virtual void requestViewRedraw(int how, int arg);
    void setAfterRedraw(RedrawCallback cb, void *data);
    // Draws behind the scene, after the background is cleared: (render,
    // viewport, pane width, pane height, data). The view is loaded again
    // afterwards.
    typedef void (*BackgroundCallback)(RE_OGLRender *r, DM_Viewport *vp,
                                       int w, int h, void *data);
    void setBackgroundCallback(BackgroundCallback cb, void *data)
    {
        myBackground = cb;
        myBackgroundData = data;
    }
    void setPostDrawCallback(void *data, RedrawCallback cb)
    {
        setAfterRedraw(cb, data);
    }
    int getRedrawRequests() const { return myRedrawRequests; }
    int getDrawCount() const { return myDrawCount; }

    // Notifications.
    virtual void notifyViewChanged(UI_Object *source, int reason);
    void notifyDisplayChanged(UI_Object *source, int reason);
    virtual void changeViewType(UI_Object *source, int type);
    void syncAspectValue();

    // Drawing passes.
    void draw(RE_OGLRender *r, int x, int y) override;
    // The hidden window a pane whose description asks for off screen draws
    // into (made at its first draw), or null.
    RE_Window *getOffScreenWindow() const { return myOffScreenWindow.get(); }
    // The widest and tallest off-screen window, and the bytes a pixel of
    // it counts against the memory budget (colour with alpha, and depth).
    static constexpr int theMaxOffScreenSide = 8192;
    static constexpr int64_t theOffScreenPixelBytes = 8;
    void drawChildren(RE_OGLRender *r, int x, int y) override;
    virtual void drawScene(RE_OGLRender *r, int x, int y);
    // The spotlight passes of a shaded draw that shows projected textures
    // and spotlights: the children drawn once for each cone and each
    // projected map of the render's lights (the detail children enter
    // theirs first), the later passes added to the first; when any pass
    // ran, blending is left locked to multiply what follows into them.
    // Leaves the pass number at 3. 1 when any pass ran.
    int drawSpotPasses(RE_OGLRender *r, int x, int y);
    // Draws the scene for a pick: look when given, else every detail child.
    virtual void drawForPick(RE_OGLRender *r, int x, int y, int withHandles,
                             UI_Look *look);
    using UI_Feel::drawForPick;
    // The frame around the viewport, made on first use: an outer gadget
    // bound to the frame value holding an inner one bound to the aspect
    // value, which holds the viewport. The frame belongs to the interface.
    UI_Feel *getFrame();
    UI_Value &frameValue() { return myFrameValue; }
    // Appends a child feel drawn by look.
    UI_Feel *addLook(UI_Look *look);

    // Picking: the hit count (negative never leaves here; an overflow that
    // cannot shrink further gives its hit count as reported) with
    // *hitBuffer set to the buffer that holds the records.
    int pickAdaptive(UI_Event *event, int pickId, unsigned **hitBuffer,
                     PickCallback callback, void *data, int pickMode,
                     int pickMask);
    int pickDetail(UI_Event *event, int pickId, unsigned **hitBuffer,
                   UI_Look **found);
    // The largest box edge of a geometry pick: the snapper's gravity
    // (truncated), or the pick size without a snapper.
    int snapPickSize() const;
    // The element under the pane position (x, y) among the pick kinds of
    // the mask: the nearest record of an adaptive pick (its largest box the
    // snapper's gravity, as for pickDetail) over every detail
    // child (and whatever the viewport adds to its pick drawing), with the
    // detail it came from (null for anything but a detail) and that
    // detail's transform. 1 when something was hit.
    int pickElement(float x, float y, unsigned kinds, DM_PickHit &hit);
    // The adaptive pick under the pane position (x, y) with pick id kind,
    // drawn by callback alone while the view's pick mask is kind: the hit
    // count, with *hitBuffer the records.
    int pickDrawn(float x, float y, unsigned kind, unsigned **hitBuffer,
                  PickCallback callback, void *data);
    // The pick box edges the last adaptive pick tried, in order (tests and
    // diagnostics).
    const std::vector<int> &lastPickSizes() const { return myPickSizes; }

    // Mouse input (the toolkit's press, drag, release and motion).
    void beginPress(UI_Event *event) override;
    void dragMoved(UI_Event *event) override;
    void loseFocus(UI_Event *event) override;
    // Motion without a button: handed to a current state that asks for it
    // (its click-detection flag) as action 7.
    void locate(UI_Event *event) override;
    // Entering hides the cursor when the view state asks for it (the
    // invisible cursor pushed, the process's hidden flag set); leaving
    // puts both back.
    void beginLocate(UI_Event *event) override;
    void endLocate(UI_Event *event) override;
    void dragLeft(UI_Event *event) override;
    void dragEntered(UI_Event *event) override;
    // Drops: the pane's answer, and when it declines the scene's owner
    // hooks; the scene's hook adds its choices after the pane's.
    int dropAccept(UI_DragSource *source, const char *kind) override;
    int dropTest(UI_DragSource *source) override;
    void dropChoices(UI_DragSource *source, std::vector<UI_DropChoice> &choices) override;
    // Moving the pane keeps the recorded pointer positions where they were
    // on the screen.
    void setPosition(float x, float y) override;
    // Hotkeys: a state springs in as an overlay while its key is held.
    void keyPressed(UI_Event *event) override;
    virtual void keyUpDown(UI_Event *event);
    // Hands a tool event to the picked handle or the current state.
    virtual int deliverEvent(UI_Event *event);
    // A key for the scene: its key handling, or its viewer key handling
    // (the key handler's, then the current state's viewer events).
    virtual int forwardKey(UI_Event *event);
    virtual int forwardViewerKey(UI_Event *event);
    // The click detector: the event rewritten as a change event of the
    // view value, or null when nothing is to be passed on.
    UI_Event *detectClick(UI_Event *event, int code);
    // Marks the click decided and runs the detector for motion without a
    // button.
    UI_Event *detectHover(UI_Event *event);
    void setClickInterval(int ms) { myClickInterval = ms; }
    int getClickInterval() const { return myClickInterval; }
    int getGrabCount() const { return myGrabCount; }

    // Gadgets over the pane.
    void setOverlayFeel(UI_Feel *feel, int drawSceneToo);
    UI_Feel *getOverlayFeel() const { return myOverlay; }
    void showPopupFeel(UI_Event *event, UI_Feel *feel);
    // Lays the feel out and places it so that the pointer lies a third of
    // it below its top, inside the pane.
    void placeFeelAtEvent(UI_Event *event, UI_Feel *feel);
    UI_Feel *getPopupFeel() const { return myPopup; }
    void removeChildFeel(UI_Feel *feel);
    // Closing the pane takes the overlay and popup feels away first.
    void doClose() override;

    // Cursors wait while the pointer is outside the pane.
    void pushCursor(RE_Cursor *c) override;
    void setCursor(RE_Cursor *c) override;
    void popCursor() override;
    RE_Cursor *getDeferredCursor() const { return myDeferredCursor; }

    // The construction plane whose grid the viewport shows, and the value
    // announced when that plane changes (workbench viewports; none here).
    virtual DM_ConstructionPlane *getConstructionPlane() { return nullptr; }
    virtual UI_Value *planeChangeValue() { return nullptr; }

    // The key under which the viewport-texture registry keeps snapshots of
    // the drawn pane (null: none); each draw stores one when the registry
    // wants snapshots of that key.
    void setScreenTexture(const void *key) { myScreenTexture = key; }
    const void *getScreenTexture() const { return myScreenTexture; }

    // Set when the viewport is made: its viewer homes it when it opens,
    // unless a view was given to it first (the viewer clears the mark).
    void setLinkedOptions(int on) { myLinkedOptions = on ? 1 : 0; }

    // The identifier of the viewer the viewport belongs to, which pick
    // events carry (0 until the viewer is given one).
    void setViewerId(int id) { myViewerId = id; }
    int getViewerId() const { return myViewerId; }
    // The picture size the viewport keeps to (two ints; a camera looked
    // through sets its resolution here).
    UI_Value &resolutionValue() { return myResolution; }
    // Announced when the view is reset to its default, dropping whatever
    // the viewport looked through.
    UI_Value &viewResetValue() { return myViewReset; }
    // Looking through a camera: the view state's camera hook, run at the
    // start of every draw, sets the view from the camera. The first hook
    // given keeps the viewport's own view (its camera, projection, window,
    // background and fog); restoreOwnView drops the hook and gives that
    // view back. adoptOwnView makes the current view the own one (the
    // user moved it while it looked through a camera).
    void setCameraHook(void (*hook)(void *), void *data);
    int hasCameraHook() const { return getViewState().block().callback != nullptr; }
    void restoreOwnView();
    void adoptOwnView() { myOwnView.reset(); }
    int getLinkedOptions() const { return myLinkedOptions; }
    // Lets go of the pointer and the keys the pane holds (its grab, a
    // hotkey's hold, the key capture and the button it was pressed with),
    // as when the viewer's dialog closes while the pane is held.
    void releaseInput();

private:
    void paneXY(const UI_Event *event, int &x, int &y);
    void drawOffScreen(RE_OGLRender *r);
    void setViewValueXY(float x, float y);
    void armClickTimer();
    void removeClickTimer();
    void redrawOnChange(UI_Event *event);
    void releaseKeyCapture(UI_Event *event);
    void queueCaptureRelease();
    void dropGrab();
    int pickTry(RE_OGLRender *r, unsigned *buffer, int x, int y, int size,
                PickCallback callback, void *data);
    int pickDetailTries(UI_Event *event, int pickId, unsigned **hitBuffer,
                        UI_Look **found);
    void drawDetailsForPick(RE_OGLRender *r, int x, int y, UI_Look *look);
    int pickAdaptiveAt(int px, int py, int pickId, unsigned **hitBuffer,
                       PickCallback callback, void *data, int pickMode,
                       int pickMask);

    DM_SceneManager *myScene;
    std::string myName;
    int myType;
    UI_Value *myDefaultViewValue = nullptr;
    UI_Value myViewChange;
    UI_Value myDisplayChange;
    UI_Value myViewTypeValue;
    UI_Value myTypeChange;
    UI_Value myAspect;
    UI_Value myResolution;
    UI_Value myViewReset;
    // The view kept while a camera hook sets the view.
    struct OwnView {
        GR_ViewBlock block;
        GR_FogParams fog;
        UT_Color background;
    };
    std::unique_ptr<OwnView> myOwnView;
    int myViewerId = 0;
    UI_Value myFrameValue;
    UI_Value myPressValue;
    UI_Event myPendingPress;
    BackgroundCallback myBackground = nullptr;
    void *myBackgroundData = nullptr;
    RedrawCallback myAfterRedraw = nullptr;
    void *myAfterRedrawData = nullptr;
    int myRedrawRequests = 0;
    // The pane's own off-screen window, and whether a draw into it runs.
    std::unique_ptr<RE_Window> myOffScreenWindow;
    // The off-screen window's pixels as the memory budget counts them.
    UT_HeldBytes myOffScreenBytes;
    int myDrawingOffScreen = 0;
    int myDrawCount = 0;

    // The click detector.
    int myPressX = 0, myPressY = 0;
    int myLastX = -1, myLastY = -1;
    int myPaneAtPressX = 0, myPaneAtPressY = 0;
    int myLastCode = DM_ACTION_CLICK;
    int myLastModifiers = 0;
    int myClickInterval = DM_CLICK_INTERVAL_MS;
    int myButtonDown = 0;
    int myGrabCount = 0;
    int myOverlayEndPending = 0; // a hotkey went up while buttons were held
    int myHeldByHotkey = 0;      // the focus was taken for a hotkey

    UI_Feel *myOverlay = nullptr;
    UI_Feel *myPopup = nullptr;
    int myDrawSceneUnderOverlay = 0;
    int myLinkedOptions = 1;
    RE_Cursor *myDeferredCursor = nullptr;
    int myChildrenStamp = 0;
    const void *myScreenTexture = nullptr;
    UI_Feel *myFrame = nullptr;
    UI_Feel *myFrameInner = nullptr;
    std::unique_ptr<UI_Look> myFrameLook;
    std::vector<int> myPickSizes;
    // While an element pick runs, each detail child draws for picking
    // under a leading name that tells which child it is.
    int myTagDetails = 0;
    std::unique_ptr<UI_Feel> mySceneChild;
    // The process's cursor-hidden flag before the pointer entered; -1 when
    // nothing is saved.
    int mySavedCursorHidden = -1;
};
