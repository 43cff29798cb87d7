/*
 * Turns mouse drags, dialog buttons and timer ticks into changes of a viewport's camera, and keeps
 * the buttons in step with the view. Mouse events enter through handleMouseEvent, which picks an
 * operation from button and modifiers; dialog values and ticks enter through handleButtonEvent. A
 * box zoom takes a detour: the overlay feel writes its corners into a value, and boxChanged zooms
 * on release. The tools share one record of averages, last buttons, cursor and button owner, so
 * what one tool leaves there the next one sees. A press has to come before its drags, since it
 * resets the cursor and has the averages cleared.
 */
#include "viewer/DM_ViewButtonState.h"

#include "si/SI_DragBox.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Value.h"
#include "viewer/DM_SceneManager.h"
#include "viewer/DM_Viewport.h"
#include "viewer/DM_Workbench.h"

#include <cmath>
#include <cstdlib>

namespace {

// The cursor names are compared by address, not by text, in showCursorOnce and handleMouseEvent,
// so callers have to pass these constants and not equal strings of their own.
const char *const theZoomCursor = "DM_viewZoom";
const char *const theDollyCursor = "DM_viewDolly";
const char *const theScrollCursor = "DM_viewScroll";
const char *const theTumbleCursor = "DM_viewTumble";


// The overlay of a box zoom: the standard drag box, which draws the
// outline while the button is down; it tells the tool of the press (data
// 3) and of the release (data 1) through the tool's value, the box's
// corners in pane pixels from the lower left.
class DM_ZoomBox : public SI_DragBox {
public:
    explicit DM_ZoomBox(UI_Value *value) : SI_DragBox(-1), myTarget(value)
    {
        setOverlay(1);
    }
    const char *className() const override { return "DM_ZoomBox"; }
    void beginPress(UI_Event *e) override
    {
        if (!e)
            return;
        // The base class takes the press first, since send reads the box it leaves behind.
        SI_DragBox::beginPress(e);
        send(3);
    }
    void loseFocus(UI_Event *e) override
    {
        if (!e)
            return;
        SI_DragBox::loseFocus(e);
        // This report makes boxChanged zoom the view and take the overlay down; a null event
        // returns before it.
        send(1);
    }

private:
    void send(int data)
    {
        // The drag box's pixels are the pane's, rows counted up from its
        // bottom as the window turns them, which is how the view's box zoom
        // counts them too: the corners go on as they are.
        int box[4] = {0, 0, 0, 0};
        getBoxValue().getValues(box, 4);
        if (myTarget) {
            myTarget->setValues(box, 4);
            myTarget->changed(this, data);
        }
    }
    // Not owned: it points to the tool's myBoxValue.
    UI_Value *myTarget;
};

// Goes by the viewport's type, not by its projection: a perspective viewport switched to
// orthographic gives 0 here and can still be tumbled.
int isOrthoType(const DM_Viewport *vp)
{
    const int t = vp->getType();
    return t == DM_VIEW_TOP || t == DM_VIEW_FRONT || t == DM_VIEW_RIGHT;
}

} // namespace

DM_ViewButtonShared &DM_ViewButtonState::buttonShared()
{
    static DM_ViewButtonShared theShared;
    return theShared;
}

// Drops the owner as well, so the next button event makes its tool the owner.
void DM_ViewButtonState::resetButtonShared() { buttonShared() = DM_ViewButtonShared(); }

DM_ViewButtonState::DM_ViewButtonState(DM_SceneManager *owner, int hotkey,
                                       const char *dialogDir, const char *name,
                                       const char *label,
                                       PRM_Template *templates, int doSetup)
    : DM_ViewState(owner, hotkey, name, label)
{
    if (doSetup)
        setup(dialogDir, templates);
    // From here on a change of the current viewport runs syncButtons. The owner is used untested,
    // so it must not be null.
    owner->currentViewportValue().addInterest(
        this, static_cast<UI_EventMethod>(&DM_ViewButtonState::syncButtons));
    const int noBox[4] = {0, 0, 0, 0};
    myBoxValue.setValues(noBox, 4);
    myBoxValue.addInterest(
        this, static_cast<UI_EventMethod>(&DM_ViewButtonState::boxChanged));
}

