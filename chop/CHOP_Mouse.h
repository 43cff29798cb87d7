// The Mouse operator: the pointer position normalised to the screen (the
// centre 0, the longer side spanning -1 to 1, Y up), one channel per mouse
// button and one that adds up the wheel. The input-event hub's callbacks
// store the latest values (main loop); cooks write them, one sample at a
// time or, time-sliced, as a ramp from the last cooked position.
#pragma once

#include "chop/CHOP_Interactive.h"
#include "prm/PRM_Template.h"

struct UI_HubRecord;

PRM_Template *CHOPgetMouseTemplates();
// The Active menu: "off" "Off", "on" "On", "play" "While Playing".
class PRM_ChoiceList;
PRM_ChoiceList &CHOPactiveMenu();

class CHOP_MouseState : public CHOP_State {
public:
    explicit CHOP_MouseState(const char *name) : CHOP_State(name, -1) {}
    bool restart() override
    {
        setIndex(-1);
        myLastX = myLastY = 0;
        return true;
    }
    float myLastX = 0;
    float myLastY = 0;
};

// Items of the Active menu (also of the Tablet operator).
enum CHOP_ActiveMode { CHOP_ACTIVE_OFF = 0, CHOP_ACTIVE_ON = 1, CHOP_ACTIVE_PLAYING = 2 };
static_assert(CHOP_ACTIVE_PLAYING == 2, "active modes keep their menu positions");

class CHOP_Mouse : public CHOP_Interactive {
public:
    CHOP_Mouse(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Mouse() override;

    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    void getLiveChannels(std::vector<std::string> &names, OP_Context &ctx) override;
    const char *getStateEntryName() const override { return "mouse"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    float getSliceRate() override;
    int isSteady() override { return 1; }
    int isAutoRecording() const override { return 1; }
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    // The hub's callbacks (data: the node); 0 when the event was ignored,
    // else the active mode.
    static int pointerCallback(int slot, void *node, const void *record, int playing,
                               int screenWidth, int screenHeight);
    static int wheelCallback(int slot, void *node, const void *record, int playing,
                             int screenWidth, int screenHeight);
    // A pointer record at normalised x, y; a key record (key not 0) never
    // counts as a change.
    int pointerEvent(float x, float y, int buttons, int key, int playing);
    // A wheel delta (120 a notch).
    int wheelEvent(int delta, int playing);

    float getX() const { return myX; }
    float getY() const { return myY; }
    float getWheel() const { return myWheel; }
    int getActiveMode() const { return myActive; }

private:
    // 1 when the hub's events are to be ignored (segment playback or a
    // locked node).
    int ignoresInput() const;
    void setExtends(float t);
    void readNames();

    int myBase = -1;
    int myActive = CHOP_ACTIVE_ON;
    float myX = 0, myY = 0;
    int myLeft = 0, myMiddle = 0, myRight = 0;
    float myWheel = 0;
    int myPointerSlot = -1;
    int myWheelSlot = -1;
    // The channel names of the last cook (kept so that a warm cook copies
    // no text).
    UT_String myNames[6];
};
