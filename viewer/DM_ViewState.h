// The base of every viewing tool: an interactive state whose pointer drags
// move the camera of the scene's viewports (tumble, dolly, zoom, scroll,
// roll) instead of editing geometry, whose keys home, frame, switch the
// projection, the shading and the view type, which keeps the scene's
// orthographic views framed together when they are linked, and which
// stores and recalls view memories (the viewport's type and a copy of its
// view state).
//
// The camera operations are virtual so that derived tools (the view
// buttons of the viewer dialog, the views of the player's panels and of
// the object editors) can add to them. Every operation that changes a
// camera ends alike: with final set the viewport is told that its view
// changed (it redraws and announces it), without it the viewport is only
// redrawn.
#pragma once

#include "gr/GR_ViewState.h"
#include "util/UT_Budget.h"
#include "viewer/DM_State.h"

#include <cstdint>
#include <memory>

class DM_ViewCollection;
class DM_Viewport;
class UT_BoundingBox;

// A view memory: the viewport's view type and a copy of its view state.
class DM_ViewMemory : public DM_MemoryRecord {
public:
    // What one memory holds, counted against the memory budget while it
    // lives: synth commands may make memories by name without end.
    static constexpr int64_t theBytes =
        int64_t(sizeof(GR_ViewState)) + int64_t(sizeof(int)) + 64;
    DM_ViewMemory(int type, const GR_ViewState &view)
        : viewType(type), viewState(new GR_ViewState(view))
    {
        myHeld.set(theBytes);
    }
    int viewType;
    std::unique_ptr<GR_ViewState> viewState;

private:
    UT_HeldBytes myHeld;
};

// What every view state of the program shares: the one store of view
// memories, the modifiers and buttons of the last mouse event handled (a
// release finishes what its press began) and the roll not yet turned into
// a snapped step.
struct DM_ViewStateShared {
    DM_ViewCollection *collection = nullptr; // made on first use, kept
    int modifiers = 0;
    int buttons = 0;
    int rollAccumulator = 0;
};

// Pixels of snapped roll that turn the camera by one step of 45 degrees.
const int DM_ROLL_SNAP_PIXELS = 100;
const float DM_ROLL_SNAP_DEGREES = 45.0f;

class DM_ViewState : public DM_State {
public:
    DM_ViewState(DM_SceneManager *owner, int hotkey, const char *name,
                 const char *label);
    ~DM_ViewState() override;
    const char *className() const override { return "DM_ViewState"; }

    int enter(int mode) override;
    void exit() override;
    void interrupt(DM_State *overlay) override;
    void resume(DM_State *ended) override;
    int handleMouseEvent(UI_Event *event) override;
    int handleKey(UI_Event *event, DM_Viewport *vp) override;

    // Memories. The memory buttons are made on first need (nine slots, the
    // previous button, ten names) and show the program's view collection
    // with this tool as their owner; the tool keeps them.
    SI_MemoryButtons *getMemoryGadget() override;
    DM_MemoryRecord *saveMemory() override;
    void freeMemory(DM_MemoryRecord *memory) override;
    int restoreMemory(DM_MemoryRecord *memory) override;

    // The camera operations, in their slot order.
    virtual void setOrtho(int ortho, int final, DM_Viewport *vp);
    virtual int defaultPlane() { return 3; }
    // Called when the state is made the view's active one; nothing here.
    virtual void activate() {}
    virtual int planeFor(DM_Viewport *vp);
    virtual void home(int final, DM_Viewport *vp);
    virtual void homeAll();
    virtual void homeOrthoViews(int redraw);
    virtual void homeContents(int final, DM_Viewport *vp);
    virtual void homeSelected(int final, DM_Viewport *vp);
    virtual void frame(int final, DM_Viewport *vp);
    virtual void frameContents(int final, DM_Viewport *vp);
    virtual void frameSelected(int final, DM_Viewport *vp);
    virtual void setShading(int mode, int final, DM_Viewport *vp);
    virtual void dolly(int pixels, int final, DM_Viewport *vp);
    virtual void zoom(int pixels, int final, DM_Viewport *vp);
    virtual void scroll(int dx, int dy, int constrain, int final,
                        DM_Viewport *vp);
    virtual void tumble(int dx, int dy, int constrain, int final,
                        DM_Viewport *vp, int track);
    virtual void roll(int delta, int snap, int axis, int final,
                      DM_Viewport *vp, int track);

    // Home and frame on a box the caller gives.
    void homeBox(const UT_BoundingBox &box, int final, DM_Viewport *vp);
    void frameBox(const UT_BoundingBox &box, int final, DM_Viewport *vp);

    // The viewport's shading as setShading counts it: 2 shaded, else its
    // hidden-line bit.
    static int currentShading(DM_Viewport *vp);
    // A constrained movement keeps its main axis only.
    static void constrainMove(int &dx, int &dy);

    static DM_ViewStateShared &sharedState();
    // The program's one store of view memories, made on first use.
    static DM_ViewCollection &viewCollection();
    // Forgets the shared modifiers, buttons and roll (tests only; the
    // collection is kept).
    static void resetShared();

protected:
    // The box of the geometry selected in the scene's selection: 0 when
    // there is none or nothing is selected.
    virtual int selectedBox(UT_BoundingBox &box);
    // Tells the viewport of a camera change: notified with final, else
    // redrawn.
    void finishMove(int final, DM_Viewport *vp);
    void setViewMoving(int final);

private:
    enum BoxKind { BOX_VIEWPORT, BOX_CONTENTS, BOX_SELECTED };
    // The box of the kind, the unit box for an empty one. 0 only for the
    // selected kind with nothing selected.
    int boxFor(BoxKind kind, DM_Viewport *vp, UT_BoundingBox &box);
    void homeOn(const UT_BoundingBox &box, int final, DM_Viewport *vp);
    void frameOn(const UT_BoundingBox &box, int final, DM_Viewport *vp);
    void linkedHome(const UT_BoundingBox &box, int final, DM_Viewport *ref);
    int linkedOrtho(DM_Viewport *vp) const;
    void redrawOrthoViews();

    // The memory buttons, made on first need; they leave whatever shows
    // them when the tool goes.
    std::unique_ptr<SI_MemoryButtons> myMemoryGadget;
};
