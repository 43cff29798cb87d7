// Time-sliced channel operators: while time runs, each cook produces only
// the samples from the last one produced to the sample of the current time
// (a slice), and the operator keeps per-channel running state from one
// slice to the next. The slice engine handles playback loops, jumps
// (a slice is never longer than the slice size), rewinds, rate changes,
// following an input's slice, and steady nodes that stop cooking once
// their output no longer changes. Interactive operators take their
// channel list from a live source instead of an input clip.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "chop/CHOP_Node.h"

class CL_Track;

// The bytes a stream holds after its read position (a loader checks
// counts against it before allocating).
std::streamoff CHOPbytesLeft(std::istream &is);

// The samples of track (of an input clip) that lie at the output clip's
// indices first .. last, when the track's clip has the output's rate and
// holds them all: the sample at output index first (the others follow);
// null when they must be evaluated (another rate, or indices outside the
// track).
const float *CHOPalignedSamples(const CL_Track *track, const CL_Clip &out,
                                int first, int last);

// The value of track (of an input clip) at time, at its clip's rate and
// start; 0 for a track without a clip. The value states start from.
float CHOPtrackValueAt(const CL_Track *track, float time);

// The running state of one output channel.
class CHOP_State {
public:
    CHOP_State(const char *name, int index) : myName(name ? name : ""), myIndex(index) {}
    virtual ~CHOP_State() {}
    // Reads the state; the base reads its name. 1 on success.
    virtual int load(std::istream &is, int binary, int version);
    virtual void reset(float) {}
    // Returns the state, in place and keeping its storage, to what its
    // operator's newState makes for the same name when nothing in that
    // depends on the operator; false when the class cannot (the operator's
    // restartState may then do it, or the state is made anew). The base
    // restarts only a plain state.
    virtual bool restart();
    const std::string &getName() const { return myName; }
    int getIndex() const { return myIndex; }
    void setIndex(int i) { myIndex = i; }

private:
    std::string myName;
    int myIndex;
};

// Slice modes: 0 the clip holds the slice; 1 the clip grows to cover
// every slice (a loop cooks across the loop); 2 the same, a loop moving the
// clip back by the playback range; 3 one sample at the slice end; 4 one
// sample at 0 with absolute indices.
enum CHOP_SliceMode { CHOP_SLICE_RANGE = 0, CHOP_SLICE_GROW = 1, CHOP_SLICE_GROW_LOOP = 2,
                      CHOP_SLICE_LAST = 3, CHOP_SLICE_ABSOLUTE = 4 };
static_assert(CHOP_SLICE_ABSOLUTE == 4, "slice modes keep their values");

// The reference input of rebuildStates: none or every input.
enum { CHOP_REF_NONE = -1, CHOP_REF_ALL = -2 };

class CHOP_TimeSlice : public CHOP_Node {
public:
    CHOP_TimeSlice(OP_Network *parent, const char *name, OP_OperatorType *type);
    ~CHOP_TimeSlice() override;

    // --- What operators give.
    // Cooks samples start .. end (as the slice mode says) into the clip.
    virtual int cookMySlice(OP_Context &ctx, int start, int end) = 0;
    // The base name of the slice-state entry ("lag": "btslag", "tslag").
    virtual const char *getStateEntryName() const = 0;
    // An operator's answer to a query of its slicing: 1, the Filter 2. The
    // slice engine does not ask it.
    virtual int sliceQuery() { return 1; }
    virtual void prepareSlice() {}
    virtual void finishSlice() {}
    virtual std::unique_ptr<CHOP_State> newState(const char *name,
                                                 CL_Track *track, float time);
    // Returns state (made by newState for its name) to what newState(name,
    // track, time) makes now, without a heap call; false when it cannot.
    // The base asks the state's own restart.
    virtual bool restartState(CHOP_State &state, CL_Track *track, float time);
    virtual int isSliceActive(OP_Context &) { return 1; }
    virtual int inputsChanged(OP_Context &ctx);
    virtual int isSteady() { return 0; }
    virtual int getSteadyCookLimit() { return 3; }
    virtual int forceSlice() { return 0; }
    virtual int getSliceMode() { return CHOP_SLICE_RANGE; }
    virtual int resizesClip() { return 1; }
    virtual int getSliceReferenceInput() { return 0; }
    // 0 for every index; no operator answers otherwise.
    virtual float getSliceValue(int) { return 0.0f; }
    virtual float getSliceRate() { return getOutputRate(); }
    virtual void rebuildStates(float time);
    // The states go to the spares (replacing those not taken back), which
    // a later start of the slices restarts in place.
    virtual void clearStates();
    virtual int loadSliceData(std::istream &, int, int) { return severity(); }

    // --- Node overrides.
    int allowsTimeSlice() const override { return 1; }
    int isTimeSliced() override;
    int cookSlice(OP_Context &ctx) override;
    void beginTimeSlice(float time) override;
    void endTimeSlice() override;
    void resyncToTime(float time) override;
    int getSliceRange(int &start, int &end, int consume) override;
    int loadEntry(std::istream &is, int binary, const char *entry,
                  long long size, const char *member) override;

