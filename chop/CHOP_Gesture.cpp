/*
 * Records one buffer per output channel while the trigger is above 0 and plays the buffers back
 * once it drops. cookMySlice walks the slice sample by sample: the trigger picks recording or
 * playback, members shared by the channels turn the beat or a counter into a read position, and
 * each channel's CHOP_GestureState stores its own samples or returns a blended, offset value from
 * sample(). myRecording carries the trigger state from one sample to the next and from one slice
 * to the next, so both edges are found by comparing against it. The load functions restore the
 * node's timing and the channel buffers separately.
 */
#include "chop/CHOP_Gesture.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "input/UT_MidiBeatState.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// These are offsets from myBase, the index of "fitmethod", so their order has to match the
// template list in CHOPgetGestureTemplates. A parameter inserted in one place alone shifts the
// ones after it.
enum GestParm { GEST_FIT = 0, GEST_BEATS, GEST_STEP, GEST_BLEND, GEST_INTERP, GEST_SPEED,
                GEST_LBLEND, GEST_USEGAIN };

// A count and that many floats, the count checked against what is left.
bool readSamples(std::istream &is, int binary, std::vector<float> &out)
{
    int n = 0;
    // The count is refused before any memory is taken for it. A binary float needs 4 bytes and a
    // text one at least 2, a digit and a separator, so 100 bytes left allow at most 25 or 50
    // samples.
    if (!CHOPreadInt(is, binary, n) || n < 0 || n > CHOP_SAMPLE_BUDGET ||
        (std::streamoff)n > CHOPbytesLeft(is) / (binary ? 4 : 2))
        return false;
    std::vector<float> v((size_t)n);
    for (float &x : v)
        if (!CHOPreadFloat(is, binary, x) || !std::isfinite(x))
            return false;
    // The caller's vector changes only here, after the whole run was read and found finite.
    out.swap(v);
    return true;
}

} // namespace

int CHOP_GestureState::load(std::istream &is, int binary, int version)
{
    if (version < 1 || version > 3) {
        std::cerr << "CHOP_Gesture: Unknown version " << version << "\n";
        return 0;
    }
    // Everything is read into locals first, so a stream that ends early leaves the fields of this
    // class as they were. The base class part has already been loaded by then.
    float last = 0, offset = 0;
    int blend = 0, key = -1;
    std::vector<float> rec, blended;
    if (!CHOP_State::load(is, binary, version) || !CHOPreadFloat(is, binary, last) ||
        !CHOPreadFloat(is, binary, offset) || !CHOPreadInt(is, binary, blend) ||
        !CHOPreadInt(is, binary, key) || !readSamples(is, binary, rec) ||
        !readSamples(is, binary, blended))
        return 0;
    myLast = std::isfinite(last) ? last : 0;
    myOffset = std::isfinite(offset) ? offset : 0;
    // The blended copy is made again unless it matches the recording.
    myBlend = blended.size() == rec.size() ? std::max(0, blend) : 0;
    myBlendKey = key;
    myRecording.swap(rec);
    myBlended.swap(blended);
    // sample() compares the key with 0 or 1, so -1 matches neither and the copy is rebuilt at the
    // next blended playback.
    if (myBlended.size() != myRecording.size())
        myBlendKey = -1;
    return 1;
}

