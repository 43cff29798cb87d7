/*
 * Turns mouse drags and keys into camera moves, framing and shading changes on viewports.
 * handleMouseEvent picks a move by modifier and button, and handleKey picks a home, frame, view
 * type or shading call. Homing and framing run in two stages: boxFor finds a box, then homeOn or
 * frameOn applies it. When orthographic viewports are linked, homing, zooming and scrolling act on
 * all of them, while framing touches one. Camera moves of one viewport go on to finishMove.
 * Modifiers, buttons and the roll remainder live in one state shared by the view tools.
 */
#include "viewer/DM_ViewState.h"

#include "math/UT_BoundingBox.h"
#include "math/UT_Matrix3.h"
#include "si/SI_MemoryButtons.h"
#include "si/SI_Parts.h"
#include "ui/UI_Value.h"
#include "gu/select/GU_Selection.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Selection.h"
#include "viewer/DM_ViewCollection.h"
#include "viewer/DM_Viewport.h"

#include <cmath>

namespace {

const double theHalfPi = 1.57079632679489661923;

// The status message that tells how the mouse moves the view.
const int DM_MSG_VIEW_HELP = 2;

// The unit box that stands for a box that is empty.
void unitBox(UT_BoundingBox &box)
{
    box = UT_BoundingBox(-1, -1, -1, 1, 1, 1);
}

void setCameraChanged(GR_ViewState &vs)
{
    vs.block().flags |= GR_VIEW_DIRTY | GR_VIEW_INVERSE_DIRTY;
}

// Turns the rotation of a camera as a 3×3 matrix by the axis code (1 X,
// 2 Y) and angle of each step, in order.
void turnRotation(GR_ViewState &vs, int axisA, double angleA, int axisB,
                  double angleB)
{
    UT_Matrix3 r(vs.block().rotation);
    r.rotate(axisA, float(angleA));
    // Axis 0 means there is no second turn.
    if (axisB)
        r.rotate(axisB, float(angleB));
    vs.block().rotation = r;
    setCameraChanged(vs);
}

// What a view of type `type` is turned by after framing a box with the
// plane code of a reference view of type `ref`.
void turnToOwnView(GR_ViewState &vs, int ref, int type)
{
    const double h = theHalfPi;
    switch (ref) {
    case DM_VIEW_TOP:
        if (type == DM_VIEW_FRONT)
            turnRotation(vs, 1, -h, 0, 0);
        else if (type == DM_VIEW_RIGHT)
            turnRotation(vs, 1, -h, 2, -h);
        break;
    case DM_VIEW_FRONT:
        if (type == DM_VIEW_TOP)
            turnRotation(vs, 1, h, 0, 0);
        else if (type == DM_VIEW_RIGHT)
            turnRotation(vs, 2, -h, 0, 0);
        break;
    case DM_VIEW_RIGHT:
        if (type == DM_VIEW_TOP)
            turnRotation(vs, 2, h, 1, h);
        else if (type == DM_VIEW_FRONT)
            turnRotation(vs, 2, h, 0, 0);
        break;
    default: break;
    }
}

// The extent of a box across and up a view of the type.
void planeExtent(const UT_BoundingBox &b, int type, float &w, float &h)
{
    switch (type) {
    case DM_VIEW_TOP:
        w = b.xmax - b.xmin;
        h = b.zmax - b.zmin;
        break;
    case DM_VIEW_RIGHT:
        w = b.zmax - b.zmin;
        h = b.ymax - b.ymin;
        break;
    default:
        w = b.xmax - b.xmin;
        h = b.ymax - b.ymin;
        break;
    }
}

} // namespace

// One object for the whole program, made at the first call. A drag's modifiers and the roll
// remainder therefore carry over from one tool to the next until resetShared.
DM_ViewStateShared &DM_ViewState::sharedState()
{
    static DM_ViewStateShared theShared;
    return theShared;
}

DM_ViewCollection &DM_ViewState::viewCollection()
{
    // Lives as long as the program: every tool's memories are kept in it.
    static DM_ViewCollection theViews;
    sharedState().collection = &theViews;
    return theViews;
}

// The collection pointer is left alone, so stored memories stay reachable.
void DM_ViewState::resetShared()
{
    DM_ViewStateShared &s = sharedState();
    s.modifiers = s.buttons = s.rollAccumulator = 0;
}

