// The viewing tool of a viewer dialog: drags tumble, dolly, zoom, scroll
// and roll the active viewport's camera, a quick release of a tracked
// tumble or roll keeps it turning (momentum), Ctrl with the middle button
// zooms to a dragged box, and the dialog's view buttons (orthographic
// projection, home, shading) follow the current viewport.
//
// Momentum runs on a one-shot timer of one millisecond, armed again at
// every step; each step turns by half the average movement plus one.
#pragma once

#include "viewer/DM_ViewState.h"

#include <memory>

class PRM_Template;
class UI_Feel;

// Indices of the view buttons: the buttons the view data binds, and the
// feels that show the running mouse operation.
enum DM_ViewButton {
    DM_VBUTTON_ORTHO = 0,
    DM_VBUTTON_HOME = 1,
    DM_VBUTTON_DOLLY = 2,
    DM_VBUTTON_ZOOM = 3,
    DM_VBUTTON_SCROLL = 4,
    DM_VBUTTON_TUMBLE = 5,
    DM_VBUTTON_ROLL = 8,
    DM_VBUTTON_SHADING = 9,
    DM_VBUTTON_COUNT = 10
};

// The view operations momentum keeps running.
enum DM_MomentumOp {
    DM_OP_NONE = -1,
    DM_OP_TUMBLE = 5,
    DM_OP_ROLL_X = 6,
    DM_OP_ROLL_Y = 7,
    DM_OP_ROLL_Z = 8
};

// The delay of the momentum timer, in ms.
const int DM_MOMENTUM_TIMER_MS = 1;
// Pixels of snapped roll per 45-degree step of the view tool.
const int DM_BUTTON_ROLL_SNAP_PIXELS = 80;

// What every view-button state of the program shares: the operation being
// shown, the last event's buttons (high half) and modifiers (low half),
// the cursor last shown, the running averages of the movement, the roll
// snap accumulator and the state that last took the buttons.
struct DM_ViewButtonShared {
    int shownOp = -1;
    unsigned buttonsAndMods = 0;
    const char *cursor = nullptr;
    short averageX = 0, averageY = 0, averageRoll = 0;
    short rollAccumulator = 0;
    class DM_ViewButtonState *owner = nullptr;
    DM_SceneManager *ownerScene = nullptr;
};

class DM_ViewButtonState : public DM_ViewState {
public:
    DM_ViewButtonState(DM_SceneManager *owner, int hotkey,
                       const char *dialogDir, const char *name,
                       const char *label, PRM_Template *templates,
                       int doSetup);
    ~DM_ViewButtonState() override;
    const char *className() const override { return "DM_ViewButtonState"; }

    int enter(int mode) override;
    void exit() override;
    int handleMouseEvent(UI_Event *event) override;
    int handleKey(UI_Event *event, DM_Viewport *vp) override;

    void setOrtho(int ortho, int final, DM_Viewport *vp) override;
    int defaultPlane() override;
    int planeFor(DM_Viewport *vp) override;
    void setShading(int mode, int final, DM_Viewport *vp) override;
    void tumble(int dx, int dy, int constrain, int final, DM_Viewport *vp,
                int track) override;
    void roll(int delta, int snap, int op, int final, DM_Viewport *vp,
              int track) override;

    // Binds a dialog button: its feel and value (changes go to
    // handleButtonEvent).
    void bindButton(UI_Feel *feel, UI_Value *value, int index);
    UI_Value *getButtonValue(int index) const;
    // "shaded.val" and "ortho.val" follow the current viewport.
    void syncButtons(UI_Event *event = nullptr);
    void handleButtonEvent(UI_Event *event);
    void startMomentumTimer(int ms);
    void stopMomentum(DM_Viewport *vp);
    int getRunningOp() const { return myRunningOp; }
    // The box zoom's overlay feel (made on the first box zoom).
    UI_Feel *getBoxGadget() const { return myBox.get(); }
    void boxChanged(UI_Event *event);

    static DM_ViewButtonShared &buttonShared();
    static void resetButtonShared();

private:
    enum Flag {
        FLAG_FINAL_ROLL = 1,
        FLAG_BOX_ZOOM = 2,
        FLAG_FRESH_PRESS = 4,
        FLAG_SAVED_PLANE = 8,
        FLAG_SAVED_ENABLE = 16
    };
    void setFlag(int bit, int on) { myFlags = on ? myFlags | bit : myFlags & ~bit; }
    int hasFlag(int bit) const { return (myFlags & bit) != 0; }
    void showCursorOnce(const char *name, int final);
    void showOperation(int op, int pressed);
    void momentumTick(UI_Event *event);

    int myRunningOp = DM_OP_NONE;
    int myFlags = 0;
    std::unique_ptr<UI_Feel> myBox;
    UI_Value myBoxValue;
    UI_Feel *myButtonFeels[DM_VBUTTON_COUNT] = {};
    UI_Value *myButtonValues[DM_VBUTTON_COUNT] = {};
};
