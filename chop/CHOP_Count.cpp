/*
 * Turns each input channel into a running count that changes when the signal crosses a trigger or
 * release threshold, or on the samples between crossings. Both cook paths first call setup, which
 * reads the parameters into the shared my settings, and then step, which advances one channel's
 * counter sample by sample. A whole cook starts from temporary counters, while a slice cook
 * carries on from states found by channel name, so the count, the previous value and the
 * re-trigger delay run on across slices. The first channel of the second input zeroes the count,
 * and the first channel of the third sets how much is added or taken away.
 */
#include "chop/CHOP_Count.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "math/UT_Floor.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"

namespace {

// These are offsets from the index of the "threshold" parameter, kept in myBase. Their order must
// match both names[] and the template list below; after an insertion in only one of them, setup
// would read a neighbouring parameter.
enum CountParm { CNT_THRESHOLD = 0, CNT_UP, CNT_DOWN, CNT_RETRIGGER, CNT_TRIGGERON,
                 CNT_OUTPUT, CNT_MIN, CNT_MAX, CNT_OFFON, CNT_ON, CNT_ONOFF, CNT_OFF,
                 CNT_RESET };
static_assert(CNT_RESET == 12, "Count parameters keep their template order");
// Values are positions in the action menu, so the order here and in actionItems must change
// together.
enum { CNT_NONE = 0, CNT_INC, CNT_DEC, CNT_INCTIME, CNT_DECTIME, CNT_ZERO };
// Values are positions in the Limit menu and must follow the order of limitItems.
enum { CNT_LIMIT_OFF = 0, CNT_LOOP, CNT_CLAMP, CNT_LOOP_CLAMP, CNT_CLAMP_LOOP };

int resetCallback(void *data, int, float t)
{
    // The void pointer is first turned back into an OP_Node, and only then checked for the derived
    // class. A node of another class gives null, and the button press returns 0.
    auto *node = dynamic_cast<CHOP_Count *>(static_cast<OP_Node *>(data));
    return node ? node->resetCounters(t) : 0;
}

float firstChannelAt(const CL_Clip *clip, double seconds, float otherwise)
{
    if (!clip || clip->getNumTracks() == 0)
        return otherwise;
    // The time becomes a sample position relative to the clip's own start: 2 seconds into a clip
    // at rate 60 that starts at 100 is 2 x 60 - 100 = 20.
    return clip->getTrack(0)->evaluateSingle(
        float(seconds * clip->getRate() - clip->getStart()));
}

// The clip's first sample index, its start rounded half up. A start that
// is no number (an input whose rate is none gives one) counts from 0, and
// any start is held where the index after its last sample is still an int
// (the sample loops step one past the last).
int firstIndex(const CL_Clip &clip)
{
    return CHOPfirstIndex(std::floor(double(clip.getStart()) + 0.5), clip.getTrackLength());
}

} // namespace

