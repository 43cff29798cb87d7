// The view tool of an object view: the floor view tool's keys, and keys on
// the picked objects: 'H' or 'g' homes on them, 'F' or 'G' frames them
// (a unit box around the origin when nothing is picked), 'v' saves the
// view into the camera the viewport looks through. Its drawer walks the
// owner view's records after every drawing of the state and draws none of
// them itself: it only marks each record's detail shown or hidden.
#pragma once

#include "math/UT_MatrixFwd.h"
#include "viewer/DM_ViewFloorState.h"
#include "viewer/JEDI_ObjectHandler.h"

#include <memory>

class ODIN_ViewOwner;

// The view tool's drawer: every record is skipped.
class ODIN_ViewToolDrawer : public JEDI_ObjectDrawer {
public:
    using JEDI_ObjectDrawer::JEDI_ObjectDrawer;
    int drawMode(int, JEDI_ObjectHandler *) override { return 0; }
};

class ODIN_ViewButtonState : public DM_ViewFloorState {
public:
    ODIN_ViewButtonState(ODIN_ViewOwner *owner, DM_SceneManager *scene,
                         int priority, const char *name, const char *label);
    ~ODIN_ViewButtonState() override;
    const char *className() const override { return "ODIN_ViewButtonState"; }

    // The base, then every viewport redraws; -1 when the base refuses.
    int enter(int mode) override;
    void interrupt(DM_State *overlay) override;
    void resume(DM_State *ended) override;
    int handleKey(UI_Event *event, DM_Viewport *vp) override;
    // The base, then the drawer (not a pick pass).
    void draw(RE_OGLRender *r, int x, int y) override;
    // The owner's records are brought up to date at once, then the base.
    void activate() override;

    ODIN_ViewOwner *getViewOwner() const { return myViewOwner; }
    // The drawer over the owner's object view (no view: no records).
    ODIN_ViewToolDrawer &getDrawer() { return myDrawer; }
    // Keeps the owner to the end of the tool (the owner the tool was
    // made with).
    void adoptViewOwner(std::unique_ptr<ODIN_ViewOwner> owner);
    // Redraws every viewport of the scene when redraw is not 0.
    void redrawAll(int redraw);

private:
    ODIN_ViewOwner *myViewOwner;
    std::unique_ptr<ODIN_ViewOwner> myOwnedOwner;
    ODIN_ViewToolDrawer myDrawer;
};

// Step strings of a transform order (0 "trs" .. 5 "srt"): the rotation
// sits between the pivot moves 'p' (by minus the pivot) and 'P'. Any other
// order gives the first.
const char *ODINtransformSteps(int transformOrder);

// Multiplies m on the right by the steps of the transform order before
// the step letter (mask bit 1), the letter's own step (bit 2) and the
// steps after it (bit 4). Rotations in radians, in the rotation order
// (0 "xyz" .. 5 "zyx").
void ODINapplyTransformSteps(UT_Matrix4 &m, char letter, int mask,
                             const float translate[3], const float rotate[3],
                             const float scale[3], const float pivot[3],
                             int rotationOrder, int transformOrder);