DM_ViewState::DM_ViewState(DM_SceneManager *owner, int hotkey,
                           const char *name, const char *label)
    : DM_State(owner, hotkey, name, label, "hand")
{
}

DM_ViewState::~DM_ViewState()
{
    SIdetachPart(myMemoryGadget.get());
}

// Entering and leaving ---------------------------------------------------------------

int DM_ViewState::enter(int mode)
{
    // When the base refuses, the pointer mode and the status line are not touched.
    if (DM_State::enter(mode) < 0)
        return -1;
    DM_SceneManager *scene = getOwner();
    scene->pointerState().relative = 1;
    scene->statusMessage(DM_MSG_VIEW_HELP);
    return 0;
}

void DM_ViewState::exit()
{
    getOwner()->pointerState().relative = 0;
    DM_State::exit();
}

void DM_ViewState::interrupt(DM_State *)
{
    // A second interrupt must not run the base's step again; resume has the matching test.
    if (isInterrupted())
        return;
    getOwner()->pointerState().relative = 0;
    DM_State::interrupt(nullptr);
}

void DM_ViewState::resume(DM_State *ended)
{
    if (!isInterrupted())
        return;
    DM_SceneManager *scene = getOwner();
    // As if no state had ended: a view tool has no scene to follow.
    DM_State::resume(nullptr);
    scene->pointerState().relative = 1;
    if (ended)
        scene->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 0);
    scene->statusMessage(DM_MSG_VIEW_HELP);
}

// Mouse and keys ---------------------------------------------------------------------

int DM_ViewState::handleMouseEvent(UI_Event *event)
{
    DM_Viewport *vp = getOwner()->getActive();
    if (!event || !event->value || !vp)
        return 0;
    DM_ViewStateShared &s = sharedState();
    const int final = event->data == DM_ACTION_RELEASE;
    // Without this, letting go of Ctrl just before the button would finish a roll as some other
    // move. The values stored at the last press or drag event are written into the release, so it
    // reaches the same branch.
    if (final) {
        // The release finishes what its press began.
        event->state.modifiers = uint16_t(s.modifiers);
        event->state.buttons = uint16_t(s.buttons);
    }
    s.modifiers = event->state.modifiers;
    s.buttons = event->state.buttons;

    float move[2] = {0, 0};
    event->value->getValues(move, 2);
    const int dx = int(move[0]), dy = int(move[1]);

    if ((s.modifiers & UI_MOD_CTRL) && vp->getType() == DM_VIEW_PERSPECTIVE) {
        // roll gets the button mask as its axis and turns only for exactly 1, 2 or 4, so a mask
        // with two bits set gives no turn.
        roll(dx + dy, 0, s.buttons, final, vp, 0);
        return 1;
    }
    switch (s.buttons) {
    case UI_BUTTON_LEFT:
        if (vp->isOrthoOnly())
            tumble(dx, dy, 0, final, vp, 0);
        return 1;
    case UI_BUTTON_MIDDLE:
        if (vp->isOrthoOnly())
            zoom(dx + dy, final, vp);
        else
            dolly(dx + dy, final, vp);
        return 1;
    case UI_BUTTON_RIGHT:
        scroll(dx, dy, 0, final, vp);
        return 1;
    default: return 0;
    }
}