PRM_Template *CHOPgetCountTemplates()
{
    static PRM_Name triggerItems[] = {PRM_Name("increase", "Increasing Values"),
                                      PRM_Name("decrease", "Decreasing Values"), PRM_Name()};
    static PRM_Name limitItems[] = {PRM_Name("off", "Off"), PRM_Name("loop", "Loop Min/Max"),
                                    PRM_Name("min", "Clamp Min/Max"),
                                    PRM_Name("lc", "Loop Min, Clamp Max"),
                                    PRM_Name("cl", "Clamp Min, Loop Max"), PRM_Name()};
    static PRM_Name actionItems[] = {
        PRM_Name("none", "None"), PRM_Name("inc", "Increase Count"),
        PRM_Name("dec", "Decrease Count"), PRM_Name("inctime", "Increase Count by Time"),
        PRM_Name("dectime", "Decrease Count by Time"), PRM_Name("reset", "Reset Count to Zero"),
        PRM_Name()};
    static PRM_ChoiceList triggerMenu(PRM_CHOICELIST_SINGLE, triggerItems);
    static PRM_ChoiceList limitMenu(PRM_CHOICELIST_SINGLE, limitItems);
    static PRM_ChoiceList actionMenu(PRM_CHOICELIST_SINGLE, actionItems);
    // The templates take the addresses of these names, and of the menus and ranges around them, so
    // they are static and outlive the call.
    static PRM_Name names[] = {
        PRM_Name("threshold", "Release = Trigger Threshold"),
        PRM_Name("threshup", "Trigger Threshold"), PRM_Name("threshdown", "Release Threshold"),
        PRM_Name("retrigger", "Re-trigger Delay"), PRM_Name("triggeron", "Trigger On"),
        PRM_Name("output", "Limit"), PRM_Name("limitmin", "Limit Minimum"),
        PRM_Name("limitmax", "Limit Maximum"), PRM_Name("offon", "Off To On "),
        PRM_Name("on", "While On"), PRM_Name("onoff", "On To Off"),
        PRM_Name("off", "While Off"), PRM_Name("reset", "Reset Count to Zero")};
    static PRM_Range &tenRange = CHOPtenRange();
    static PRM_Range twentyRange(PRM_RANGE_UI, 0, PRM_RANGE_UI, 20);
    static PRM_Range delayRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 20);
    // The page sizes 5 and 8 add up to the 13 templates listed; a new parameter needs its page's
    // size raised as well.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Trigger", 5}, {"Count", 8}},
        {PRM_Template(PRM_WORD_TOGGLE, 1, &names[0], PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[1], PRMzeroDefaults, nullptr, &tenRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[2], PRMzeroDefaults, nullptr, &tenRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[3], PRMzeroDefaults, nullptr, &delayRange),
         PRM_Template(PRM_WORD_MENU, 1, &names[4], PRMzeroDefaults, &triggerMenu),
         PRM_Template(PRM_WORD_MENU, 1, &names[5], PRMzeroDefaults, &limitMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[6], PRMzeroDefaults, nullptr, &twentyRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &names[7], PRMtenDefaults, nullptr, &twentyRange),
         PRM_Template(PRM_WORD_MENU, 1, &names[8], PRMoneDefaults, &actionMenu),
         PRM_Template(PRM_WORD_MENU, 1, &names[9], PRMzeroDefaults, &actionMenu),
         PRM_Template(PRM_WORD_MENU, 1, &names[10], PRMzeroDefaults, &actionMenu),
         PRM_Template(PRM_WORD_MENU, 1, &names[11], PRMzeroDefaults, &actionMenu),
         PRM_Template(PRM_WORD_BUTTON, 1, &names[12], PRMzeroDefaults, nullptr, nullptr,
                      resetCallback)});
    return t;
}

// Reads the previous value, the count, the on/off state and the samples since the last trigger, in
// that order, after the base class has read its own part. A version other than 1 is refused before
// anything is read.
int CHOP_CountState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Count: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version))
        return 0;
    int32_t state = 0, since = 0;
    const bool ok = binary ? UTread(is, &myPrev, 1) && UTread(is, &myCount, 1) &&
                                 UTread(is, &state, 1) && UTread(is, &since, 1)
                           : (bool)(is >> myPrev >> myCount >> state >> since);
    if (!ok)
        return 0;
    // Values from the stream are forced into the range step works with: a state other than 0 or 1
    // becomes 2, and a since below -1 becomes -1, which means no trigger yet.
    myState = state == 0 ? 0 : (state == 1 ? 1 : 2);
    mySince = since < -1 ? -1 : since;
    return 1;
}

CHOP_Count::CHOP_Count(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("threshold") : -1;
}

int CHOP_Count::isAutoRecording() const
{
    return const_cast<CHOP_Count *>(this)->isTimeSliced();
}