// Reads the recording at a fractional index, from the blended copy when blending applies, then
// adds the running offset. The result becomes myLast, from which a later restart or recording
// continues, so calls must follow output order.
float CHOP_GestureState::sample(float position, int blend, bool restart)
{
    const int count = (int)myRecording.size();
    const std::vector<float> *src = &myRecording;
    if (count < 3 || blend <= 0) {
        myBlend = 0;
    } else {
        // Half the count is the limit, so the samples changed at the tail and those changed at the
        // head never overlap.
        const int L = std::min(blend, count / 2);
        // The copy is kept between calls and rebuilt when the length, flag or size differs. A new
        // recording of equal size would pass this test, which is why cookMySlice zeroes myBlend
        // when one starts.
        if (L != myBlend || (int)restart != myBlendKey ||
            myBlended.size() != myRecording.size()) {
            myBlend = L;
            myBlendKey = restart;
            myBlended = myRecording;
            const float s = myRecording.front(), e = myRecording.back();
            // Both ends are bent towards their midpoint, with a weight that grows to L / (L + 1)
            // at the seam. With a first value of 0, a last value of 1 and L = 10, the last becomes
            // about 0.545 and the first about 0.455, so the jump of 1 shrinks to 1/11.
            const float m = (s + e) / 2, h = 1.0f / float(L + 1);
            for (int k = 0; k <= L; k++)
                myBlended[(size_t)(count - 1 - L + k)] -= float(k) * (e - m) * h;
            for (int j = 0; j <= L; j++)
                myBlended[(size_t)j] -= float(L - j) * (s - m) * h;
        }
        src = &myBlended;
    }
    float value = 0;
    if (count > 0) {
        const double p = std::isfinite(position) ? position : 0.0;
        const double fl = std::floor(p);
        const float g = float(p - fl);
        // The clamp is done in double, before the cast, so a huge position cannot overflow the
        // int. Position 4.25 mixes 0.75 of sample 4 with 0.25 of sample 5; at the last sample both
        // indices are the same.
        const int i0 = (int)std::min(std::max(fl, 0.0), double(count - 1));
        const int i1 = std::min(i0 + 1, count - 1);
        value = (1 - g) * (*src)[(size_t)i0] + g * (*src)[(size_t)i1];
    }
    // The new offset makes this call return exactly the previous output: with a last output of 5
    // and a looped value of 2, the offset is 3. It stays in force for later calls until the next
    // restart or until the caller clears it.
    if (restart)
        myOffset = myLast - value;
    value += myOffset;
    myLast = value;
    return value;
}

PRM_Template *CHOPgetGestureTemplates()
{
    static PRM_Name names[] = {PRM_Name("fitmethod", "Fit to Nearest Cycle"),
                               PRM_Name("numbeats", "Beats Per Cycle"),
                               PRM_Name("step", "Step Output"),
                               PRM_Name("blend", "Blend Time"),
                               PRM_Name("interp", "Interpolate Samples"),
                               PRM_Name("speed", "Speed"),
                               PRM_Name("lblend", "Listen Blend"),
                               PRM_Name("usegain", "Use First Input as Gain When Looping")};
    static PRM_Default blend(0.3f);
    static PRM_Range beats(PRM_RANGE_HARD, 1, PRM_RANGE_UI, 8),
        speed(PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    // Built once, on the first call. The 8 beside the group name equals the number of templates
    // listed, so a new parameter changes both as well as GestParm.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Gesture", 8}},
        {PRM_Template(PRM_WORD_TOGGLE, 1, &names[0], PRMoneDefaults),
         PRM_Template(PRM_WORD_INT, 1, &names[1], PRMfourDefaults, nullptr, &beats),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[2], PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[3], &blend, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[4], PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[5], PRMoneDefaults, nullptr, &speed),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[6], &blend, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_TOGGLE, 1, &names[7], PRMzeroDefaults)});
    return t;
}

CHOP_Gesture::CHOP_Gesture(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("fitmethod") : -1;
}

std::unique_ptr<CHOP_State> CHOP_Gesture::newState(const char *name, CL_Track *, float)
{
    return std::make_unique<CHOP_GestureState>(name);
}

int CHOP_Gesture::lockInputs(OP_Context &ctx)
{
    // Only the trigger is locked for the whole cook; cookMySlice locks the gesture source itself
    // when a sample is being recorded. The result is remembered so that unlockInputs releases just
    // a lock that was obtained.
    myLocked = getInput(1) && lockInput(1, ctx);
    return severity();
}

void CHOP_Gesture::unlockInputs()
{
    if (myLocked)
        unlockInput(1);
    myLocked = 0;
}

int CHOP_Gesture::acceptsPropagation(const OP_Node *changedInput) const
{
    // Changes of the gesture source pass only during recording, since playback reads the stored
    // samples. Other changes pass regardless.
    return changedInput && changedInput == getInput(0) ? myRecording : 1;
}

void CHOP_Gesture::rebuildStates(float time)
{
    bool follow = !myClip || myClip->getNumTracks() == 0;
    if (!follow && getInput(1)) {
        OP_Context ctx = cookRequestAt(time);
        const CL_Clip *trigger = getInputClip(1, ctx);
        const CL_Track *gate =
            trigger && trigger->getNumTracks() > 0 ? trigger->getTrack(0) : nullptr;
        // Time becomes a sample index relative to the trigger clip's start: at time 2, rate 30 and
        // start 50, index 10 is read.
        follow = gate && gate->evaluateSingle(float(double(time) * trigger->getRate() -
                                                    trigger->getStart())) > 0;
    }
    if (follow)
        CHOP_TimeSlice::rebuildStates(time);
}