DM_ViewButtonState::~DM_ViewButtonState()
{
    // The timer and the values hold this object as their target, so these links are cut before it
    // goes; a later tick or change would otherwise call a dead object.
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
    getOwner()->currentViewportValue().removeInterest(this);
    myBoxValue.removeInterest(this);
    for (UI_Value *v : myButtonValues)
        if (v)
            v->removeInterest(this);
    DM_ViewButtonShared &s = buttonShared();
    // The shared record outlives the tool. With the scene cleared too, the next button event finds
    // a different scene and claims the buttons, instead of being turned away by a stale owner.
    if (s.owner == this) {
        s.owner = nullptr;
        s.ownerScene = nullptr;
    }
    // Viewports and the parent feel hold plain pointers to the box, which myBox deletes after this
    // body ends, so they have to let go of it first.
    if (myBox) {
        DM_ViewportList &vps = getOwner()->viewports();
        for (int i = 0; i < vps.entries(); i++)
            if (vps(i) && vps(i)->getOverlayFeel() == myBox.get())
                vps(i)->setOverlayFeel(nullptr, 1);
        if (UI_Feel *p = myBox->getParentFeel())
            p->removeChild(myBox.get());
    }
}

// Entering and leaving ---------------------------------------------------------------

int DM_ViewButtonState::enter(int mode)
{
    if (DM_ViewState::enter(mode) < 0)
        return -1;
    // While viewing, the construction plane is hidden and its toggle
    // ignored.
    if (DM_Workbench *wb = dynamic_cast<DM_Workbench *>(getOwner())) {
        // Both settings are read before either is changed, and in overlay mode too, where the
        // plane is left alone, because exit writes them back whatever the mode was.
        setFlag(FLAG_SAVED_PLANE, wb->isPlaneOn());
        setFlag(FLAG_SAVED_ENABLE, wb->isPlaneToggleEnabled());
        if (mode != DM_STATE_OVERLAY) {
            wb->enablePlaneToggle(1);
            wb->setPlaneOn(0);
            wb->enablePlaneToggle(0);
        }
    }
    return 0;
}

void DM_ViewButtonState::exit()
{
    if (DM_Workbench *wb = dynamic_cast<DM_Workbench *>(getOwner())) {
        wb->enablePlaneToggle(hasFlag(FLAG_SAVED_ENABLE));
        wb->setPlaneOn(hasFlag(FLAG_SAVED_PLANE));
    }
    DM_ViewState::exit();
}

// Buttons ------------------------------------------------------------------------------

void DM_ViewButtonState::bindButton(UI_Feel *feel, UI_Value *value, int index)
{
    if (index < 0 || index >= DM_VBUTTON_COUNT)
        return;
    // A slot can be bound again: the old value stops reporting here, before the pointer to it is
    // overwritten. A null value just unbinds the slot.
    if (myButtonValues[index])
        myButtonValues[index]->removeInterest(this);
    myButtonFeels[index] = feel;
    myButtonValues[index] = value;
    if (value)
        value->addInterest(this, static_cast<UI_EventMethod>(
                                     &DM_ViewButtonState::handleButtonEvent));
}

UI_Value *DM_ViewButtonState::getButtonValue(int index) const
{
    return index >= 0 && index < DM_VBUTTON_COUNT ? myButtonValues[index]
                                                  : nullptr;
}

void DM_ViewButtonState::syncButtons(UI_Event *)
{
    DM_Viewport *vp = getOwner()->getCurrent();
    if (!vp)
        return;
    // Only a differing value is set and announced, so moving to a viewport with the same shading
    // and projection causes no button events.
    auto follow = [this](UI_Value *v, int want) {
        if (v && v->getInt() != want) {
            v->setValue(want);
            v->changed(this, 1);
        }
    };
    follow(myButtonValues[DM_VBUTTON_SHADING], currentShading(vp));
    follow(myButtonValues[DM_VBUTTON_ORTHO], vp->getViewState().isOrtho());
}

void DM_ViewButtonState::setOrtho(int ortho, int final, DM_Viewport *vp)
{
    DM_ViewState::setOrtho(ortho, final, vp);
    UI_Value *v = myButtonValues[DM_VBUTTON_ORTHO];
    // When the change came from the button itself, handleButtonEvent passed in the value's own
    // number, so the two are equal and no second announcement goes out. A change from elsewhere
    // reaches the button here.
    if (v && v->getInt() != ortho) {
        v->setValue(ortho);
        v->changed(this, 1);
    }
}

