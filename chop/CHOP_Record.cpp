/*
 * Records input 0 into the clip's tracks, one time slice after another, with the first channel of
 * input 1 as an optional trigger. isSliceActive decides whether a slice is taken at all;
 * cookMySlice then works out the trigger, sizes a segment and hands the scoped channels to
 * recordTrack, which uses CHOPrecordSkip to pass over samples that would be overwritten and
 * fillGap to join two single readings. myTrigger and myRecording carry over between cooks, while a
 * channel's last value, history and latest gap live in its CHOP_RecordState.
 */
#include "chop/CHOP_Record.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "ch/CH_Collection.h"
#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

enum RecordParm { RC_RECORD = 0, RC_SAMPLE = 1, RC_INTERP = 2, RC_OUTPUT = 3, RC_SEGMENT = 4,
                  RC_RESET = 5 };
enum RecordInput { RC_CUR_FRAME = 0, RC_CUR_SLICE = 1 };
enum RecordInterp { RC_HOLD = 0, RC_LINEAR = 1, RC_CUBIC = 2 };
static_assert(RC_RESET == 5 && RC_CUBIC == 2, "Record parameters keep their table order");

int recordResetCallback(void *data, int, float t)
{
    if (auto *node = dynamic_cast<CHOP_Record *>(static_cast<OP_Node *>(data)))
        node->resetChannels(t);
    return 1;
}

} // namespace

// Gives the position recordTrack's loop would reach after the given number of indices, without
// walking them. Position 10 with 5 steps on a track of 4 falls once to 7, is reduced to 3 and, 4
// steps later, is at 3 again.
long long CHOPrecordSkip(long long p, long long steps, int L)
{
    // Below 0 the position only counts up.
    if (p < 0) {
        if (steps <= -p)
            return p + steps;
        steps += p;
        p = 0;
    }
    if (L < 1)
        return p + steps;
    // From 2L on, an index writes nothing and the position falls by L - 1.
    if (p >= 2LL * L) {
        // A track of one sample falls by 0, so the position never comes down; returning here also
        // avoids a division by zero below.
        if (L == 1)
            return p;
        // The number of falls that brings p below 2L, rounded up: with L 4 and p 10 it is 5 / 3 =
        // 1, and 10 - 3 = 7 is below 8.
        const long long fall = (p - L - 1) / (L - 1);
        if (steps <= fall)
            return p - steps * (L - 1);
        p -= fall * (L - 1);
        steps -= fall;
    }
    // Below 2L every index writes, cycling through the track.
    if (p >= L)
        p -= L;
    return (p + steps) % L;
}

PRM_Template *CHOPgetRecordTemplates()
{
    static PRM_Name &recordName = CHOPrecordName();
    static PRM_Name sampleName("sample", "Record Input");
    static PRM_Name &interpName = CHOPinterpName();
    static PRM_Name outputName("output", "Record Output");
    static PRM_Name segmentName("segment", "Record Segment");
    static PRM_Name resetName("reset", "Reset Channels");
    static PRM_Name sampleItems[] = {PRM_Name("scur", "Current Frame"),
                                     PRM_Name("sslice", "Current Time Slice"), PRM_Name()};
    static PRM_Name interpItems[] = {PRM_Name("hold", "Hold Previous Value"),
                                     PRM_Name("linear", "Linear"), PRM_Name("cubic", "Cubic"),
                                     PRM_Name()};
    static PRM_Name outputItems[] = {PRM_Name("full", "Full Range"),
                                     PRM_Name("curframe", "Current Frame"),
                                     PRM_Name("frame1", "Current Frame at Frame 1"),
                                     PRM_Name("slice", "Current Time Slice"),
                                     PRM_Name("segment", "Segment"), PRM_Name()};
    static PRM_ChoiceList sampleMenu(PRM_CHOICELIST_SINGLE, sampleItems);
    static PRM_ChoiceList interpMenu(PRM_CHOICELIST_SINGLE, interpItems);
    static PRM_ChoiceList outputMenu(PRM_CHOICELIST_SINGLE, outputItems);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Control", 6}},
        {PRM_Template(PRM_WORD_MENU, 1, &recordName, PRMoneDefaults,
                      &CHOPrangeModeMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &sampleName, PRMoneDefaults, &sampleMenu),
         PRM_Template(PRM_WORD_MENU, 1, &interpName, PRMoneDefaults, &interpMenu),
         PRM_Template(PRM_WORD_MENU, 1, &outputName, PRMzeroDefaults, &outputMenu),
         PRM_Template(PRM_WORD_FLOAT, 2, &segmentName, PRMyAxisDefaults),
         PRM_Template(PRM_WORD_BUTTON, 1, &resetName, nullptr, nullptr, nullptr,
                      recordResetCallback)});
    return t;
}

