/*
 * Steps each scoped channel from its previous output toward the input, with the last step kept as
 * a velocity. computeCoefficients turns the parameters into per-sample shares and limits, and run
 * applies them in the order lag, overshoot, slope limit, acceleration limit. cookMyChop starts at
 * rest from the first copied sample, while cookMySlice loads value and velocity from the states
 * and stores them after the run. The expression variables raise flags that tell run which
 * coefficients to evaluate again. Both cooks must fill myInputs and reset mySteady and
 * myChannelFlag before they call run.
 */
#include "chop/CHOP_Lag.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "ch/CH_Manager.h"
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
#include "util/UT_ErrorSeverity.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets from myBase, so they have to match the order in which CHOPgetLagTemplates lists the
// parameters.
enum LagParm { LAG_METHOD = 0, LAG_LAG = 1, LAG_OVERSHOOT = 2, LAG_CLAMP = 3,
               LAG_SLOPE = 4, LAG_ACLAMP = 5, LAG_ACCEL = 6 };
// Values of the method menu, in the order of methodItems.
enum { LAG_VALUE = 0, LAG_AMPLITUDE = 1, LAG_MAGNITUDE = 2 };
enum LagVar { LAG_V_C = 200, LAG_V_NC = 201, LAG_V_I = 202 };
static_assert(LAG_ACCEL == 6 && LAG_V_I == 202, "Lag parameters and variables keep their order");

} // namespace

const CH_LocalVariable *CHOPgetLagVariables()
{
    // The null name marks the end of the table, which carries no count.
    static const CH_LocalVariable v[] = {
        {"C", LAG_V_C, 0}, {"NC", LAG_V_NC, 0}, {"I", LAG_V_I, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetLagTemplates()
{
    static PRM_Name methodItems[] = {PRM_Name("value", "Lag Value"),
                                     PRM_Name("amp", "Lag Amplitude"),
                                     PRM_Name("mag", "Lag Magnitude"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Name methodName("lagmethod", "Method");
    static PRM_Name lagName("lag", "Lag");
    static PRM_Name overName("overshoot", "Overshoot");
    static PRM_Name clampName("clamp", "Clamp Slope");
    static PRM_Name slopeName("slope", "Max Slope");
    static PRM_Name aclampName("aclamp", "Clamp Acceleration");
    static PRM_Name accelName("accel", "Max Acceleration");
    // The first component applies to rising motion and the second to falling; computeCoefficients
    // reads them as component b & 1.
    static PRM_Default lags[] = {PRM_Default(0.2f), PRM_Default(0.2f)};
    static PRM_Range &unitRange = CHOPunitRange();
    static PRM_Range rateRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 2);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Lag", 7}},
        {PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &methodMenu),
         PRM_Template(PRM_WORD_FLOAT, 2, &lagName, lags, nullptr, &unitRange),
         PRM_Template(PRM_WORD_FLOAT, 2, &overName, PRMzeroDefaults, nullptr, &unitRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &clampName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 2, &slopeName, PRMoneDefaults, nullptr, &rateRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &aclampName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_FLOAT, 2, &accelName, PRMoneDefaults, nullptr, &rateRange)});
    return t;
}

// The base class's part comes first in the stream, so it has to be read before value and velocity.
// An unknown version returns 0 before anything is read, and a failed read returns 0 as well.
int CHOP_LagState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Lag: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version))
        return 0;
    if (binary)
        return UTread(is, &myValue, 1) && UTread(is, &myVelocity, 1) ? 1 : 0;
    return (is >> myValue >> myVelocity) ? 1 : 0;
}

CHOP_Lag::CHOP_Lag(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    // The parameters are addressed as myBase plus a LagParm offset; without a parameter list it
    // stays at -1.
    myBase = getParmList() ? getParmList()->getParmIndex("lagmethod") : -1;
}