void DM_ViewButtonState::setShading(int mode, int final, DM_Viewport *vp)
{
    DM_ViewState::setShading(mode, final, vp);
    UI_Value *v = myButtonValues[DM_VBUTTON_SHADING];
    if (v && v->getInt() != mode) {
        v->setValue(mode);
        v->changed(this, 1);
    }
    // Whoever sets the shading takes the buttons: other tools of the same scene then ignore button
    // events and ticks in handleButtonEvent until the owner changes.
    buttonShared().owner = this;
    buttonShared().ownerScene = getOwner();
}

int DM_ViewButtonState::defaultPlane()
{
    UI_Value *home = myButtonValues[DM_VBUTTON_HOME];
    return home ? home->getInt() : 3;
}

int DM_ViewButtonState::planeFor(DM_Viewport *vp)
{
    return vp && isOrthoType(vp) ? vp->planeCode() : defaultPlane();
}

int DM_ViewButtonState::handleKey(UI_Event *event, DM_Viewport *vp)
{
    // The code comes from the event's value or, without one, from its state; a null event counts
    // as key 0, which matches no letter below.
    const int key =
        event ? (event->value ? event->value->getInt() : event->state.key) : 0;
    // Homing, framing and the orthographic toggle end a running tumble
    // or roll; the key code must be the plain letter (a key with modifier
    // bits is another key).
    for (int k : {'F', 'G', 'H', 'f', 'g', 'h', 'o'})
        if (key == k) {
            // Comes before the base class acts on the key, or the next tick would turn the view
            // that was just homed or framed.
            stopMomentum(vp);
            break;
        }
    return DM_ViewState::handleKey(event, vp);
}

// Momentum -------------------------------------------------------------------------------

void DM_ViewButtonState::startMomentumTimer(int ms)
{
    if (UI_Manager *m = getManager())
        m->addTimer(this, ms,
                    static_cast<UI_EventMethod>(&DM_ViewButtonState::momentumTick));
}

void DM_ViewButtonState::momentumTick(UI_Event *)
{
    // Ticks go through handleButtonEvent to meet the same owner test as the buttons: a tool that
    // has lost them drops the tick, and as the timer is one-shot, no further one is armed.
    UI_Event tick(UI_TIMER, this, this);
    handleButtonEvent(&tick);
}

void DM_ViewButtonState::stopMomentum(DM_Viewport *vp)
{
    if (UI_Manager *m = getManager())
        m->removeTimer(this);
    // The mouse handler calls this for every event it takes up; with nothing running it ends here,
    // so the viewport hears of a final change only when momentum was really cut off.
    if (myRunningOp == DM_OP_NONE)
        return;
    myRunningOp = DM_OP_NONE;
    if (vp)
        vp->notifyViewChanged(nullptr, 1);
}

void DM_ViewButtonState::tumble(int dx, int dy, int constrain, int final,
                                DM_Viewport *vp, int track)
{
    if (!vp)
        return;
    DM_ViewButtonShared &s = buttonShared();
    if (hasFlag(FLAG_FRESH_PRESS))
        s.averageX = s.averageY = 0;
    if (constrain)
        constrainMove(dx, dy);
    int momentum = 0;
    // Ticks must not feed the averages: while momentum runs this test fails, so they stay as the
    // release left them and the steps are all alike.
    if (track && myRunningOp == DM_OP_NONE) {
        // The average leans to the latest moves: from 0, two moves of 12 give 6 and then 9. A
        // release with 0 would bring it to 4, which is not above 4 and starts no momentum.
        s.averageX = short((s.averageX + dx) / 2);
        s.averageY = short((s.averageY + dy) / 2);
        momentum = final && (std::abs(s.averageX) > 4 || std::abs(s.averageY) > 4);
    }
    // A release that passes into momentum still counts as moving; only one that ends the motion
    // gives 0.
    getOwner()->pointerState().viewMoving = (final && !momentum) ? 0 : 1;
    GR_ViewState &vs = vp->getViewState();
    if (myRunningOp == DM_OP_TUMBLE) {
        // Each step turns by half the average movement plus one, and the
        // one-shot timer is armed again for the next.
        vs.tumbleFromStart(float(s.averageX / 2 + 1), float(s.averageY / 2 + 1), 1);
        startMomentumTimer(DM_MOMENTUM_TIMER_MS);
    } else {
        // A drag turns the view by the whole movement since its press, as
        // one turn about one axis; the final event ends the drag's sum.
        vs.tumbleFromStart(float(dx), float(dy), final);
        if (momentum) {
            myRunningOp = DM_OP_TUMBLE;
            startMomentumTimer(DM_MOMENTUM_TIMER_MS);
        }
        if (final)
            vp->notifyViewChanged(nullptr, 1);
    }
    vp->requestViewRedraw(1, 1);
}