// Uses myClip's rate for the time step, so the output clip must have its rate before this is
// called. It must run before step, which takes every setting from my.
void CHOP_Count::setup(float t)
{
    my.up = evalFloat(myBase + CNT_UP, 0, t);
    // With the toggle on, the release threshold is the trigger threshold, so my.up has to be read
    // first.
    my.down = evalInt(myBase + CNT_THRESHOLD, 0, t) ? my.up : evalFloat(myBase + CNT_DOWN, 0, t);
    const double delay = toSampleLength(evalFloat(myBase + CNT_RETRIGGER, 0, t));
    // The delay is held within an int's range before the cast, since converting a larger double is
    // undefined; a delay that is not finite becomes 0.
    my.delay = std::isfinite(delay) ? (int)std::max(-1e9, std::min(1e9, delay)) : 0;
    my.decreasing = evalInt(myBase + CNT_TRIGGERON, 0, t);
    my.limit = evalInt(myBase + CNT_OUTPUT, 0, t);
    my.lo = evalFloat(myBase + CNT_MIN, 0, t);
    my.hi = evalFloat(myBase + CNT_MAX, 0, t);
    // The loop length counts both ends: limits 0 and 10 give 11, so whole counts run through 0 to
    // 10 before wrapping.
    my.range = my.hi - my.lo + 1;
    my.offOn = evalInt(myBase + CNT_OFFON, 0, t);
    my.whileOn = evalInt(myBase + CNT_ON, 0, t);
    my.onOff = evalInt(myBase + CNT_ONOFF, 0, t);
    my.whileOff = evalInt(myBase + CNT_OFF, 0, t);
    const double r = myClip->getRate();
    // The time step is the length of one sample in the node's units. At 30 frames and 60 samples
    // per second it is 0.5 in frames, 1 in samples and 1/60 in seconds. Without a rate, frames and
    // seconds give 0, which avoids a division by zero.
    switch (getUnits()) {
    case CHOP_UNITS_FRAMES: my.timeStep = r != 0 ? float(CHOPgetFrameRate(*this) / r) : 0.0f; break;
    case CHOP_UNITS_SAMPLES: my.timeStep = 1; break;
    default: my.timeStep = r != 0 ? float(1.0 / r) : 0.0f; break;
    }
}