// Answers 1 for a key it used and 0 for one that others may still take, as with 'f' in a
// non-perspective viewport or 'T' in one that is already a top view.
int DM_ViewState::handleKey(UI_Event *event, DM_Viewport *vp)
{
    if (!event || !vp)
        return 0;
    const int key = event->value ? event->value->getInt() : event->state.key;
    const int persp = (vp->getType() & 0xFF) == 0;
    DM_SceneManager *scene = getOwner();
    switch (key) {
    case 'F':
    case 'G':
        if (!persp)
            return 0;
        frameSelected(1, vp);
        return 1;
    case 'f':
        if (!persp)
            return 0;
        frame(1, vp);
        return 1;
    case 'H':
    case 'g': homeSelected(1, vp); return 1;
    case 'h': home(1, vp); return 1;
    case 'T':
    case 'N':
    case 'R':
    case 'P': {
        const int type = key == 'T'   ? DM_VIEW_TOP
                         : key == 'N' ? DM_VIEW_FRONT
                         : key == 'R' ? DM_VIEW_RIGHT
                                      : DM_VIEW_PERSPECTIVE;
        if (vp->getType() == type)
            return 0;
        vp->changeViewType(nullptr, type);
        home(1, vp);
        return 1;
    }
    case 'o':
        if (!persp)
            return 0;
        setOrtho(vp->getViewState().isOrtho() ? 0 : 1, 1, vp);
        return 1;
    case 'w': {
        // Shaded goes to wireframe, wireframe to shaded; no display mode
        // stays as it is.
        const int mode = vp->getViewState().getDisplayMode();
        // Display mode 1 goes to 2, and 2 back to 1. Mode 3 also goes to 2, so it does not come
        // back as 3, and the hidden-wire flag is cleared on the way. With mode 0 and no such flag,
        // currentShading already answers 0 and setShading leaves the state alone.
        setShading(mode == 1 || mode == 3 ? 2 : 0, 1, vp);
        return 1;
    }
    case 'p':
        scene->setCurrent(vp);
        scene->setOptionWindow(1);
        return 1;
    case 'x': scene->setCurrent(vp); return 1;
    default: return 0;
    }
}

// Notification -----------------------------------------------------------------------

void DM_ViewState::setViewMoving(int final)
{
    getOwner()->pointerState().viewMoving = final ? 0 : 1;
}

// During a drag only a redraw is asked for; the change of view is notified once, at the end.
void DM_ViewState::finishMove(int final, DM_Viewport *vp)
{
    if (final)
        vp->notifyViewChanged(nullptr, 1);
    else
        vp->requestViewRedraw(1, 1);
}

int DM_ViewState::linkedOrtho(DM_Viewport *vp) const
{
    return getOwner()->getLinkOrthos() && vp->isOrthoOnly();
}

void DM_ViewState::redrawOrthoViews()
{
    getOwner()->redrawViewports(1, 0xFF, nullptr, nullptr, 0);
}

// Boxes --------------------------------------------------------------------------------

int DM_ViewState::selectedBox(UT_BoundingBox &box)
{
    DM_Selection *sel = getOwner()->getSelection();
    GU_Selection *current = sel ? sel->current() : nullptr;
    return current && current->entries() > 0 && current->getBBox(box);
}

// Answers 0 only for BOX_SELECTED. For the other kinds an empty result becomes the unit box, so
// home and frame can ignore the answer. vp is not used for the selection.
int DM_ViewState::boxFor(BoxKind kind, DM_Viewport *vp, UT_BoundingBox &box)
{
    if (kind == BOX_SELECTED) {
        // Nothing selected: the caller does the contents' operation
        // instead, which a derived tool may have made its own.
        if (!selectedBox(box))
            return 0;
        if (getOwner()->getCarryTransform())
            box.transform(getOwner()->getSceneTransform());
        return 1;
    }
    // The qualified call skips virtual dispatch and asks the UI_Feel version, where BOX_VIEWPORT
    // asks the viewport's own.
    const int found = kind == BOX_VIEWPORT ? vp->getBounds(box)
                                           : vp->UI_Feel::getBounds(box);
    if (!found)
        unitBox(box);
    return 1;
}

// Homing and framing ----------------------------------------------------------------

int DM_ViewState::planeFor(DM_Viewport *vp)
{
    return vp && vp->isOrthoOnly() ? vp->planeCode() : defaultPlane();
}

void DM_ViewState::linkedHome(const UT_BoundingBox &box, int final,
                              DM_Viewport *ref)
{
    const int refType = ref->getType();
    const int plane = ref->planeCode();
    DM_ViewportList &vps = getOwner()->viewports();
    for (int i = vps.entries(); i-- > 0;) {
        DM_Viewport *vp = vps(i);
        if (!vp || !vp->isOrthoOnly())
            continue;
        // Framed with the reference's plane code, not the viewport's own, because turnToOwnView
        // starts from the reference's direction.
        vp->frameBox(box, plane);
        if (vp->getType() == refType)
            continue;
        turnToOwnView(vp->getViewState(), refType, vp->getType());
        if (final)
            vp->notifyViewChanged(nullptr, 1);
    }
}