void DM_ViewButtonState::roll(int delta, int snap, int op, int final,
                              DM_Viewport *vp, int track)
{
    if (!vp)
        return;
    DM_ViewButtonShared &s = buttonShared();
    if (hasFlag(FLAG_FRESH_PRESS))
        s.averageRoll = 0;
    int momentum = 0;
    if (track && myRunningOp == DM_OP_NONE) {
        s.averageRoll = short((s.averageRoll + delta) / 2);
        momentum = final && std::abs(s.averageRoll) > 4;
    }
    getOwner()->pointerState().viewMoving = (final && !momentum) ? 0 : 1;
    float step;
    // The second test matters when no operation is given: DM_OP_NONE equals an idle myRunningOp
    // and would pass for a tick.
    if (myRunningOp == op && op != DM_OP_NONE) {
        startMomentumTimer(DM_MOMENTUM_TIMER_MS);
        step = float(s.averageRoll / 2 + 1);
    } else {
        if (snap) {
            // Snapped roll gathers pixels until 80 are reached, takes one step and keeps the rest:
            // 50 held plus 40 makes 90, one step and 10 left. One event gives at most one step, so
            // 200 leaves 120 for later events.
            int acc = s.rollAccumulator + delta;
            if (std::abs(acc) < DM_BUTTON_ROLL_SNAP_PIXELS) {
                s.rollAccumulator = short(acc);
                return;
            }
            if (acc > 0) {
                step = DM_ROLL_SNAP_DEGREES;
                acc -= DM_BUTTON_ROLL_SNAP_PIXELS;
            } else {
                step = -DM_ROLL_SNAP_DEGREES;
                acc += DM_BUTTON_ROLL_SNAP_PIXELS;
            }
            s.rollAccumulator = short(acc);
        } else {
            step = float(delta);
            // A release that starts momentum turns by the average, not by its own delta: an
            // average of 14 and a delta of 4 give 9, so the view turns by 9 and then by 9 / 2 + 1
            // = 5 at each tick.
            if (momentum) {
                step = float(s.averageRoll);
                if (s.averageRoll != 0) {
                    myRunningOp = op;
                    startMomentumTimer(DM_MOMENTUM_TIMER_MS);
                }
            }
        }
        if (final)
            vp->notifyViewChanged(nullptr, 1);
    }
    // The axis is a one-bit code: 1, 2 or 4 for the three rolls. Another operation gives 0, which
    // leaves the camera alone but still asks for a redraw.
    const int axis = op == DM_OP_ROLL_X   ? 1
                     : op == DM_OP_ROLL_Y ? 2
                     : op == DM_OP_ROLL_Z ? 4
                                          : 0;
    if (axis)
        vp->getViewState().rotate(axis, step);
    vp->requestViewRedraw(1, 1);
}

// Mouse -------------------------------------------------------------------------------

void DM_ViewButtonState::showCursorOnce(const char *name, int final)
{
    DM_ViewButtonShared &s = buttonShared();
    // On release handleMouseEvent has just put the state's own cursor back, and a tool cursor must
    // not replace it.
    if (final || s.cursor == name)
        return;
    s.cursor = name;
    showCursor(name);
}

void DM_ViewButtonState::showOperation(int op, int pressed)
{
    buttonShared().shownOp = op;
    if (op < 0 || op >= DM_VBUTTON_COUNT || !myButtonFeels[op])
        return;
    myButtonFeels[op]->flags().set(UI_FEEL_ARMED, pressed);
    myButtonFeels[op]->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
}