float CHOP_Lag::evalVariableValue(int index)
{
    switch (index) {
    case LAG_V_C: myPerChannel = true; return (float)myChannel;
    case LAG_V_NC: return (float)myChannelCount;
    case LAG_V_I: myPerSample = true; return (float)myIndex;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

bool CHOP_Lag::computeCoefficients(float t, bool first)
{
    if (first)
        myMask = 0;
    const int units = getUnits();
    const double rate = myClip->getRate();
    const double fps = CHOPgetFrameRate(*this);
    const int clamp = evalInt(myBase + LAG_CLAMP, 0, 0.0f);
    const int aclamp = evalInt(myBase + LAG_ACLAMP, 0, 0.0f);
    // Bit b of myMask stands for slot b, and b & 1 picks the parameter's component: slot 5 is
    // slopeDown, read from component 1 of LAG_SLOPE.
    float *slots[8] = {&myCo.lagUp, &myCo.lagDown, &myCo.overUp, &myCo.overDown,
                       &myCo.slopeUp, &myCo.slopeDown, &myCo.accelUp, &myCo.accelDown};
    for (int b = 0; b < 8; b++) {
        if (!first && !(myMask & (1u << b)))
            continue;
        const int parm = b < 2 ? LAG_LAG : b < 4 ? LAG_OVERSHOOT : b < 6 ? LAG_SLOPE : LAG_ACCEL;
        // A limit that is switched off is not evaluated, so its expression can neither set a mask
        // bit nor raise an error. Its coefficient keeps an old value, which run does not use
        // because it tests the same toggles.
        if ((parm == LAG_SLOPE && !clamp) || (parm == LAG_ACCEL && !aclamp))
            continue;
        // Cleared before each evaluation, so that the flag speaks for this slot alone.
        myPerSample = false;
        const float v = evalFloat(myBase + parm, b & 1, t);
        // An evaluation that failed fatally ends the work of the cook.
        if (severity() >= UT_SEVERITY_FATAL)
            return false;
        if (first && myPerSample)
            myMask |= 1u << b;
        // With a lag of 10 samples the share is 1 - exp(-0.2303) = 0.206, and ten steps leave
        // 0.794^10 = 0.1 of the distance. Overshoot goes through the same formula; there a share
        // of 1 means that the old velocity has no say.
        if (b < 4) {
            // A step is 90 % covered after T samples; no lag (or a negative
            // one, which would make the output run away) follows the input.
            const double T = toSampleLength(v);
            *slots[b] = T > 0 ? float(1.0 - std::exp(-2.3025851 / T)) : 1.0f;
        } else {
            // Slope and acceleration are converted to amounts per sample. At 60 samples per
            // second, 3 per second becomes 0.05, and 2 per frame at 30 frames per second becomes 2
            // * 30 / 60 = 1. In the remaining unit the value is used as it is. A zero rate gives a
            // limit of 0 instead of a division by zero.
            double perSample = v;
            if (units == CHOP_UNITS_SECONDS)
                perSample = rate != 0 ? v / rate : 0.0;
            else if (units == CHOP_UNITS_FRAMES)
                perSample = rate != 0 ? v * fps / rate : 0.0;
            *slots[b] = (float)perSample;
        }
    }
    return true;
}

// The lag begins at the track's value at this time and at rest, since myVelocity starts at 0.
std::unique_ptr<CHOP_State> CHOP_Lag::newState(const char *name, CL_Track *track,
                                               float time)
{
    return std::make_unique<CHOP_LagState>(name, CHOPtrackValueAt(track, time));
}

// Puts an existing state back to what newState would give, including the index of -1 that the
// constructor sets. A state of another type is left alone and reported as false.
bool CHOP_Lag::restartState(CHOP_State &state, CL_Track *track, float time)
{
    auto *s = dynamic_cast<CHOP_LagState *>(&state);
    if (!s)
        return false;
    s->setIndex(-1);
    s->myValue = CHOPtrackValueAt(track, time);
    s->myVelocity = 0;
    return true;
}

// Samples have to run in ascending order, because each output is the starting point of the next.
// Channels with a null input or out of scope are skipped, and their samples in myClip stay as the
// caller filled them.
void CHOP_Lag::run(const CL_Clip &in, int first, int last, float t,
                   std::vector<float> &values, std::vector<float> &velocities,
                   UT_Interrupt *interrupt)
{
    // Times read per sample make every sample an evaluation: the loops
    // poll, so that the frame's budget (or the user) ends a long run.
    bool stopped = false;
    // A stop is remembered once raised, so the channel loop ends too and no further polls are
    // made.
    auto stop = [&](int i) {
        if (!stopped && ((i - first) & 0xffff) == 0 && interrupt && interrupt->opInterrupt())
            stopped = true;
        return stopped;
    };
    const int method = evalInt(myBase + LAG_METHOD, 0, 0.0f);
    const int clamp = evalInt(myBase + LAG_CLAMP, 0, 0.0f);
    const int aclamp = evalInt(myBase + LAG_ACLAMP, 0, 0.0f);
    const int n = myClip->getNumTracks();
    myChannelCount = n;
    const double outStart = myClip->getStart();
    // The index of sample i that the variables read: the start's integer
    // part plus i, held to the int range (a start that is no number, as an
    // input without a rate gives, counts from 0).
    auto indexOf = [&](int i) { return UTtruncInt(std::trunc(outStart) + i); };
    // Converts an output sample to the input's own position: with the output starting at 10 and
    // the input at 4, sample 2 is read at 8.
    auto input = [&](int c, int i) {
        const CL_Track *src = myInputs[(size_t)c];
        return src->evaluateSingle(float(outStart + i - in.getStart()));
    };
    // The scoped channels form one vector here and the limits apply to its length. Only the rising
    // coefficients are used, and they are evaluated with the channel variable at 0, since a single
    // set serves the whole vector.
    if (method == LAG_MAGNITUDE) {
        myChannel = 0;
        myIndex = indexOf(first);
        if (!computeCoefficients(t, true))
            return;
        // Gathered once, so that the passes over each sample agree on which channels make up the
        // vector.
        std::vector<int> &scoped = myScopedScratch;
        scoped.clear();
        for (int c = 0; c < n; c++)
            if (myInputs[(size_t)c] && isTrackScoped(myClip->getTrack(c)))
                scoped.push_back(c);
        for (int i = first; i <= last && !stop(i); i++) {
            myIndex = indexOf(i);
            if (myMask && !computeCoefficients(t, false))
                return;
            double dd = 0, aa = 0;
            for (int c : scoped) {
                const float x = input(c, i);
                const float y = values[(size_t)c];
                // The first line is the lag's share of the distance to the input, the second
                // blends it with the previous step. With x = 1, y = 0, both shares 0.5 and a
                // velocity of 0.3, d is 0.5 and then 0.25 + 0.15 = 0.4.
                float d = myCo.lagUp * x + (1 - myCo.lagUp) * y - y;
                d = myCo.overUp * d + (1 - myCo.overUp) * velocities[(size_t)c];
                myDelta[(size_t)c] = d;
                dd += double(d) * d;
            }
            // One factor for all deltas keeps the vector's direction: a step of (3, 4) has length
            // 5, and a limit of 2.5 makes it (1.5, 2). dd is above zero inside the branch, so the
            // division is defined.
            if (clamp && dd > double(myCo.slopeUp) * myCo.slopeUp) {
                const float s = float(myCo.slopeUp / std::sqrt(dd));
                for (int c : scoped)
                    myDelta[(size_t)c] *= s;
            }
            // Measured on the deltas after the slope limit. The acceleration limit therefore has
            // the last word, and a step can stay longer than the slope limit while a fast earlier
            // velocity is being braked.
            for (int c : scoped) {
                const float a = myDelta[(size_t)c] - velocities[(size_t)c];
                aa += double(a) * a;
            }
            const float as = aclamp && aa > double(myCo.accelUp) * myCo.accelUp
                                 ? float(myCo.accelUp / std::sqrt(aa))
                                 : 1.0f;
            for (int c : scoped) {
                const float v = velocities[(size_t)c];
                const float d = v + (myDelta[(size_t)c] - v) * as;
                const float out = values[(size_t)c] + d;
                values[(size_t)c] = out;
                velocities[(size_t)c] = d;
                (*myClip->getTrack(c))(i) = out;
                // One channel more than 0.001 away from its input is enough to make isSteady
                // report 0.
                if (std::fabs(input(c, i) - out) > 0.001f)
                    mySteady = 0;
            }
        }
        return;
    }
    // The first channel lagged (whichever it is) computes every
    // coefficient; later ones again only when one read the channel index.
    bool computed = false;
    for (int c = 0; c < n && !stopped; c++) {
        const CL_Track *src = myInputs[(size_t)c];
        CL_Track &out = *myClip->getTrack(c);
        if (!src || !isTrackScoped(&out))
            continue;
        myChannel = c;
        myIndex = indexOf(first);
        // Cleared so that it reflects this channel's expressions. Even when no full pass is due,
        // the call below evaluates the masked slots again, which brings them from the previous
        // channel's last sample back to the first.
        myPerChannel = false;
        // A fatal evaluation stops this channel; the next tries again.
        if (!computeCoefficients(t, !computed || myChannelFlag))
            continue;
        computed = true;
        // Stays set for the rest of the cook: a pass over the masked slots alone does not evaluate
        // the others, so a clear myPerChannel would not show that they are independent of the
        // channel.
        myChannelFlag = myChannelFlag || myPerChannel;
        float y = values[(size_t)c], v = velocities[(size_t)c];
        bool steady = true;
        // When not null, element 0 belongs to sample first. Otherwise the general loop reads each
        // sample through input().
        const float *xs = CHOPalignedSamples(src, *myClip, first, last);
        float *ys = &out(first);
        // An overshoot share of 1 drops the old velocity from the step, so this loop gives what
        // the general one would, up to rounding. The amplitude method is excluded because it
        // chooses between up and down by absolute values.
        if (xs && !myMask && !clamp && !aclamp && method == LAG_VALUE &&
            myCo.overUp == 1 && myCo.overDown == 1) {
            // Without overshoot or limits each step is the lag's share of
            // the distance to the input: a one-pole filter.
            const float up = myCo.lagUp, down = myCo.lagDown;
            // Holds the output before the latest step, because the velocity handed on is that
            // step, y - before.
            float before = y;
            for (int i = 0; i <= last - first && !stop(first + i); i++) {
                const float x = xs[i];
                const float diff = x - y;
                before = y;
                y += (diff > 0 ? up : down) * diff;
                ys[i] = y;
                steady &= std::fabs(x - y) <= 0.001f;
            }
            values[(size_t)c] = y;
            velocities[(size_t)c] = y - before;
            if (!steady)
                mySteady = 0;
            continue;
        }
        for (int i = first; i <= last && !stop(i); i++) {
            if (myMask) {
                myIndex = indexOf(i);
                if (!computeCoefficients(t, false))
                    break;
            }
            const float input0 = xs ? xs[i - first] : input(c, i);
            float x = input0;
            // Amplitude picks the lag by distance from zero: going from y = -0.2 to x = -1 gives
            // 0.8 and uses lagUp, where the value method gets -0.8 and uses lagDown. The blend
            // itself uses the signed values in both cases.
            const float diff =
                method == LAG_AMPLITUDE ? std::fabs(x) - std::fabs(y) : x - y;
            if (diff > 0)
                x = (1 - myCo.lagUp) * y + myCo.lagUp * x;
            else if (diff < 0)
                x = (1 - myCo.lagDown) * y + myCo.lagDown * x;
            // The sign of the lagged step, not of diff, picks the overshoot share. A step of
            // exactly zero takes neither branch, so the old velocity is dropped unless the
            // acceleration limit below slows the change.
            float d = x - y;
            if (d > 0)
                d = (1 - myCo.overUp) * v + myCo.overUp * d;
            else if (d < 0)
                d = (1 - myCo.overDown) * v + myCo.overDown * d;
            // Both limits are magnitudes, so the falling one is negated: with slopeDown at 0.1, a
            // step of -0.4 becomes -0.1.
            if (clamp) {
                if (d > myCo.slopeUp)
                    d = myCo.slopeUp;
                else if (d < -myCo.slopeDown)
                    d = -myCo.slopeDown;
            }
            // The change against the previous step. With v = 0.1, d = 0.5 and accelUp = 0.2, a is
            // cut from 0.4 to 0.2 and the step becomes 0.3.
            float a = d - v;
            if (aclamp) {
                if (a > myCo.accelUp)
                    a = myCo.accelUp;
                else if (a < -myCo.accelDown)
                    a = -myCo.accelDown;
            }
            d = v + a;
            y += d;
            v = d;
            ys[i - first] = y;
            // Compared with input0, since x has been overwritten with the lagged value.
            steady &= std::fabs(input0 - y) <= 0.001f;
        }
        values[(size_t)c] = y;
        velocities[(size_t)c] = v;
        if (!steady)
            mySteady = 0;
    }
}

int CHOP_Lag::cookMyChop(OP_Context &ctx)
{
    CL_Clip *in = copyInputClip(*myClip, 0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int n = myClip->getNumTracks();
    myInputs.assign((size_t)n, nullptr);
    myValues.assign((size_t)n, 0.0f);
    myVelocities.assign((size_t)n, 0.0f);
    myDelta.assign((size_t)n, 0.0f);
    // Channels pair up by index because the output is a copy of the input. A track beyond the
    // input's count keeps a null input, and run passes it by.
    for (int c = 0; c < n && c < in->getNumTracks(); c++) {
        myInputs[(size_t)c] = in->getTrack(c);
        const CL_Track &t = *myClip->getTrack(c);
        myValues[(size_t)c] = t.getLength() > 0 ? t(0) : 0.0f;
    }
    mySteady = 1;
    myChannelFlag = false;
    run(*in, 0, myClip->getTrackLength() - 1, ctx.time, myValues, myVelocities,
        ctx.interrupt);
    return severity();
}

int CHOP_Lag::cookMySlice(OP_Context &ctx, int start, int end)
{
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // Unscoped channels and the first sample take the input's values.
    fillClipFromInput(in, start, end);
    // Lagging begins with the sample after the first one.
    if (isFirstSlice())
        start++;
    // Has to come before the findState calls below, or channels without a state yet would not be
    // lagged in this slice.
    createMissingStates();
    const int n = myClip->getNumTracks();
    myInputs.assign((size_t)n, nullptr);
    myValues.assign((size_t)n, 0.0f);
    myVelocities.assign((size_t)n, 0.0f);
    myDelta.assign((size_t)n, 0.0f);
    std::vector<CHOP_LagState *> &states = myStateScratch;
    states.assign((size_t)n, nullptr);
    for (int c = 0; c < n; c++) {
        CL_Track &out = *myClip->getTrack(c);
        myInputs[(size_t)c] = in->getTrack(out.getName());
        states[(size_t)c] = dynamic_cast<CHOP_LagState *>(findState(out.getName()));
        // Without a state there is no previous output to continue from; clearing the input makes
        // run skip the channel.
        if (!states[(size_t)c])
            myInputs[(size_t)c] = nullptr;
        else {
            myValues[(size_t)c] = states[(size_t)c]->myValue;
            myVelocities[(size_t)c] = states[(size_t)c]->myVelocity;
        }
    }
    mySteady = 1;
    myChannelFlag = false;
    if (start <= end)
        run(*in, start, end, ctx.time, myValues, myVelocities, ctx.interrupt);
    for (int c = 0; c < n; c++)
        if (CHOP_LagState *s = states[(size_t)c]) {
            if (start > end) {
                // Only the first sample: the state starts from it.
                const CL_Track &out = *myClip->getTrack(c);
                // A first slice from 0 to 0 arrives here with start 1 and end 0, and the state
                // takes out(0). If the track has no such sample, the value stays as it was.
                s->myValue = end >= 0 && end < out.getLength() ? out(end) : s->myValue;
                s->myVelocity = 0;
                continue;
            }
            // After an interrupt these are the values of the last sample computed.
            s->myValue = myValues[(size_t)c];
            s->myVelocity = myVelocities[(size_t)c];
        }
    return severity();
}

// The entry is named blag in binary form and lag in text form; a null or different name goes to
// the base class.
int CHOP_Lag::loadEntry(std::istream &is, int binary, const char *entry, long long size,
                        const char *member)
{
    if (!entry || std::string(entry) != (binary ? "blag" : "lag"))
        return CHOP_TimeSlice::loadEntry(is, binary, entry, size, member);
    return loadClipEntry(is, binary, size, "lag", "CHOP_Lag", 2);
}
