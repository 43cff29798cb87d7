// The transport component: a strip of the four segment modes (Live, Play
// Segment, Record, Play Sequence) and a strip of six transport buttons.
// Every transport gadget shares the process-wide button and mode values,
// so all show the same state. The buttons move the playback time and set
// "playbackControl"; Record records a new preset with a count-in click
// once a bar.
#pragma once

#include "panels/GAD_Item.h"

class CHOP_Segment;
class CL_Clip;
class GAD_Panel;
class UI_Value;

// Where the count-in click goes: a clip played once at a level and a pan.
// Null (the start) plays nothing; the sound output installs itself here.
typedef void (*GAD_ClipOutput)(const CL_Clip &clip, float level, float pan);
void GADsetClipOutput(GAD_ClipOutput output);
GAD_ClipOutput GADgetClipOutput();

// The playback time, the manager's "TIME" (made when missing; null
// without a manager), and setting it with notification.
UI_Value *GADplaybackTimeValue();
float GADplaybackTime();
void GADsetPlaybackTime(float t, UI_Object *source);

// The count-in click: 1000 samples at 4000 per second, one track "a" of
// sin(200 n).
void GADmakeClickClip(CL_Clip &clip);

class GAD_TransportItem : public GAD_Item
{
public:
    GAD_TransportItem();
    ~GAD_TransportItem() override;
    const char *className() const override { return "GAD_TransportItem"; }

    UI_Feel *build(GAD_Panel &panel, const GAD_Description &d, OP_Node *node,
                   UI_Feel *parent);

    // Interest in the button and mode values.
    void valueChanged(UI_Event *event);
    void playbackControlChanged(UI_Event *event);
    static void beatStateEvent(void *listener, const void *change);
    // Interest in the playback time while the count-in runs, and while a
    // point recording waits for the time to move.
    void timeMoved(UI_Event *event);

    static void setPlaySegment();
    static void leaveRecord();
    static void goLive();
    static UI_Value &getButtonValue();
    static UI_Value &getModeValue();

    int isCountingIn() const { return myCountIn; }
    int isStopped() const { return myStopped; }
    CHOP_Segment *getRecordingEntry() const { return myRecording; }
    // The bar of the last click (process-wide; -1 at the start).
    static int getLastClickBar();
    static void resetClicks();

private:
    void buttonAction(int button, UI_Event *event);
    void modeAction(int mode, UI_Event *event);
    void closeRecording();
    void startCountIn();
    void stopCountIn();
    void watchTime(int on);
    UI_Value *controlValue();
    void setControl(int code);

    int myCountIn = 0;
    int myStopped = 1;
    CHOP_Segment *myRecording = nullptr;
    float myRecordStart = 0;
    int myPointRecord = 0;
    int myPointWatch = 0; // waiting for the time to leave the start
    int myModeBefore = 0;
    int myWatchingTime = 0;
};

// The frame range to render: the global range, the current segment's in
// modes 1 and 2, the sequence's in mode 3.
void GADgetSegmentFrameRange(int *start, int *end);