// Version 3 stores length, phase and cycles directly, while older data holds the start and end
// they are derived from. A failed read returns before any member is assigned.
int CHOP_Gesture::loadSliceData(std::istream &is, int binary, int version)
{
    int recording = 0, count = 0, counter = 0, last = -1;
    float length = 0, phase = 0, cycles = 1;
    if (version >= 3) {
        if (!CHOPreadInt(is, binary, recording) || !CHOPreadInt(is, binary, count) ||
            !CHOPreadFloat(is, binary, length) || !CHOPreadFloat(is, binary, phase) ||
            !CHOPreadFloat(is, binary, cycles) || !CHOPreadInt(is, binary, counter) ||
            !CHOPreadInt(is, binary, last))
            return severity();
    } else {
        float start = 0, end = 0;
        if (!CHOPreadInt(is, binary, recording) || !CHOPreadInt(is, binary, count) ||
            !CHOPreadFloat(is, binary, start) || !CHOPreadFloat(is, binary, end))
            return severity();
        // The same derivation as at the end of a recording in cookMySlice; keep the two in step. A
        // start of 2.75 and an end of 6.75 give length 4, 4 cycles and phase -0.25.
        length = end - start;
        cycles = std::isfinite(length) ? std::max(1.0f, std::floor(length + 0.5f)) : 1.0f;
        phase = std::isfinite(start) ? start - std::floor(start) : 0.0f;
        if (phase > 0.5f)
            phase -= 1;
    }
    myRecording = recording != 0;
    myCount = std::max(0, count);
    myLength = std::isfinite(length) ? length : 0;
    myPhase = std::isfinite(phase) ? phase : 0;
    // Fitted playback divides by the cycle count, so it is kept at 1 or more.
    myCycles = std::isfinite(cycles) && cycles >= 1 ? cycles : 1;
    myCounter = std::max(0, counter);
    myLastIndex = last;
    return severity();
}

