/*
 * Holds, limits and quantizes samples in place, once the input's values are in the output clip.
 * indexSetup turns the index parameters into a step and a countdown to the next sample to take,
 * and processChannel holds samples by them before it applies the value stages. cookMyChop runs
 * whole tracks and passes one countdown from channel to channel. cookMySlice keeps the held value
 * and countdown in a state found by channel name, so that a hold can span slices, and stateStart
 * sets the phase of new and restarted states.
 */
#include "chop/CHOP_Limit.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_Endian.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets from myBase, in the order of the templates below.
enum LimitParm { LIM_TYPE = 0, LIM_MIN, LIM_MAX, LIM_POSITIVE, LIM_NORM, LIM_QVALUE,
                 LIM_VSTEP, LIM_VOFFSET, LIM_QINDEX, LIM_ISTEP, LIM_IOFFSET };
static_assert(LIM_IOFFSET == 10, "Limit parameters keep their template order");
// Values of the quantindex menu, in the order of indexItems.
enum { LIM_INDEX_OFF = 0, LIM_INDEX_START = 1, LIM_INDEX_ZERO = 2 };
enum LimitVar { LIM_V_C = 200, LIM_V_NC = 201 };

// v rounded half away from zero.
double roundAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

} // namespace

const CH_LocalVariable *CHOPgetLimitVariables()
{
    static const CH_LocalVariable v[] = {{"C", LIM_V_C, 0}, {"NC", LIM_V_NC, 0},
                                         {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetLimitTemplates()
{
    static PRM_Name typeItems[] = {PRM_Name("off", "Off"), PRM_Name("clamp", "Clamp"),
                                   PRM_Name("loop", "Loop"), PRM_Name("zigzag", "Zigzag"),
                                   PRM_Name()};
    static PRM_Name quantItems[] = {PRM_Name("off", "Off"), PRM_Name("ceiling", "Ceiling"),
                                    PRM_Name("floor", "Floor"), PRM_Name("round", "Round"),
                                    PRM_Name()};
    static PRM_Name indexItems[] = {PRM_Name("off", "Off"),
                                    PRM_Name("relstart", "Offset Relative to Start"),
                                    PRM_Name("relzero", "Offset Relative to Zero"),
                                    PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_ChoiceList quantMenu(PRM_CHOICELIST_SINGLE, quantItems);
    static PRM_ChoiceList indexMenu(PRM_CHOICELIST_SINGLE, indexItems);
    static PRM_Name &typeName = CHOPtypeName();
    static PRM_Name minName("min", "Minimum");
    static PRM_Name maxName("max", "Maximum");
    static PRM_Name posName("positive", "Positive Only");
    static PRM_Name normName("norm", "Normalize");
    static PRM_Name qvName("quantvalue", "Quantize Value");
    static PRM_Name vstepName("vstep", "Value Step");
    static PRM_Name voffName("voffset", "Value Offset");
    static PRM_Name qiName("quantindex", "Quantize Index");
    static PRM_Name istepName("istep", "Step");
    static PRM_Name ioffName("ioffset", "Offset");
    static PRM_Range unitRange(PRM_RANGE_UI, -1, PRM_RANGE_UI, 1);
    static PRM_Range vstepRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0.0001f,
                                PRM_RANGE_UI, 1);
    static PRM_Range istepRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    // The groups take the first 5 and the following 6 templates, so a parameter added to either
    // needs its count changed along with LimitParm.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Limit", 5}, {"Quantize", 6}},
        {PRM_Template(PRM_WORD_MENU, 1, &typeName, PRMzeroDefaults, &typeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &minName, PRMminusOneDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &maxName, PRMoneDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_TOGGLE, 1, &posName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &normName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &qvName, PRMzeroDefaults, &quantMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &vstepName, PRMpointOneDefaults, nullptr, &vstepRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &voffName, PRMzeroDefaults, nullptr, &unitRange),
         PRM_Template(PRM_WORD_MENU, 1, &qiName, PRMzeroDefaults, &indexMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &istepName, PRMpointOneDefaults, nullptr, &istepRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &ioffName, PRMzeroDefaults, nullptr, &unitRange)});
    return t;
}

// The base class's part precedes the held value and the countdown in the stream, so it has to be
// read first. Returns 0 on an unknown version or a failed read.
int CHOP_LimitState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Limit: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version))
        return 0;
    if (binary) {
        // Read through a 32-bit integer, so that the stored width does not depend on the size of
        // int. myCountdown is assigned only when both reads succeed, and the comma expression then
        // yields 1.
        int32_t c = 0;
        return UTread(is, &myHeld, 1) && UTread(is, &c, 1) ? (myCountdown = c, 1) : 0;
    }
    return (is >> myHeld >> myCountdown) ? 1 : 0;
}

CHOP_Limit::CHOP_Limit(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("type") : -1;
}