// Advances one counter over the samples first to last, both included, given as absolute indices;
// outFirst is the index of the output's sample 0. For each sample the order is action, limit,
// reset, then output, and c keeps the result for the next call.
void CHOP_Count::step(CHOP_CountState &c, CL_Track &out, int outFirst, int first, int last,
                      const CL_Track &input, const CL_Clip *resets,
                      const CL_Clip *amounts) const
{
    const double r = myClip->getRate();
    const CL_Clip *inClip = input.getClip();
    auto act = [&](int action, float amount) {
        // Only the plain increase and decrease use the amount; the by-time actions move by the
        // time step whatever the third input holds.
        switch (action) {
        case CNT_INC: c.myCount += amount; break;
        case CNT_DEC: c.myCount -= amount; break;
        case CNT_INCTIME: c.myCount += my.timeStep; break;
        case CNT_DECTIME: c.myCount -= my.timeStep; break;
        case CNT_ZERO: c.myCount = 0; break;
        default: break;
        }
    };
    // Inputs at the output's rate and range are read directly.
    const float *xs = CHOPalignedSamples(&input, *myClip, first - outFirst, last - outFirst);
    const CL_Track *resetTrack = resets && resets->getNumTracks() ? resets->getTrack(0) : nullptr;
    const CL_Track *amountTrack =
        amounts && amounts->getNumTracks() ? amounts->getTrack(0) : nullptr;
    const float *rs = CHOPalignedSamples(resetTrack, *myClip, first - outFirst, last - outFirst);
    const float *as = CHOPalignedSamples(amountTrack, *myClip, first - outFirst, last - outFirst);
    for (int k = first; k <= last; k++) {
        // Time in seconds is worked out only when some connected input cannot be read directly and
        // has to be evaluated at its own rate.
        const double tk = r != 0 && !(xs && (as || !amountTrack) && (rs || !resetTrack))
                              ? k / r
                              : 0.0;
        const float v = xs ? xs[k - first]
                           : inClip ? input.evaluateSingle(float(tk * inClip->getRate() -
                                                                 inClip->getStart()))
                                    : input.evaluateSingle(0);
        // Without a third input channel each increase or decrease is by 1.
        const float amount =
            as ? as[k - first] : amountTrack ? firstChannelAt(amounts, tk, 1.0f) : 1.0f;
        // A trigger needs the previous sample on the other side of the threshold, so a value that
        // stays past it triggers once. With a threshold of 0.5, the samples 0.2, 0.5, 0.7, 0.9
        // trigger at 0.7 only, because 0.5 itself still counts as below.
        const bool trigger = my.decreasing ? (v <= my.up && c.myPrev > my.up)
                                           : (v > my.up && c.myPrev <= my.up);
        // A trigger within the re-trigger delay runs nothing else.
        if (trigger) {
            // The triggering sample sets mySince to 0 and the end of the same pass makes it 1, so
            // it holds the distance to the last accepted trigger. With a delay of 3, a trigger at
            // sample 10 lets the next one through from sample 13 on.
            if (c.mySince == -1 || c.mySince >= my.delay) {
                act(my.offOn, amount);
                c.mySince = 0;
                c.myState = 1;
            }
        } else if (c.myState != 0 &&
                   (my.decreasing ? (v > my.down && c.myPrev <= my.down)
                                  : (v <= my.down && c.myPrev > my.down))) {
            act(my.onOff, amount);
            c.myState = 0;
        } else {
            act(c.myState != 0 ? my.whileOn : my.whileOff, amount);
        }
        // A reference, so limiting or resetting n changes the stored count that the next sample
        // builds on, not just the output.
        float &n = c.myCount;
        switch (my.limit) {
        case CNT_LOOP:
            // With limits 0 and 10, a count of 11 wraps to 0 and -1 wraps to 10. One range is
            // added or taken away at most, and a result that lands past the opposite limit is held
            // there: 10.5 becomes -0.5 and then 0.
            if (n < my.lo) {
                n += my.range;
                if (n > my.hi)
                    n = my.hi;
            } else if (n > my.hi) {
                n -= my.range;
                if (n < my.lo)
                    n = my.lo;
            }
            break;
        case CNT_CLAMP:
            if (n < my.lo)
                n = my.lo;
            else if (n > my.hi)
                n = my.hi;
            break;
        case CNT_LOOP_CLAMP:
            // Only the lower side wraps here: with limits 0 and 10, -1 becomes 10 while 11 is held
            // at 10.
            if (n < my.lo) {
                n += my.range;
                if (n > my.hi)
                    n = my.hi;
            } else if (n > my.hi) {
                n = my.hi;
            }
            break;
        case CNT_CLAMP_LOOP:
            // The mirror case: -1 is held at 0 while 11 wraps to 0.
            if (n < my.lo) {
                n = my.lo;
            } else if (n > my.hi) {
                n -= my.range;
                if (n < my.lo)
                    n = my.lo;
            }
            break;
        default: break;
        }
        // The reset comes after the limit, so this sample is 0 even when the minimum is above 0;
        // the limit applies again from the next sample.
        if ((rs ? rs[k - first] : resetTrack ? firstChannelAt(resets, tk, 0.0f) : 0.0f) > 0)
            n = 0;
        // The value -1 is left alone, so a counter that has never triggered is not held back by
        // the delay. The count stops at INT_MAX instead of overflowing.
        if (c.mySince != -1 && c.mySince < INT_MAX)
            c.mySince++;
        // Samples outside the output are still counted but not written.
        const int at = k - outFirst;
        if (at >= 0 && at < out.getLength())
            out(at) = n;
        // Stored after both threshold tests have used the old value; across slices it lets a
        // crossing between two slices be seen.
        c.myPrev = v;
    }
}