void DM_ViewState::homeOn(const UT_BoundingBox &box, int final,
                          DM_Viewport *vp)
{
    // In the linked case the whole group is homed and redrawn, so finishMove is not reached.
    if (linkedOrtho(vp)) {
        linkedHome(box, final, vp);
        redrawOrthoViews();
        return;
    }
    vp->frameBox(box, planeFor(vp));
    finishMove(final, vp);
}

void DM_ViewState::frameOn(const UT_BoundingBox &box, int final,
                           DM_Viewport *vp)
{
    GR_ViewState &vs = vp->getViewState();
    // Copied before frameBox, which may set a rotation of its own.
    const UT_Matrix3 kept(vs.block().rotation);
    vp->frameBox(box, planeFor(vp));
    // The viewing direction stays: only the position follows the box.
    vs.block().rotation = kept;
    setCameraChanged(vs);
    finishMove(final, vp);
}

void DM_ViewState::homeBox(const UT_BoundingBox &box, int final,
                           DM_Viewport *vp)
{
    if (vp)
        homeOn(box, final, vp);
}

void DM_ViewState::frameBox(const UT_BoundingBox &box, int final,
                            DM_Viewport *vp)
{
    if (vp)
        frameOn(box, final, vp);
}

void DM_ViewState::home(int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    UT_BoundingBox box;
    boxFor(BOX_VIEWPORT, vp, box);
    homeOn(box, final, vp);
}

void DM_ViewState::homeContents(int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    UT_BoundingBox box;
    boxFor(BOX_CONTENTS, vp, box);
    homeOn(box, final, vp);
}

void DM_ViewState::homeSelected(int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    UT_BoundingBox box;
    if (!boxFor(BOX_SELECTED, vp, box)) {
        homeContents(final, vp);
        return;
    }
    homeOn(box, final, vp);
}

void DM_ViewState::frame(int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    UT_BoundingBox box;
    boxFor(BOX_VIEWPORT, vp, box);
    frameOn(box, final, vp);
}

void DM_ViewState::frameContents(int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    UT_BoundingBox box;
    boxFor(BOX_CONTENTS, vp, box);
    frameOn(box, final, vp);
}

void DM_ViewState::frameSelected(int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    UT_BoundingBox box;
    if (!boxFor(BOX_SELECTED, vp, box)) {
        frameContents(final, vp);
        return;
    }
    frameOn(box, final, vp);
}

// Linked viewports are homed on one box, so the viewport that needs the widest view becomes the
// reference and its box is used for all. A tie goes to the one met first, which has the higher
// index, since the loop runs down.
void DM_ViewState::homeOrthoViews(int redraw)
{
    DM_ViewportList &vps = getOwner()->viewports();
    DM_Viewport *ref = nullptr;
    UT_BoundingBox refBox;
    // Below any real width, so that a box of width 0 can still be chosen.
    float best = -1.0f;
    for (int i = vps.entries(); i-- > 0;) {
        DM_Viewport *vp = vps(i);
        if (!vp || !vp->isOrthoOnly())
            continue;
        UT_BoundingBox box;
        // The extent of the unit box, from -1 to 1, used when the viewport has no bounds.
        float w = 2.0f, h = 2.0f;
        const int has = vp->getBounds(box);
        if (has)
            planeExtent(box, vp->getType(), w, h);
        // The width the box needs at the viewport's aspect, the whole
        // pixels of width per pixel of height: a box narrower than that is
        // framed by its height.
        const int ph = vp->paneHeight();
        const int aspect = ph > 0 ? vp->paneWidth() / ph : 1;
        // A 900 by 400 pane has aspect 2; a box 3 wide and 4 high gives 0.75, below 2, so it
        // counts as 8 wide. The test on h also keeps a flat box from dividing by zero.
        if (h > 0.0f && w / h < float(aspect))
            w = float(aspect) * h;
        if (w > best) {
            best = w;
            ref = vp;
            if (has)
                refBox = box;
            else
                unitBox(refBox);
        }
    }
    if (!ref)
        return;
    linkedHome(refBox, 1, ref);
    if (redraw)
        redrawOrthoViews();
}

