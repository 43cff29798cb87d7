// The Pick operator: mouse picks in the 3D viewers as channels. It hears
// every viewer's pick events, decides by a rule whether its target object
// is on (hovered, clicked, dragged over ...), keeps the pointer's screen
// and camera position, the picked point's position and parametric values
// and the primitive's number, and writes them as one-sample channels.
#pragma once

#include "chop/CHOP_Node.h"
#include "prm/PRM_Template.h"

struct JEDI_PickEvent;

PRM_Template *CHOPgetPickTemplates();

// The State Type menu.
enum CHOP_PickStateType {
    CHOP_PICK_OFF = 0, CHOP_PICK_INSIDE, CHOP_PICK_PICKED, CHOP_PICK_ROLLOVER,
    CHOP_PICK_IN_RELEASE_IN, CHOP_PICK_IN_RELEASE_OUT, CHOP_PICK_OUT_RELEASE_IN,
    CHOP_PICK_OUT_RELEASE_OUT, CHOP_PICK_DRAG_IN, CHOP_PICK_DRAG_OVER, CHOP_PICK_DRAG_OUT,
    CHOP_PICK_OVER_VIEWPORT, CHOP_PICK_BUTTON_DOWN
};
static_assert(CHOP_PICK_BUTTON_DOWN == 12, "pick state types keep their menu positions");

class CHOP_Pick : public CHOP_Node {
public:
    CHOP_Pick(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_Pick() override;
    int cookMyChop(OP_Context &ctx) override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;
    void resyncToTime(float time) override;
    void forceCook() override;
    int interpolatesWhenRecording() const override { return 1; }
    int isAutoRecording() const override { return 1; }

    // One pick event of a viewer.
    void handleEvent(JEDI_PickEvent &event);
    // The values from input 1's channels at time (or the cleared values).
    void resetFromInput(float time);
    int getState() const { return myState; }

private:
    struct Values {
        float su = 0, sv = 0, cx = 0, cy = 0, x = 0, y = 0, z = 0, u = 0, v = 0;
    };
    // The targets named at time t.
    void readTargets(int report, float t);
    bool hitTest(JEDI_PickEvent &event);

    int myBase = -1;
    int myListener = -1;
    OP_Node *myObject = nullptr;
    OP_Node *myViewer = nullptr;
    int myMask = -1;
    int myState = 0;
    int myPrimitive = -1;
    Values myValues, myReference;
    int myHeld = 0;
    const void *myCapture = nullptr;
    int myHitAtPress = 0;
    int myHitNow = -1;
    unsigned myOutputs = ~0u;
    float myLastOutput = 0;
    float myLastTime = 1e30f;
    int myPreviousState = 0;
};