// myChannel has to be set before processChannel evaluates the limits. The cooks call indexSetup
// ahead of their channel loops, so the index step and offset are not evaluated per channel.
float CHOP_Limit::evalVariableValue(int index)
{
    switch (index) {
    case LIM_V_C: return (float)myChannel;
    case LIM_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// base is the index of the first sample to be processed. The countdown is the number of samples to
// pass before one is taken, from 1 to step. With the mode off, step 1 and countdown 0 tell
// processChannel that there is nothing to hold.
void CHOP_Limit::indexSetup(float t, double base, int &step, int &countdown)
{
    step = 1;
    countdown = 0;
    const int mode = evalInt(myBase + LIM_QINDEX, 0, 0.0f);
    if (mode == LIM_INDEX_OFF)
        return;
    const double len = toSampleLength(evalFloat(myBase + LIM_ISTEP, 0, t));
    const double off = toSampleLength(evalFloat(myBase + LIM_IOFFSET, 0, t));
    const double s = std::floor(len + 0.5);
    // Brought into 1 .. 1e9 before the cast, so that the int cannot overflow and fmod below does
    // not divide by zero. A length that is not finite counts as 1.
    step = std::isfinite(s) ? (int)std::min(std::max(s, 1.0), 1e9) : 1;
    int offset = std::isfinite(off) && std::fabs(off) < 1e9 ? (int)roundAway(off) : 0;
    // The base is a whole sample index, as far out as a clip can start: the
    // phase is taken in double (exact for every base below 2^53, finite
    // beyond; a base that is no number counts from 0).
    if (mode == LIM_INDEX_ZERO || !std::isfinite(base))
        base = 0;
    if (offset < 0)
        offset += step;
    // With step 4, offset 1 and base 10, fmod(-9, 4) is -1 and adding 4 gives 3, so index 13 is
    // the first one taken, 1 past a multiple of 4. fmod stays within one step of zero, so a single
    // addition is enough. A result of 0 becomes a full step.
    countdown = (int)std::fmod(double(offset) - base, double(step));
    if (countdown <= 0)
        countdown += step;
}

// first and last are both inclusive, and interrupt must not be null. Holding is finished before
// the value stages start, so held goes back to the caller as an unprocessed input value and a
// later slice does not limit or quantize it twice.
void CHOP_Limit::processChannel(CL_Track &out, int first, int last, float t,
                                int step, int &countdown, float &held,
                                bool normalize, UT_Interrupt *interrupt)
{
    // With a step of one every sample holds itself.
    const bool own = step == 1 && countdown <= 0;
    // Has to read the sample before the stages below rewrite it.
    if (own && first <= last) {
        held = out(last);
        countdown = 0;
    }
    // With step 3 and countdown 0, the first sample is taken and the countdown set to 2; the next
    // two repeat it while the countdown falls to 0, and the fourth is taken again.
    for (int i = first; i <= last && !own; i++) {
        if (countdown <= 0) {
            countdown = step - 1;
            held = out(i);
        } else {
            countdown--;
        }
        out(i) = held;
    }
    const int type = evalInt(myBase + LIM_TYPE, 0, 0.0f);
    const int positive = evalInt(myBase + LIM_POSITIVE, 0, 0.0f);
    const int quant = evalInt(myBase + LIM_QVALUE, 0, 0.0f);
    const int norm = evalInt(myBase + LIM_NORM, 0, 0.0f);
    float lo = evalFloat(myBase + LIM_MIN, 0, t);
    float hi = evalFloat(myBase + LIM_MAX, 0, t);
    const float vstep = evalFloat(myBase + LIM_VSTEP, 0, t);
    // Brings the offset within one step: 0.25 with a step of 0.1 leaves about 0.05. A zero step
    // skips the division.
    const float voffset =
        vstep != 0 ? std::fmod(evalFloat(myBase + LIM_VOFFSET, 0, t), vstep) : 0.0f;
    // Minimum and maximum may be given in either order.
    if (hi < lo)
        std::swap(lo, hi);
    // A range narrower than one step is widened by half a step at each end, so that it spans at
    // least a step: 0 to 0.05 with a step of 0.1 becomes -0.05 to 0.1.
    if (type != 0 && quant != 0 && hi - lo < vstep) {
        lo -= vstep / 2;
        hi += vstep / 2;
    }
    // The interrupt is polled between the stages; a raised one ends the
    // channel with what the stages before wrote.
    if (interrupt->opInterrupt())
        return;
    // The upper bound is passed before the lower one. The end given here is one past the last
    // sample, whereas quantize and absolute get last itself.
    out.limit(hi, lo, type, first, last + 1);
    if (interrupt->opInterrupt())
        return;
    out.quantize(hi, lo, quant, vstep, voffset, type != 0, first, last);
    if (interrupt->opInterrupt())
        return;
    // Follows the limits, so a sample clamped to -0.5 ends as 0.5.
    if (positive)
        out.absolute(first, last);
    if (interrupt->opInterrupt())
        return;
    // Takes no sample range, so it applies to the track as a whole; the caller has to permit it,
    // and cookMySlice does not.
    if (norm && normalize)
        out.normalize();
}

int CHOP_Limit::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    CL_Clip *in = copyInputClip(*myClip, 0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // Done once, ahead of opStart, so that the return on an error leaves no operation open.
    int step = 1, countdown = 0;
    indexSetup(t, roundAway(myClip->getStart()), step, countdown);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    UT_Interrupt *interrupt = ctx.interrupt;
    interrupt->opStart("Limiting/Quantizing Channels");
    myChannelCount = myClip->getNumTracks();
    // An interrupt leaves the loop by break, so that opEnd still closes what opStart opened.
    for (int c = 0; c < myChannelCount; c++) {
        if (interrupt->opInterrupt(c * 100 / std::max(1, myChannelCount)))
            break;
        CL_Track &out = *myClip->getTrack(c);
        if (!isTrackScoped(&out))
            continue;
        myChannel = c;
        // Until the countdown first runs out, the channel repeats its own first sample.
        float held = out.getLength() > 0 ? out(0) : 0.0f;
        // The countdown carries on from the previous channel.
        processChannel(out, 0, out.getLength() - 1, t, step, countdown, held,
                       !isTimeSliced(), interrupt);
    }
    interrupt->opEnd();
    return severity();
}

// Sets up a hold as if it began at time, with the track's value there as the held one. step is
// needed for the call only, since cookMySlice works it out again for each slice.
void CHOP_Limit::stateStart(CL_Track *track, float time, float &held, int &countdown)
{
    held = CHOPtrackValueAt(track, time);
    int step = 1;
    countdown = 0;
    // The time becomes a sample index, for example 0.5 seconds at 60 samples per second gives 30.
    // A product that is not finite or reaches 1e9 counts as 0, which keeps the cast to int
    // defined.
    const double now = double(time) * myClip->getRate();
    indexSetup(time, std::isfinite(now) && std::fabs(now) < 1e9 ? (int)std::floor(now + 0.5) : 0,
               step, countdown);
}

std::unique_ptr<CHOP_State> CHOP_Limit::newState(const char *name, CL_Track *track,
                                                 float time)
{
    float held = 0;
    int countdown = 0;
    stateStart(track, time, held, countdown);
    return std::make_unique<CHOP_LimitState>(name, held, countdown);
}

// Gives an existing state the same start as newState; a state of another type is refused with
// false and not changed.
bool CHOP_Limit::restartState(CHOP_State &state, CL_Track *track, float time)
{
    auto *s = dynamic_cast<CHOP_LimitState *>(&state);
    if (!s)
        return false;
    s->setIndex(-1);
    stateStart(track, time, s->myHeld, s->myCountdown);
    return true;
}

int CHOP_Limit::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    fillClipFromInput(getInputClip(0, ctx), start, end);
    const bool indexOn = evalInt(myBase + LIM_QINDEX, 0, 0.0f) != LIM_INDEX_OFF;
    // Only the step is wanted here, so the base of 0 does not matter: the phase lives in each
    // state's countdown.
    int step = 1, unused = 0;
    if (indexOn)
        indexSetup(t, 0, step, unused);
    UT_Interrupt *interrupt = ctx.interrupt;
    interrupt->opStart("Limiting Channels");
    myChannelCount = myClip->getNumTracks();
    for (int c = 0; c < myChannelCount; c++) {
        CL_Track &out = *myClip->getTrack(c);
        // States are created on demand, and the lookup is repeated because createMissingStates
        // does not hand one back here.
        auto *state = dynamic_cast<CHOP_LimitState *>(findState(out.getName()));
        if (!state) {
            createMissingStates();
            state = dynamic_cast<CHOP_LimitState *>(findState(out.getName()));
        }
        // With the index mode off, the zero countdown and the step of 1 make processChannel leave
        // the samples unheld.
        float held = state && indexOn ? state->myHeld : 0.0f;
        int countdown = state && indexOn ? state->myCountdown : 0;
        if (isTrackScoped(&out)) {
            myChannel = c;
            // The slice is cut to the samples the track has; an empty range then passes through
            // without holding anything.
            processChannel(out, std::max(0, start), std::min(end, out.getLength() - 1), t,
                           step, countdown, held, false, interrupt);
        }
        // Carries the hold into the next slice. With step 5 and slices of 3 samples, a value taken
        // on the first sample leaves a countdown of 2, so the next slice repeats it twice and
        // takes its third sample.
        if (state) {
            state->myHeld = held;
            state->myCountdown = countdown;
        }
    }
    interrupt->opEnd();
    return severity();
}