void DM_ViewState::homeAll()
{
    DM_SceneManager *scene = getOwner();
    DM_ViewportList &vps = scene->viewports();
    if (scene->getLinkOrthos()) {
        // Once for the whole group, as home() on each linked viewport would run linkedHome for all
        // of them every time. The 0 leaves the redraw to the end.
        homeOrthoViews(0);
        for (int i = vps.entries(); i-- > 0;)
            if (vps(i) && vps(i)->getType() == DM_VIEW_PERSPECTIVE)
                home(1, vps(i));
    } else {
        for (int i = vps.entries(); i-- > 0;) {
            if (!vps(i))
                break;
            home(1, vps(i));
        }
    }
    scene->redrawViewports(1, DM_VIEW_ALL, nullptr, nullptr, 0);
}

// Projection and shading ----------------------------------------------------------------

void DM_ViewState::setOrtho(int ortho, int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    // Set even when the projection turns out to be the same already.
    setViewMoving(final);
    GR_ViewState &vs = vp->getViewState();
    if (vs.isOrtho() == (ortho & 1))
        return;
    vs.setOrtho(ortho & 1);
    vp->notifyViewChanged(nullptr, 1);
}

// Display mode 2 wins over the hidden-wire flag: 2 for that mode, else 1 with the flag and 0
// without.
int DM_ViewState::currentShading(DM_Viewport *vp)
{
    const GR_ViewState &vs = vp->getViewState();
    if (vs.getDisplayMode() == 2)
        return 2;
    return (vs.wordB & GR_B_HIDDEN_WIRE) ? 1 : 0;
}

void DM_ViewState::setShading(int mode, int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    setViewMoving(final);
    if (currentShading(vp) != mode) {
        GR_ViewState &vs = vp->getViewState();
        if (mode == 1)
            vs.wordB |= GR_B_HIDDEN_WIRE;
        else
            vs.wordB &= ~uint32_t(GR_B_HIDDEN_WIRE);
        // Modes 0 and 1 both use display mode 1 and differ only in the flag.
        vs.setDisplayMode(short(mode == 0 || mode == 1 ? 1 : 2));
    }
    vp->requestViewRedraw(1, 1);
}

// Camera moves ---------------------------------------------------------------------------

void DM_ViewState::dolly(int pixels, int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    setViewMoving(final);
    vp->getViewState().dolly(float(pixels));
    finishMove(final, vp);
}

void DM_ViewState::zoom(int pixels, int final, DM_Viewport *vp)
{
    if (!vp)
        return;
    setViewMoving(final);
    if (linkedOrtho(vp)) {
        DM_ViewportList &vps = getOwner()->viewports();
        for (int i = vps.entries(); i-- > 0;)
            if (vps(i) && vps(i)->isOrthoOnly())
                vps(i)->getViewState().zoom(float(pixels));
        // Only the viewport being dragged notifies; the others are just redrawn.
        if (final)
            vp->notifyViewChanged(nullptr, 1);
        redrawOrthoViews();
        return;
    }
    vp->getViewState().zoom(float(pixels));
    finishMove(final, vp);
}

// Keeps the larger part of the move. (10, 4) lies at about 22 degrees and loses dy, (-10, 4) at
// about 158 and loses dy too, (3, -8) at about 69 and loses dx. Exactly 45 degrees counts as
// horizontal.
void DM_ViewState::constrainMove(int &dx, int &dy)
{
    if (dx == 0)
        return;
    const double a = std::fabs(std::atan2(double(dy), double(dx)));
    if (a <= theHalfPi / 2.0 || a >= 1.5 * theHalfPi)
        dy = 0;
    else
        dx = 0;
}