int DM_ViewButtonState::handleMouseEvent(UI_Event *event)
{
    DM_Viewport *vp = getOwner()->getActive();
    if (!event || !event->value || !vp)
        return 0;
    DM_ViewButtonShared &s = buttonShared();
    const int shown = s.shownOp;
    // When the modifiers change during a drag, another operation may follow, so the lit button
    // goes out first: with Ctrl pressed in a left drag, the tumble button is disarmed before the
    // roll button is armed.
    if (event->state.modifiers != (s.buttonsAndMods & 0xFFFF) && shown >= 0 &&
        shown < DM_VBUTTON_COUNT && myButtonFeels[shown]) {
        myButtonFeels[shown]->flags().set(UI_FEEL_ARMED, 0);
        myButtonFeels[shown]->requestRedraw(UI_REDRAW_QUEUE_INPLACE);
    }
    setFlag(FLAG_FRESH_PRESS, 0);
    const int final = event->data == DM_ACTION_RELEASE;
    if (final) {
        showStateCursor();
        // A release is handled with the buttons and modifiers of the event before it, so that it
        // ends the operation that was running. If Ctrl is let go just before the button, a roll
        // still ends as a roll.
        event->state.buttons = uint16_t(s.buttonsAndMods >> 16);
        event->state.modifiers = uint16_t(s.buttonsAndMods & 0xFFFF);
    } else if (event->data == DM_ACTION_PRESS) {
        s.cursor = nullptr;
        setFlag(FLAG_FRESH_PRESS, 1);
    }
    // Buttons go in the high 16 bits and modifiers in the low 16: buttons 2 with modifiers 1 are
    // kept as 0x00020001.
    s.buttonsAndMods =
        unsigned(event->state.buttons) << 16 | unsigned(event->state.modifiers);
    s.shownOp = -1;
    stopMomentum(vp);

    float move[2] = {0, 0};
    event->value->getValues(move, 2);
    const int dx = int(move[0]), dy = int(move[1]);
    const int mods = event->state.modifiers;
    int op = -1;
    switch (event->state.buttons) {
    case UI_BUTTON_LEFT:
        if (isOrthoType(vp))
            return 0;
        // The press cleared the cursor, so the first event only shows the tumble cursor and turns
        // nothing; later drags find it shown and turn the view. A release passes in either case,
        // so the drag is always finished.
        if (final || s.cursor == theTumbleCursor) {
            if (!(mods & UI_MOD_CTRL)) {
                op = DM_VBUTTON_TUMBLE;
                tumble(dx, dy, 0, final, vp, 0);
            } else {
                op = DM_VBUTTON_ROLL;
                roll(dx + dy, 0, DM_OP_ROLL_Z, final, vp, 0);
            }
        } else {
            showCursorOnce(theTumbleCursor, final);
        }
        break;
    case UI_BUTTON_MIDDLE:
        if (event->data == DM_ACTION_PRESS) {
            // Decided at the press alone: pressing or letting go of Ctrl later in the drag does
            // not switch between box zoom and the other operations.
            setFlag(FLAG_BOX_ZOOM, (mods & UI_MOD_CTRL) != 0);
            if (hasFlag(FLAG_BOX_ZOOM)) {
                if (!myBox)
                    myBox.reset(new DM_ZoomBox(&myBoxValue));
                getOwner()->pointerState().viewMoving = 1;
                // Pins the viewport, so that boxChanged zooms this one even if another is active
                // by the release.
                setFixedViewport(vp);
                vp->setOverlayFeel(myBox.get(), 1);
                myBox->beginPress(event);
                return 1;
            }
        }
        if (hasFlag(FLAG_BOX_ZOOM)) {
            getOwner()->pointerState().viewMoving = final ? 0 : 1;
            return 1;
        }
        // Dolly needs a perspective viewport that is not switched to orthographic. Alt chooses
        // zoom even there.
        if (vp->getType() == DM_VIEW_PERSPECTIVE && !vp->getViewState().isOrtho() &&
            !(mods & UI_MOD_ALT)) {
            showCursorOnce(theDollyCursor, final);
            op = DM_VBUTTON_DOLLY;
            dolly(dx + dy, final, vp);
        } else {
            showCursorOnce(theZoomCursor, final);
            op = DM_VBUTTON_ZOOM;
            zoom(dx + dy, final, vp);
        }
        break;
    case UI_BUTTON_RIGHT:
        showCursorOnce(theScrollCursor, final);
        op = DM_VBUTTON_SCROLL;
        scroll(dx, dy, (mods & UI_MOD_CTRL) != 0, final, vp);
        break;
    default: return 0;
    }
    if (op >= 0)
        showOperation(op, !final);
    return 1;
}