int CHOP_RecordState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Record: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version) || !myHistory.load(is, binary))
        return 0;
    auto readFloat = [&](float &v) { return binary ? (bool)UTread(is, &v, 1) : (bool)(is >> v); };
    int32_t gap[2];
    if (!readFloat(myLastValue) || !readFloat(myLastInput) ||
        (binary ? !UTread(is, gap, 2) : !(is >> gap[0] >> gap[1])) ||
        !readFloat(myGapBefore) || !readFloat(myGapValue) || !readFloat(myGapSlope))
        return 0;
    myGapStart = gap[0];
    myGapEnd = gap[1];
    return 1;
}

CHOP_Record::CHOP_Record(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("record") : -1;
}

int CHOP_Record::cookMyChop(OP_Context &) { return severity(); }

std::unique_ptr<CHOP_State> CHOP_Record::newState(const char *name, CL_Track *track,
                                                  float time)
{
    const double rate = track && track->getClip() ? track->getClip()->getRate()
                                                  : myClip->getRate();
    const double at = (double)time * rate;
    // Converting a double outside int's range is undefined, so a far or non-finite time starts the
    // gap at 0. Time 2 at rate 60 gives 120.
    const int gap = std::isfinite(at) && std::fabs(at) < 2e9 ? (int)at : 0;
    return std::make_unique<CHOP_RecordState>(name, gap);
}

void CHOP_Record::resetChannels(float time)
{
    beginTimeSlice(time);
    opChanged(OP_PARM_CHANGED);
}

int CHOP_Record::getSliceMode()
{
    switch (evalInt(myBase + RC_OUTPUT, 0, 0.0f)) {
    case CHOP_REC_FRAME: return CHOP_SLICE_LAST;
    case CHOP_REC_FRAME1: return CHOP_SLICE_ABSOLUTE;
    case CHOP_REC_FULL:
        return evalInt(myBase + RC_RECORD, 0, 0.0f) == CHOP_REC_AUTO ? CHOP_SLICE_GROW_LOOP
                                                                     : CHOP_SLICE_GROW;
    default: return CHOP_SLICE_RANGE;
    }
}

int CHOP_Record::resizesClip()
{
    return evalInt(myBase + RC_OUTPUT, 0, 0.0f) == CHOP_REC_SEGMENT ? 0 : 1;
}

// While the trigger is off there is no reference, in keeping with cookMySlice, which does not
// fetch input 0 then. myTrigger is the state left by the last slice.
int CHOP_Record::getSliceReferenceInput()
{
    if (nInputs() < 2 || !getInput(1))
        return 0;
    return myTrigger ? 0 : CHOP_REF_NONE;
}

int CHOP_Record::lockInputs(OP_Context &ctx)
{
    // Only the trigger: the source is read by the slice while the trigger
    // is on.
    myTriggerLocked = nInputs() > 1 && getInput(1) ? lockInput(1, ctx) : 0;
    stealGlobalErrors();
    return severity();
}

void CHOP_Record::unlockInputs()
{
    if (myTriggerLocked)
        unlockInput(1);
    myTriggerLocked = 0;
}

// A change of the source matters only while the trigger is on; other changes pass, since the
// trigger may have switched on.
int CHOP_Record::acceptsPropagation(const OP_Node *changedInput) const
{
    if (nInputs() < 2 || !getInput(1))
        return 1;
    return changedInput == getInput(0) ? myTrigger : 1;
}

const CL_Track *CHOP_Record::triggerTrack(OP_Context &ctx, const CL_Clip **clip)
{
    *clip = nInputs() > 1 && getInput(1) ? getInputClip(1, ctx) : nullptr;
    return *clip && (*clip)->getNumTracks() > 0 ? (*clip)->getTrack(0) : nullptr;
}