    // --- Helpers.
    CHOP_State *getState(int i) const
    {
        return i >= 0 && i < (int)myStates.size() ? myStates[(size_t)i].get()
                                                  : nullptr;
    }
    int getNumStates() const { return (int)myStates.size(); }
    CHOP_State *findState(const char *name) const;
    CHOP_State *addState(const char *name, CL_Track *track, float time);
    // A state for the channel name: a spare of that name restarted in place
    // when it can be, else newState's.
    std::unique_ptr<CHOP_State> makeState(const char *name, CL_Track *track, float time);
    int getNumSpareStates() const { return (int)mySpareStates.size(); }
    void removeState(const char *name);
    void createMissingStates();
    // Adds a state for each track of clip that has none, in track order.
    void addMissingStates(const CL_Clip &clip, float time);
    void fillClipFromInput(const CL_Clip *input, int start, int end);
    int getStepBudget() const { return myStepBudget; }
    // The samples to hold for a slice of count samples whose storage
    // grows: the slice cap when the memory budget allows bytesPerSample
    // for each, so that the long slice of a later jump makes no heap call;
    // else count.
    int sliceStorage(int count, double bytesPerSample) const;
    // Working storage of count samples for a slice, grown as sliceStorage
    // says once the memory budget allows count samples; refused, v is left
    // as it is, the budget's error is added and the answer is false.
    bool reserveForSlice(std::vector<float> &v, int count);
    // The bytes the tracks of a slice of count samples hold (at least one
    // track), and whether the memory budget allows them in place of what
    // the clip holds now.
    double sliceTrackBytes(int count) const;
    bool allowsSliceTracks(int count) const;
    int getLastIndex() const { return myLast; }
    int getPreviousLastIndex() const { return myPreviousLast; }
    int getSteadyCount() const { return mySteadyCount; }
    int isAdjusted() const { return myAdjusted; }
    // 1 from the start of slicing (or a load) until time first moves on.
    int isFirstSlice() const { return myFirstSlice; }
    // 1 when the last cook asked to be cooked again at the next frame.
    int wantsNextFrame() const { return myWantsNextFrame; }
    // Reads a slice-state body (without its entry name); the severity.
    int loadSliceState(std::istream &is, int binary);
    // Reads an operator's saved clip entry (base "lag": "blag", "lag"): a
    // version, then for versions 1 and 2 an unused integer, for version 2
    // a flag whether the clip follows, and the clip into the node's own
    // clip; versions 3 .. lastVersion hold nothing more. Another version
    // prints "<className>: Unknown version <n>" on the error stream and
    // reads nothing more. The states follow the clip when time-sliced. The
    // severity.
    int loadClipEntry(std::istream &is, int binary, long long size, const char *base,
                      const char *className, int lastVersion);

protected:
    // Puts the clip's tracks in myTrackOrder's order (when they are not in
    // it already).
    void applyTrackOrder();
    // An operator that delivered fewer samples than its slice asked for
    // (delivered >= 1): the recorded slice then begins delivered samples
    // before its last one.
    void sliceDelivered(int delivered)
    {
        if (delivered >= 1 && (long long)mySliceEnd - delivered + 1 > mySliceStart)
            mySliceStart = int((long long)mySliceEnd - delivered + 1);
    }

    std::vector<std::unique_ptr<CHOP_State>> myStates;
    // The track order a rebuild of the states wants, kept between cooks so
    // that a warm cook makes no list.
    std::vector<CL_Track *> myTrackOrder;
    // States of channels that slicing had before it started again, kept
    // for makeState.
    std::vector<std::unique_ptr<CHOP_State>> mySpareStates;

private:
    // Modes 1 and 2: the clip grows to cover start .. cur.
    // Indices are 64-bit (see cookSlice).
    int cookGrowingSlice(OP_Context &ctx, int mode, long long start, long long cur,
                         long long g0, long long g1, long long span, long long maxLen);

    // Where findState starts looking: after the state it found last.
    mutable size_t myFindFrom = 0;
    int myLast = 0;
    int myPreviousLast = 0;
    int myFirstSlice = 0;
    int myAdjusted = 0;
    int mySliceAvailable = 0;
    int myInitialised = 1;
    int mySkipped = 0;
    int myStepBudget = 0;
    // The most samples a slice of the last cook could hold (the slice of a
    // jump or loop of the play head).
    int mySliceCap = 1;
    int myRewinding = 0;
    int myRestart = 0;
    float myLastRate = 1;
    int mySliceStart = 0;
    int mySliceEnd = 0;
    int mySteadyCount = 0;
    int myWantsNextFrame = 0;
    // The memory budget's refusal of the last slice, kept until a slice
    // cooks: a cook with nothing new to slice shows it again.
    std::string mySliceRefusal;
};