int CHOP_Gesture::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    const bool fit = evalInt(myBase + GEST_FIT, 0, 0.0f) != 0;
    const bool step = evalInt(myBase + GEST_STEP, 0, 0.0f) != 0;
    const bool interp = evalInt(myBase + GEST_INTERP, 0, 0.0f) != 0;
    const int beats = std::max(1, (int)evalInt(myBase + GEST_BEATS, 0, t));
    const float speed = evalFloat(myBase + GEST_SPEED, 0, t);
    const double blendSamples =
        std::floor(toSampleLength(evalFloat(myBase + GEST_BLEND, 0, t)) + 0.5);
    // The bound keeps the cast within int range, and a length that is not finite turns blending
    // off.
    const int blend = std::isfinite(blendSamples)
                          ? (int)std::max(0.0, std::min(blendSamples, 1e9))
                          : 0;
    const UT_MidiBeatState *beat = UTgetMidiBeatState();
    const float P = beat ? beat->getPhase() : 0.0f;
    const float position = beat ? beat->getBeatPosition() : 0.0f;
    const CL_Clip *trigger = getPresentInputClip(1);
    const CL_Track *gate = trigger && trigger->getNumTracks() > 0 ? trigger->getTrack(0) : nullptr;
    const double rate = myClip->getRate();
    const int tracks = myClip->getNumTracks();
    for (int i = start; i <= end; i++) {
        const double ti = (myClip->getStart() + i) / rate;
        // The beat was read once before the loop, so this cycle position is the same for each
        // sample of the slice.
        const float cp = (position * speed - P) / float(beats);
        const bool recording =
            gate && gate->evaluateSingle(float(ti * trigger->getRate() - trigger->getStart())) > 0;
        if (recording) {
            if (!myRecording) {
                myCount = 0;
                myStart = myEnd = cp;
                myLastIndex = -1;
            }
            // The recordings grow by a sample each: budgeted in blocks.
            if (myCount % 4096 == 0 &&
                !checkSampleBudget(double(myCount) + 4096, std::max(1, 2 * tracks)))
                return severity();
            myCount++;
            myEnd = cp;
        } else if (myRecording) {
            // First sample after the trigger drops. The length in cycles is rounded to a whole
            // number, at least 1, and the phase is folded into -0.5 to 0.5: from 1.9 to 5.8 gives
            // length 3.9, 4 cycles and phase -0.1.
            myLength = myEnd - myStart;
            myCycles = std::max(1.0f, std::floor(myLength + 0.5f));
            myPhase = myStart - std::floor(myStart);
            if (myPhase > 0.5f)
                myPhase -= 1;
            myCounter = 0;
        }
        if (!recording) {
            myCounter++;
            // The counter also runs during fitted playback, so it is a valid index if fitting is
            // switched off midway. The test covers an empty recording and a loaded counter that is
            // too large.
            if (myCounter >= myCount)
                myCounter = 0;
        }
        const CL_Clip *source = nullptr;
        if (recording && getInput(0) && lockInput(0, ctx)) {
            source = getPresentInputClip(0);
            unlockInput(0);
        }
        float at = 0;
        bool restarted = false;
        if (!recording && myCount > 0) {
            // A recording over a standing beat covers no cycle positions:
            // fitting it would divide by 0, so it repeats as unfitted.
            if (fit && myLength != 0 && std::isfinite(myLength)) {
                // Finds how far the beat is through the whole recorded span, then converts cycles
                // to samples. With 4 cycles, length 4, phase 0.25 and 240 samples, x = 2.5 gives f
                // = 0.5, q = 1.75 and p = 105.
                const double x = (position * speed - P) / (double(beats) * myCycles);
                double f = x - std::floor(x);
                if (f < 0)
                    f += 1;
                double q = f * myCycles - myPhase;
                if (myPhase < 0 && q > 1)
                    q -= 1;
                double p = q / myLength * myCount;
                p = std::min(std::max(p, 0.0), double(myCount - 1));
                if (!interp)
                    p = std::floor(p + 0.5);
                // An index lower than the previous one means the loop has wrapped. myLastIndex is
                // -1 after a recording, so the first playback sample does not count as a wrap.
                restarted = myLastIndex > p;
                myLastIndex = (int)p;
                at = float(p);
            } else {
                restarted = myLastIndex > myCounter;
                myLastIndex = myCounter;
                at = float(myCounter);
            }
        }
        for (int c = 0; c < tracks; c++) {
            CL_Track &out = *myClip->getTrack(c);
            auto *state = dynamic_cast<CHOP_GestureState *>(findState(out.getName()));
            if (!state) {
                createMissingStates();
                state = dynamic_cast<CHOP_GestureState *>(findState(out.getName()));
                if (!state)
                    continue;
            }
            // Without Step Output no offset may linger, so playback returns the recorded values
            // themselves.
            if (!step)
                state->myOffset = 0;
            if (recording) {
                const CL_Track *src =
                    source && c < source->getNumTracks() ? source->getTrack(c) : nullptr;
                // The shared count has already advanced, so this channel's buffer ends up shorter
                // than myCount; sample() clamps to the buffer's own size.
                if (!src)
                    continue;
                float v = src->evaluateSingle(float(ti * source->getRate() - source->getStart()));
                // First recorded sample. With Step Output the offset joins it to the last output
                // and is stored within the samples: a last output of 5 and a source of 2 give
                // offset 3, so a following 2.4 is recorded as 5.4.
                if (!myRecording) {
                    state->myRecording.clear();
                    state->myBlend = 0;
                    state->myBlendKey = step;
                    state->myOffset = step ? state->myLast - v : 0.0f;
                }
                if (step)
                    v += state->myOffset;
                state->myRecording.push_back(v);
                state->myLast = v;
                out(i) = v;
            } else {
                // myRecording is still set on the first playback sample, so the offset is renewed
                // there as well as at each wrap.
                out(i) = state->sample(at, blend, step && (myRecording || restarted));
            }
        }
        // Updated after the channel loop, because the channels compare it with the current trigger
        // state to detect the first sample of a recording or of playback.
        myRecording = recording;
    }
    // Errors raised while the parameters and inputs were read (an
    // expression that failed, say) are the node's own.
    stealGlobalErrors();
    return severity();
}