int CHOP_Record::isSliceActive(OP_Context &ctx)
{
    const int mode = evalInt(myBase + RC_RECORD, 0, 0.0f);
    if (mode == CHOP_REC_OFF)
        return 0;
    // Set before the returns below, so that a node waiting for its trigger stays time dependent
    // and can notice it rising.
    myFlags.timeDependent = 1;
    // A growing tape spans the playback range: checked before it grows.
    const int output = evalInt(myBase + RC_OUTPUT, 0, 0.0f);
    if (output == CHOP_REC_FULL) {
        CH_Manager *m = ctx.collection ? ctx.collection->getManager() : nullptr;
        const double span = m ? ((double)m->getGlobalEnd() - m->getGlobalStart()) *
                                        getSliceRate() + 2
                              : 1.0;
        const CL_Clip *in = getPresentInputClip(0);
        const int tracks = std::max(1, in ? in->getNumTracks() : myClip->getNumTracks());
        if (!checkSampleBudget(std::max(span, 1.0), tracks))
            return 0;
    }
    if (mode == CHOP_REC_AUTO) {
        const CL_Clip *gateClip = nullptr;
        const CL_Track *gate = triggerTrack(ctx, &gateClip);
        // The time becomes an index of the trigger clip: time 2, rate 60 and start 100 give index
        // 20.
        if (gate && gate->evaluateSingle((float)((double)ctx.time * gateClip->getRate() -
                                                 gateClip->getStart())) <= 0) {
            myRecording = 0;
            return 0;
        }
        // Only the change from waiting to recording restarts the slice; myRecording then keeps
        // later cooks from doing so again.
        if (!myRecording)
            beginTimeSlice(ctx.time);
        myRecording = 1;
    }
    return 1;
}

// Fills the samples up to e after a single reading y1 there, where y0 is the reading before s.
void CHOP_Record::fillGap(CL_Track &out, CHOP_RecordState &st, float y0, int s, float y1,
                          int e, int interp)
{
    const int L = out.getLength();
    if (L < 1)
        return;
    auto at = [&](int pos) -> float * {
        if (pos >= L)
            pos -= L;
        return pos >= 0 && pos < L ? &out(pos) : nullptr;
    };
    // A wrapped start moves below 0 so that e - a is the true distance: s 8, e 2 and L 10 give a =
    // -2 and n = 4, and at(s + k) then visits 8, 9, 0, 1, 2.
    int a = s > e ? s - L : s;
    if (interp == RC_CUBIC) {
        const int P0 = st.myGapStart;
        const int P = std::min(P0, L - 1);
        int Q = std::clamp(st.myGapEnd, 0, L - 1);
        if (Q < P)
            Q += L;
        const long long span = (long long)Q - P;
        // The slope m is the rise from the value before the remembered gap to y1, over the samples
        // from that gap's start to e. An e at or before the start is one lap later: start 95, e 4
        // and L 100 give c = 9, so a rise of 18 is a slope of 2.
        const long long c = e <= P0 ? (long long)e - P0 + L : (long long)e - P0;
        const float m = c ? (float)((y1 - st.myGapBefore) / (double)c) : 0.0f;
        float k3[4];
        CLcubicSegment(0.0f, st.myGapBefore, st.myGapSlope, (float)(span + 1), st.myGapValue,
                       m, k3);
        // The curve goes no further than the track's end: wrapped, it would
        // land on the samples recorded first (the gap itself, wrapped or
        // not, is written again below).
        for (long long k = 0; k <= span && s + k < L; k++)
            if (float *v = at((int)(s + k))) {
                const float x = (float)k;
                *v = ((k3[0] * x + k3[1]) * x + k3[2]) * x + k3[3];
            }
        st.myGapStart = a;
        st.myGapEnd = e;
        st.myGapBefore = y0;
        st.myGapValue = y1;
        st.myGapSlope = m;
    }
    a = std::min(a, L - 1);
    const int e2 = std::clamp(e, 0, L - 1);
    const int n = e2 - a;
    if (n < 0) {
        out(e2) = y1;
        return;
    }
    for (int k = 0; k <= n; k++) {
        // y0 belongs to the sample before the first one written, so the first already moves toward
        // y1: from 0 to 10 over five samples gives 2, 4, 6, 8, 10. Hold keeps y0 up to the last
        // sample, and cubic shares the linear weights here.
        const float w = interp == RC_HOLD ? (k == n ? 1.0f : 0.0f) : (float)(k + 1) / (n + 1);
        if (float *v = at(s + k))
            *v = (1 - w) * y0 + w * y1;
    }
    // Repeating the end keeps a reading just past it from blending with whatever the track held
    // there.
    if (e2 + 1 < L)
        out(e2 + 1) = out(e2);
}