void DM_ViewState::scroll(int dx, int dy, int constrain, int final,
                          DM_Viewport *vp)
{
    if (!vp)
        return;
    setViewMoving(final);
    if (constrain)
        constrainMove(dx, dy);
    if (linkedOrtho(vp)) {
        const int ref = vp->getType();
        DM_ViewportList &vps = getOwner()->viewports();
        for (int i = vps.entries(); i-- > 0;) {
            DM_Viewport *o = vps(i);
            if (!o || !o->isOrthoOnly())
                continue;
            const int type = o->getType();
            // Each other view follows along the axis it shares with the dragged one. Dragging the
            // top view by (5, 3) moves the front view by (5, 0), as both have x across, and the
            // right view by (3, 0), as z runs up the one and across the other. Dragging the right
            // view by (5, 3) moves the top view by (0, 5) and the front view by (0, 3).
            int mx = 0, my = 0;
            if (type == ref) {
                mx = dx;
                my = dy;
            } else if (ref == DM_VIEW_TOP) {
                mx = type == DM_VIEW_FRONT ? dx : dy;
            } else if (ref == DM_VIEW_FRONT) {
                if (type == DM_VIEW_TOP)
                    mx = dx;
                else
                    my = dy;
            } else if (ref == DM_VIEW_RIGHT) {
                my = type == DM_VIEW_TOP ? dx : dy;
            }
            o->getViewState().track(float(mx), float(my));
        }
        if (final)
            vp->notifyViewChanged(nullptr, 1);
        redrawOrthoViews();
        return;
    }
    vp->getViewState().track(float(dx), float(dy));
    finishMove(final, vp);
}

void DM_ViewState::tumble(int dx, int dy, int constrain, int final,
                          DM_Viewport *vp, int)
{
    if (!vp)
        return;
    setViewMoving(final);
    if (constrain)
        constrainMove(dx, dy);
    vp->getViewState().tumbleFromStart(float(dx), float(dy), 1);
    finishMove(final, vp);
}

void DM_ViewState::roll(int delta, int snap, int axis, int final,
                        DM_Viewport *vp, int)
{
    if (!vp)
        return;
    setViewMoving(final);
    float angle = float(delta);
    if (snap) {
        // Pixels add up over calls until they reach the threshold, then one step is turned and the
        // rest is kept: 3 pixels past it leave 3, and 3 past it the other way leave -3. A call
        // turns at most one step, however large delta is.
        int &acc = sharedState().rollAccumulator;
        acc += delta;
        if (std::abs(acc) < DM_ROLL_SNAP_PIXELS)
            return;
        angle = acc > 0 ? DM_ROLL_SNAP_DEGREES : -DM_ROLL_SNAP_DEGREES;
        acc += acc > 0 ? -DM_ROLL_SNAP_PIXELS : DM_ROLL_SNAP_PIXELS;
    }
    if (axis == 1 || axis == 2 || axis == 4)
        vp->getViewState().rotate(axis, angle);
    finishMove(final, vp);
}

// Memories ---------------------------------------------------------------------------------

SI_MemoryButtons *DM_ViewState::getMemoryGadget()
{
    if (!myMemoryGadget) {
        myMemoryGadget.reset(new SI_MemoryButtons(0, 1, 0, 0, 9, 10));
        // The parts exist at once, so that memory keys work before the
        // strip is first shown.
        myMemoryGadget->buildParts();
        myMemoryGadget->attach(&viewCollection(), this);
    }
    return myMemoryGadget.get();
}

// The caller owns the new record and gives it back through freeMemory. Null when no viewport is
// active.
DM_MemoryRecord *DM_ViewState::saveMemory()
{
    DM_Viewport *vp = getOwner()->getActive();
    if (!vp)
        return nullptr;
    return new DM_ViewMemory(vp->getType(), vp->getViewState());
}

void DM_ViewState::freeMemory(DM_MemoryRecord *memory) { delete memory; }

// The closing setShading is given the mode already in force, so this class's version only clears
// viewMoving and asks for a redraw.
int DM_ViewState::restoreMemory(DM_MemoryRecord *record)
{
    DM_ViewMemory *memory = dynamic_cast<DM_ViewMemory *>(record);
    DM_Viewport *vp = getOwner()->getActive();
    // The cast gives null for a record of another kind, which is refused before anything changes.
    if (!memory || !memory->viewState || !vp)
        return 0;
    // The type is changed first, so that the saved state, assigned after it, has the last word on
    // the camera.
    if (vp->getType() != memory->viewType)
        vp->changeViewType(nullptr, memory->viewType);
    vp->getViewState() = *memory->viewState;
    vp->notifyViewChanged(nullptr, 1);
    vp->notifyDisplayChanged(nullptr, 1);
    // Derived tools bring their shading buttons in step.
    setShading(currentShading(vp), 1, vp);
    return 1;
}