int CHOP_Count::cookMyChop(OP_Context &ctx)
{
    CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // An input without a rate is the framework's error; the count still
    // runs, at the output rate.
    if (in->getRate() == 0)
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
    // The input's channels without their samples: every sample is written.
    copyInputTracks(*in);
    setup(ctx.time);
    const CL_Clip *resets = getInputClip(1, ctx);
    const CL_Clip *amounts = getInputClip(2, ctx);
    const int first = firstIndex(*myClip);
    const int length = myClip->getTrackLength();
    for (int i = myClip->getNumTracks(); i-- > 0;) {
        const CL_Track &src = *in->getTrack(i);
        // The counter lives for this channel and this cook only, so a whole cook always counts
        // from the start of the clip. An empty clip has no sample 0 to read, and its last index
        // lies before the first, so step does nothing.
        CHOP_CountState c("", length > 0 ? src(0) : 0.0f);
        step(c, *myClip->getTrack(i), first, first, first + (length - 1), src, resets, amounts);
    }
    return severity();
}

std::unique_ptr<CHOP_State> CHOP_Count::newState(const char *name, CL_Track *track,
                                                 float time)
{
    return std::make_unique<CHOP_CountState>(name, CHOPtrackValueAt(track, time));
}

bool CHOP_Count::restartState(CHOP_State &state, CL_Track *track, float time)
{
    auto *s = dynamic_cast<CHOP_CountState *>(&state);
    if (!s)
        return false;
    s->setIndex(-1);
    s->myPrev = CHOPtrackValueAt(track, time);
    s->myCount = 0;
    // State 2 passes the same nonzero tests in step as 1 does, until a trigger or a release
    // replaces it.
    s->myState = 2;
    s->mySince = -1;
    return true;
}

int CHOP_Count::cookMySlice(OP_Context &ctx, int start, int end)
{
    setup(ctx.time);
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const CL_Clip *resets = getInputClip(1, ctx);
    const CL_Clip *amounts = getInputClip(2, ctx);
    const int outFirst = firstIndex(*myClip);
    const int first = outFirst + start, last = outFirst + end;
    // Must come before the lookups below, since a channel without a state is skipped.
    createMissingStates();
    // Samples skipped since the last slice count toward the re-trigger
    // delay. They are counted from the slices' own sample positions, at the
    // slice rate: the engine's step budget counts transport steps (frames),
    // which differ from samples whenever the slice rate is not the frame
    // rate.
    const int gap = myHaveLastEnd ? UTtruncInt(std::max(0.0, first - myLastEnd - 1)) : 0;
    // Assumes steady until some channel's count or state differs after its step.
    mySteady = 1;
    for (int i = 0; i < myClip->getNumTracks(); i++) {
        CL_Track &out = *myClip->getTrack(i);
        auto *c = dynamic_cast<CHOP_CountState *>(findState(out.getName()));
        // Matched by name, so the input's channel order need not be that of the output.
        const CL_Track *src = in->getTrack(out.getName());
        if (!c || !src)
            continue;
        // If the last slice ended at 10 and this one starts at 15, the 4 samples between are
        // added; a trigger at 10 then stands 5 samples back at 15. The sum is held at INT_MAX.
        if (gap > 0 && c->mySince != -1)
            c->mySince = gap > INT_MAX - c->mySince ? INT_MAX : c->mySince + gap;
        const float count = c->myCount;
        const int state = c->myState;
        step(*c, out, outFirst, first, last, *src, resets, amounts);
        if (c->myCount != count || c->myState != state)
            mySteady = 0;
    }
    // A slice that returned early for want of an input leaves these untouched, so its samples fall
    // into the next slice's gap.
    myLastEnd = last;
    myHaveLastEnd = true;
    return severity();
}

// Resets every stored counter. The previous value is set after the reset, to the input at time t,
// so that the next slice compares against the current signal and not an old value; without a
// matching input channel it is 0.
int CHOP_Count::resetCounters(float t)
{
    OP_Context ctx = cookRequestAt(t);
    const CL_Clip *in = getInputClip(0, ctx);
    for (int i = 0; i < getNumStates(); i++) {
        auto *c = dynamic_cast<CHOP_CountState *>(getState(i));
        if (!c)
            continue;
        const CL_Track *src = in ? in->getTrack(c->getName().c_str()) : nullptr;
        c->reset(0);
        c->myPrev = src ? src->evaluateSingle(t * in->getRate() - in->getStart()) : 0.0f;
    }
    return 1;
}