void DM_ViewButtonState::boxChanged(UI_Event *event)
{
    if (!event || !event->value)
        return;
    DM_Viewport *vp = getFixedViewport() ? getFixedViewport() : getOwner()->getActive();
    if (!vp)
        return;
    const int release = event->data == DM_ACTION_RELEASE;
    getOwner()->pointerState().viewMoving = release ? 0 : 1;
    if (!release) {
        // The box follows the pointer; the view moves once, to the box
        // that was let go: a zoom at every report would compound (each one
        // rescales the view the last left), and the press's one-pixel box
        // would already halve the window. The box zoom also stays marked
        // until the release, so the drag's own events are not taken for a
        // dolly.
        vp->requestViewRedraw(1, 1);
        return;
    }
    int box[4] = {0, 0, 0, 0};
    event->value->getValues(box, 4);
    vp->getViewState().boxZoom(short(box[0]), short(box[1]), short(box[2]),
                               short(box[3]));
    // Another feel may have become the overlay since the press; only the box itself is taken down.
    if (vp->getOverlayFeel() == myBox.get())
        vp->setOverlayFeel(nullptr, 1);
    vp->notifyViewChanged(nullptr, 1);
    vp->requestViewRedraw(1, 1);
    setFlag(FLAG_BOX_ZOOM, 0);
}

// Button values and the momentum timer --------------------------------------------------

void DM_ViewButtonState::handleButtonEvent(UI_Event *event)
{
    if (!event)
        return;
    DM_ViewButtonShared &s = buttonShared();
    // The first event from another scene moves the buttons to this tool. Within one scene the
    // owner stays, and the other tools return below, so one click is not carried out twice.
    if (s.ownerScene != getOwner()) {
        s.owner = this;
        s.ownerScene = getOwner();
    }
    if (s.owner && s.owner != this)
        return;
    DM_Viewport *vp = getOwner()->getCurrent();
    if (event->type == UI_TIMER) {
        // Returning without arming the timer lets momentum die out when the current viewport is
        // not a perspective one.
        if (!vp || vp->getType() != DM_VIEW_PERSPECTIVE)
            return;
        if (myRunningOp == DM_OP_TUMBLE)
            tumble(0, 0, 0, 0, vp, 0);
        else if (myRunningOp >= DM_OP_ROLL_X && myRunningOp <= DM_OP_ROLL_Z)
            roll(0, 0, myRunningOp, hasFlag(FLAG_FINAL_ROLL), vp, 0);
        else
            stopMomentum(vp);
        return;
    }
    if (!event->value)
        return;
    int final = 0;
    switch (event->data) {
    case DM_ACTION_RELEASE:
        stopMomentum(vp);
        setFlag(FLAG_FRESH_PRESS, 0);
        final = 1;
        break;
    case DM_ACTION_DRAG: setFlag(FLAG_FRESH_PRESS, 0); break;
    case DM_ACTION_PRESS:
        stopMomentum(vp);
        setFlag(FLAG_FRESH_PRESS, 1);
        myRunningOp = DM_OP_NONE;
        break;
    default: return;
    }
    // Tested only after the switch, so that a press or release still updates the flags and stops
    // momentum when there is no current viewport.
    if (!vp)
        return;
    UI_Value *v = event->value;
    if (v == myButtonValues[DM_VBUTTON_ORTHO]) {
        if (vp->getType() == DM_VIEW_PERSPECTIVE)
            setOrtho(v->getInt(), final, vp);
    } else if (v == myButtonValues[DM_VBUTTON_HOME]) {
        home(final, vp);
    } else if (v == myButtonValues[DM_VBUTTON_SHADING]) {
        setShading(v->getInt(), final, vp);
    }
}