// Records the indices start to end as a slice, or reads only at end and lets fillGap supply what
// lies between. An index of the clip becomes a time, and that an index of the input, so the two
// clips may differ in rate and start.
void CHOP_Record::recordTrack(const CL_Track *in, const CL_Clip *inClip, CL_Track &out,
                              CHOP_RecordState &st, int trigger, const CL_Track *gate,
                              const CL_Clip *gateClip, int start, int end, bool asSlice,
                              int output)
{
    const int L = out.getLength();
    float value = st.myLastValue;
    float lastInput = st.myLastInput;
    // Indices are 64-bit: a slice at far times ends at the int limit.
    long long first = asSlice ? start : end;
    long long p = first;
    // The index goes back by a whole track while p stays at start, so the loop goes round the
    // track once more. With L 100 and a slice of 40 to 49 the indices are -60 to 49, and the last
    // ten land on 40 to 49.
    if (asSlice && isAdjusted() && getSliceMode() == CHOP_SLICE_GROW)
        first -= L;
    // Only the last indices of a long range can leave a mark: the track
    // keeps L of them and the history its capacity. The earlier ones are
    // walked only while the trigger is on and has a channel, which may fall
    // at any of them and hold the value from there on (the range then lies
    // inside input 0's samples, or is the one index end).
    const long long kept = std::max<long long>({1, L, st.myHistory.getCapacity()});
    const double rate = myClip->getRate();
    for (long long j = first; j <= end; j++) {
        const bool reads = trigger && in && inClip;
        // A range of 1000 indices on a track of 100, with no longer history, skips 900 in one go
        // and walks the last 100.
        if (!(reads && gate) && (long long)end - j + 1 > kept) {
            const long long skip = (long long)end - j + 1 - kept;
            p = CHOPrecordSkip(p, skip, L);
            j += skip;
        }
        if (reads) {
            const double t = (myClip->getStart() + (double)j) / rate;
            value = in->evaluateSingle((float)(t * inClip->getRate() - inClip->getStart()));
            lastInput = value;
            // The sample at which the trigger falls is still read. After that trigger stays 0 for
            // the rest of the call, so this value is held.
            if (gate)
                trigger = gate->evaluateSingle((float)(t * gateClip->getRate() -
                                                       gateClip->getStart())) > 0;
        }
        if (p >= L)
            p -= L;
        if (output == CHOP_REC_SEGMENT)
            st.myHistory.append(1, &value);
        else if ((output == CHOP_REC_FULL || output == CHOP_REC_SLICE) && p >= 0 && p < L)
            out((int)p) = value;
        p++;
    }
    if (output == CHOP_REC_SEGMENT) {
        for (int i = 0; i < L && i < st.myHistory.getCapacity(); i++)
            out(i) = st.myHistory.getSlot(i);
    } else if ((output == CHOP_REC_FRAME || output == CHOP_REC_FRAME1) && L > 0) {
        out(0) = value;
    }
    // Must run before myLastValue is replaced below, since the fill starts from the previous
    // reading.
    if (!asSlice && output != CHOP_REC_SEGMENT)
        fillGap(out, st, st.myLastValue, start, value, end,
                evalInt(myBase + RC_INTERP, 0, 0.0f));
    st.myLastValue = value;
    st.myLastInput = lastInput;
}

