// The Record operator: records its first input's channels over time into
// its own clip (the tape), a slice every cook, optionally gated by the
// first channel of a trigger input. The take is kept between cooks and
// loaded with the project; gaps between recorded samples are held, or
// filled linearly or with a cubic.
#pragma once

#include "chop/CHOP_TimeSlice.h"
#include "clip/CL_SampleBuffer.h"
#include "prm/PRM_Template.h"

PRM_Template *CHOPgetRecordTemplates();

// The write position of a recording after steps indices, from position p on
// a track of L samples: before each index the position is brought down by L
// when it is L or more (once), and it moves on by one after it.
long long CHOPrecordSkip(long long p, long long steps, int L);

class CHOP_RecordState : public CHOP_State {
public:
    CHOP_RecordState(const char *name, int gapIndex)
        : CHOP_State(name, -1), myHistory(CL_SAMPLES_WINDOW, 0), myGapStart(gapIndex),
          myGapEnd(gapIndex)
    {
    }
    int load(std::istream &is, int binary, int version) override;
    // The newest samples, for the Segment output.
    CL_SampleBuffer myHistory;
    float myLastValue = 0;
    float myLastInput = 0;
    // The last filled gap: its start and end, the value before it, the
    // value at its end and the slope there.
    int myGapStart;
    int myGapEnd;
    float myGapBefore = 0;
    float myGapValue = 0;
    float myGapSlope = 0;
};

// The Record menu and the output menu.
enum CHOP_RecordOpMode { CHOP_REC_OFF = 0, CHOP_REC_ON, CHOP_REC_ADD, CHOP_REC_AUTO };
enum CHOP_RecordOutput { CHOP_REC_FULL = 0, CHOP_REC_FRAME, CHOP_REC_FRAME1, CHOP_REC_SLICE,
                         CHOP_REC_SEGMENT };
static_assert(CHOP_REC_AUTO == 3 && CHOP_REC_SEGMENT == 4, "Record menus keep their positions");

class CHOP_Record : public CHOP_TimeSlice {
public:
    CHOP_Record(OP_Network *parent, const char *name, OP_OperatorType *type);
    int cookMyChop(OP_Context &ctx) override;
    int cookMySlice(OP_Context &ctx, int start, int end) override;
    const char *getStateEntryName() const override { return "record"; }
    std::unique_ptr<CHOP_State> newState(const char *name, CL_Track *track,
                                         float time) override;
    int isSliceActive(OP_Context &ctx) override;
    int isSteady() override { return myRecording ? 0 : 1; }
    int getSliceMode() override;
    int resizesClip() override;
    int getSliceReferenceInput() override;
    int forceSlice() override { return 1; }
    int allowsTimeSlice() const override { return 0; }
    int isTimeSliced() override { return 1; }
    int usesRateMatch() const override { return 0; }
    int lockInputs(OP_Context &ctx) override;
    void unlockInputs() override;
    int acceptsPropagation(const OP_Node *changedInput) const override;
    int loadEntry(std::istream &is, int binary, const char *entry, long long size,
                  const char *member) override;

    int getTriggerState() const { return myTrigger; }
    int getRecordingFlag() const { return myRecording; }
    // The Reset Channels button: the recording starts over.
    void resetChannels(float time);

private:
    // The trigger input's first channel, or null.
    const CL_Track *triggerTrack(OP_Context &ctx, const CL_Clip **clip);
    void recordTrack(const CL_Track *in, const CL_Clip *inClip, CL_Track &out,
                     CHOP_RecordState &state, int trigger, const CL_Track *gate,
                     const CL_Clip *gateClip, int start, int end, bool asSlice, int output);
    void fillGap(CL_Track &out, CHOP_RecordState &state, float y0, int s, float y1, int e,
                 int interp);

    int myBase = -1;
    int myTrigger = 1;
    int myRecording = 0;
    int myTriggerLocked = 0;
};