int CHOP_Record::cookMySlice(OP_Context &ctx, int start, int end)
{
    if (start < 0)
        start = 0;
    const CL_Clip *gateClip = nullptr;
    const CL_Track *gate = triggerTrack(ctx, &gateClip);
    const int trigger =
        gate ? gate->evaluateSingle((float)((double)ctx.time * gateClip->getRate() -
                                            gateClip->getStart())) > 0
             : 1;
    // Compared with the state of the previous slice, so this has to precede the assignment to
    // myTrigger.
    const int edge = trigger == myTrigger ? 0 : trigger ? 1 : -1;
    myTrigger = trigger;
    const int mode = evalInt(myBase + RC_RECORD, 0, 0.0f);
    // On records regardless of the trigger and holds the last values while it is off; add records
    // only while it is on; auto also counts the slice in which it changed.
    const bool recording = mode == CHOP_REC_ON || (mode == CHOP_REC_ADD && trigger) ||
                           (mode == CHOP_REC_AUTO && (trigger || edge != 0));
    myRecording = recording ? 1 : 0;
    const int output = evalInt(myBase + RC_OUTPUT, 0, 0.0f);
    // Done even when not recording, so the clip has the segment's start and length before anything
    // is recorded.
    if (output == CHOP_REC_SEGMENT) {
        double a = toSampleLength(evalFloat(myBase + RC_SEGMENT, 0, ctx.time));
        double b = toSampleLength(evalFloat(myBase + RC_SEGMENT, 1, ctx.time));
        if (!std::isfinite(a) || !std::isfinite(b)) {
            UTaddError(theFamilyName, CHOP_ERR_TEXT, "The segment is not finite.");
            return severity();
        }
        if (b < a)
            std::swap(a, b);
        // The length counts both ends and rounds: 0 to 59 gives 60, and 0 to 59.7 gives 61. It
        // stays a double until the budget check has passed, ahead of the int conversion.
        const double n = std::trunc(b - a + 1.5);
        // Each channel's samples and its history of as many.
        const int tracks = std::max(1, myClip->getNumTracks());
        if (!checkSampleBudget(n, tracks, n * tracks * sizeof(float)))
            return severity();
        myClip->setStart((float)a);
        myClip->setTrackLength((int)n, 0);
        for (int i = 0; i < myClip->getNumTracks(); i++)
            if (isTrackScoped(myClip->getTrack(i)))
                if (auto *st = dynamic_cast<CHOP_RecordState *>(getState(i)))
                    st->myHistory.setCapacity((int)n, 1);
    }
    if (!recording)
        return severity();
    const CL_Clip *in = nullptr;
    // With the trigger off, in stays null and recordTrack repeats the channel's last value.
    if (trigger) {
        in = getInputClip(0, ctx);
        if (!in) {
            UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
            return severity();
        }
    }
    bool asSlice = evalInt(myBase + RC_SAMPLE, 0, 0.0f) == RC_CUR_SLICE;
    // A slice reaching outside the input's samples is reduced to a single reading at end: an input
    // from 0 with 100 samples ends at 99, so a slice up to 100 is not read sample by sample.
    if (asSlice && trigger &&
        ((double)myClip->getStart() + start < in->getStart() ||
         (double)myClip->getStart() + end > (double)in->getStart() + in->getTrackLength() - 1))
        asSlice = false;
    const int tracks = in ? std::min(myClip->getNumTracks(), in->getNumTracks())
                          : myClip->getNumTracks();
    for (int i = 0; i < tracks; i++) {
        CL_Track &out = *myClip->getTrack(i);
        auto *st = dynamic_cast<CHOP_RecordState *>(getState(i));
        if (!st || !isTrackScoped(&out))
            continue;
        recordTrack(in ? in->getTrack(i) : nullptr, in, out, *st, trigger, gate, gateClip,
                    start, end, asSlice, output);
    }
    return severity();
}

int CHOP_Record::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                           const char *member)
{
    if (!entry || std::string(entry) != (binary ? "brecord" : "record")) {
        CHOP_TimeSlice::loadEntry(is, binary, entry, size, member);
        createMissingStates();
        return severity();
    }
    std::istringstream in(readEntryBody(is, size));
    auto readInt = [&](int32_t &v) { return binary ? (bool)UTread(in, &v, 1) : (bool)(in >> v); };
    int32_t version = 0;
    // Version 0 holds nothing after its number; later versions begin with
    // the fields of version 3.
    if (!readInt(version) || version < 1) {
        if (version < 0)
            std::cerr << "CHOP_Record: Unknown version " << version << "\n";
        createMissingStates();
        return severity();
    }
    takeBackOwnClip();
    myOwnClip->setLoadBudget(CHOP_SAMPLE_BUDGET);
    if (myOwnClip->load(in, binary, "record") != 0) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "CHOP_Record: Bad clip");
    } else if (version >= 3) {
        int32_t trigger = 1, recording = 0;
        // The two flags are stored only when both were read; a clip that loads without them leaves
        // the earlier state in place.
        if (readInt(trigger) && readInt(recording)) {
            myTrigger = trigger != 0;
            myRecording = recording != 0;
        }
    }
    // Reached after a failed load as well, since cookMySlice skips channels without a state.
    createMissingStates();
    return severity();
}
