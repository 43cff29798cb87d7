/*
 * Simulates a damped mass for each scoped input channel, one springStep per sample. A whole-clip
 * cook starts a channel from its initial conditions and runs forward through its samples, while a
 * slice cook resumes from the two positions kept in the channel's CHOP_SpringState and stores them
 * back afterwards. Parameters are read as myBase plus a SpringParm offset, so that enum and the
 * template list must keep the same order. Evaluating a constant that reads C sets myPerChannel
 * through evalVariableValue, and the cooks then read the constants again for each channel. Too
 * small a mass is replaced at once for the calculation, and cook raises the parameter itself after
 * a whole-clip cook.
 */
#include "chop/CHOP_Spring.h"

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

enum SpringParm { SP_K = 0, SP_MASS = 1, SP_DAMP = 2, SP_METHOD = 3, SP_FROMCHAN = 4, SP_INITPOS = 5,
                  SP_INITSPEED = 6 };
enum SpringMethod { SPRING_POSITION = 0, SPRING_FORCE = 1 };
enum SpringVar { SP_V_C = 200, SP_V_NC = 201 };
static_assert(SP_INITSPEED == 6 && SPRING_FORCE == 1, "Spring parameters keep their order");

// springStep divides by the mass, so both cooks hold it at or above this value before the first
// step.
constexpr float theSmallestMass = 0.001f;

// One step of the mass: the force of the input, the spring and the
// damping accelerates the velocity of the last two positions.
// A stiff spring (large k against its mass and step) swings wider every
// step; the position is held within +-theMostPosition, and the step is
// worked out in double from finite floats, so that no product overflows:
// finite input gives finite output whatever the constants.
constexpr double theMostPosition = 1e30;

inline float springStep(float in, bool force, float k, float m, float d, float dt,
                        float &x, float &p)
{
    // With Position the input is an anchor: its pull k * in together with the -x * k below makes a
    // spring force of k * (in - x). With Force the input is the push itself and the spring pulls
    // towards 0.
    const double f = force ? double(in) : double(k) * in;
    // No velocity is stored; it is the distance between the last two positions over the step, so x
    // and p together are the whole state of the mass.
    const double v = (double(x) - p) / dt;
    const double F = f - v * d - double(x) * k;
    // The updated velocity, not the old one, moves the mass. From rest at 0 with input 1, k 100, m
    // 1, d 1 and dt 0.01, F is 100 and x becomes 0.01; the next step has v 1 and F 98 and gives
    // 0.0298.
    const double next = (F / m * dt + v) * dt + x;
    // p has to take the old x before x is overwritten, or the next step would see a velocity of 0.
    p = x;
    // The finite test comes first because clamp lets a NaN through. A NaN or infinite input sample
    // puts the mass at 0 for that step instead of staying in x and p and spoiling the samples
    // after it.
    x = float(std::isfinite(next) ? std::clamp(next, -theMostPosition, theMostPosition) : 0.0);
    return x;
}

} // namespace

const CH_LocalVariable *CHOPgetSpringVariables()
{
    static const CH_LocalVariable v[] = {{"C", SP_V_C, 0}, {"NC", SP_V_NC, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetSpringTemplates()
{
    static PRM_Name kName("springk", "Spring Constant");
    static PRM_Name massName("mass", "Mass");
    static PRM_Name dampName("dampingk", "Damping Constant");
    static PRM_Name methodName("method", "Input Effect");
    static PRM_Name condName("condfromchan", "Intial Conditions From Channel");
    static PRM_Name posName("initpos", "Initial Position");
    static PRM_Name speedName("initspeed", "Initial Speed");
    static PRM_Name methodItems[] = {PRM_Name("disp", "Position"), PRM_Name("force", "Force"),
                                     PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Range kRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0, PRM_RANGE_UI, 1000);
    static PRM_Range massRange(PRM_RANGE_UI, 0.1f, PRM_RANGE_UI, 10);
    static PRM_Range speedRange(PRM_RANGE_UI, -100, PRM_RANGE_UI, 100);
    // The entries follow SpringParm one for one; inserting or moving one without changing the enum
    // makes the cooks read the wrong parameter.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Spring", 7}},
        {PRM_Template(PRM_WORD_FLOAT, 1, &kName, PRMhundredDefaults, nullptr, &kRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &massName, PRMoneDefaults, nullptr, &massRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &dampName, PRMoneDefaults, nullptr, &PRMrange13),
         PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &methodMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &condName, PRMoneDefaults),
         PRM_Template(PRM_WORD_FLOAT, 1, &posName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &speedName, PRMzeroDefaults, nullptr, &speedRange)});
    return t;
}

// Any version but 1 is refused before anything is read. The base state comes first in the stream,
// then position and previous position, in binary or as text; 0 is returned as soon as one of them
// fails to read.
int CHOP_SpringState::load(std::istream &is, int binary, int version)
{
    if (version != 1) {
        std::cerr << "CHOP_Spring: Unknown version " << version << "\n";
        return 0;
    }
    if (!CHOP_State::load(is, binary, version))
        return 0;
    if (binary)
        return UTread(is, &myPosition, 1) && UTread(is, &myPrevious, 1) ? 1 : 0;
    return (is >> myPosition >> myPrevious) ? 1 : 0;
}

CHOP_Spring::CHOP_Spring(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("springk") : -1;
}

// Called while a parameter expression is evaluated. Reading C also records that the value depends
// on the channel, which is how the cooks learn that one set of constants will not do for all
// channels.
float CHOP_Spring::evalVariableValue(int index)
{
    switch (index) {
    case SP_V_C: myPerChannel = true; return (float)myChannel;
    case SP_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// Evaluates for the channel in myChannel, so that must be set first. A caller that wants to know
// whether the constants vary clears myPerChannel before the call and looks at it after.
CHOP_Spring::Constants CHOP_Spring::readConstants(float t)
{
    Constants c;
    c.k = evalFloat(myBase + SP_K, 0, t);
    c.m = evalFloat(myBase + SP_MASS, 0, t);
    c.d = evalFloat(myBase + SP_DAMP, 0, t);
    return c;
}

int CHOP_Spring::cook(OP_Context &ctx)
{
    const int result = CHOP_TimeSlice::cook(ctx);
    // Set by cookMyChop only; a slice cook uses the smallest mass without touching the parameter.
    // The flag is cleared before the parameter changes, so one cook leads to one change.
    if (myRaiseMass) {
        myRaiseMass = false;
        setFloat(myBase + SP_MASS, theSmallestMass, 0, myRaiseTime);
    }
    return result;
}

std::unique_ptr<CHOP_State> CHOP_Spring::newState(const char *name, CL_Track *track,
                                                  float time)
{
    float x0 = 0, p0 = 0;
    stateStart(name, track, time, x0, p0);
    return std::make_unique<CHOP_SpringState>(name, x0, p0);
}

bool CHOP_Spring::restartState(CHOP_State &state, CL_Track *track, float time)
{
    auto *s = dynamic_cast<CHOP_SpringState *>(&state);
    if (!s)
        return false;
    // The index a newly built state has, so a restarted state begins like a new one.
    s->setIndex(-1);
    stateStart(s->getName().c_str(), track, time, s->myPosition, s->myPrevious);
    return true;
}

// Gives a position and the previous position that stands for the starting speed. The Initial
// Position and Initial Speed parameters are the fallback when the toggle is off, when there is no
// output track or no name, or when the input has no channel of that name.
void CHOP_Spring::stateStart(const char *name, CL_Track *track, float time, float &x0,
                             float &p0)
{
    const float rate = myClip->getRate();
    x0 = evalFloat(myBase + SP_INITPOS, 0, time);
    float s = evalFloat(myBase + SP_INITSPEED, 0, time);
    const CL_Clip *in = getPresentInputClip(0);
    const CL_Track *src = in && name ? in->getTrack(name) : nullptr;
    if (track && src && evalInt(myBase + SP_FROMCHAN, 0, 0.0f)) {
        // The input channel at the index of the current time.
        const float at = (float)((double)time * in->getRate() - in->getStart());
        x0 = src->evaluateSingle(at);
        s = src->evaluateSingle(at + 1) - x0;
    }
    // Chosen so that springStep's (x - p) / dt gives s back: with x0 2, s 30 and a rate of 60, p0
    // is 1.5 and the first velocity is 0.5 * 60 = 30. A rate of 0 starts the mass at rest.
    p0 = rate != 0 ? x0 - s / rate : x0;
}

int CHOP_Spring::cookMyChop(OP_Context &ctx)
{
    CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return severity();
    // The input's tracks without their samples: each track's samples are
    // written once below, by the spring or copied.
    copyInputTracks(*in);
    const int length = myClip->getTrackLength();
    // Copies only between tracks of equal length, since the copy runs over the output's length and
    // would otherwise read past the end of a shorter input.
    auto copyTrack = [&](int c) {
        const CL_Track *src = in->getTrack(c);
        if (src && c < myClip->getNumTracks() && src->getLength() == length)
            std::copy(src->getData(), src->getData() + length, myClip->getTrack(c)->getData());
    };
    auto copyRest = [&](int from) {
        for (int c = from; c < in->getNumTracks(); c++)
            copyTrack(c);
    };
    const float t = ctx.time;
    myChannelCount = in->getNumTracks();
    myChannel = 0;
    myPerChannel = false;
    const bool force = evalInt(myBase + SP_METHOD, 0, 0.0f) == SPRING_FORCE;
    Constants c = readConstants(t);
    // Taken straight after readConstants, so it tells whether k, m or d read C.
    const bool perChannel = myPerChannel;
    const float dt = 1.0f / myClip->getRate();
    const bool fromChannel = evalInt(myBase + SP_FROMCHAN, 0, 0.0f) != 0;
    float initPos = 0, initSpeed = 0;
    if (!fromChannel) {
        initPos = evalFloat(myBase + SP_INITPOS, 0, t);
        initSpeed = evalFloat(myBase + SP_INITSPEED, 0, t);
    }
    // When evaluating the parameters has raised an error, the output is the input unchanged.
    if (severity() >= UT_SEVERITY_ERROR) {
        copyRest(0);
        return severity();
    }
    // Written as a negated >= so that a NaN mass, for which every comparison is false, is raised
    // too.
    if (!(c.m >= theSmallestMass)) {
        c.m = theSmallestMass;
        myRaiseMass = true;
        myRaiseTime = t;
    }
    UT_Interrupt *interrupt = ctx.interrupt;
    // A start that is refused returns without opEnd, which is kept for a start that succeeded.
    if (!interrupt->opStart("Calculating Spring")) {
        copyRest(0);
        return severity();
    }
    long long done = 0;
    bool polled = false;
    // The poll after every channel, computed or copied: an interrupt ends
    // the cook, the channels not reached taking their input's samples.
    auto stopAfterChannel = [&]() {
        if (!interrupt->opInterrupt(myChannel * 100 / myChannelCount))
            return false;
        copyRest(myChannel + 1);
        return true;
    };
    for (myChannel = 0; myChannel < myChannelCount; myChannel++) {
        const CL_Track *src = in->getTrack(myChannel);
        CL_Track *out = myChannel < myClip->getNumTracks() ? myClip->getTrack(myChannel)
                                                            : nullptr;
        if (!out || !isTrackScoped(src) || out->getLength() != src->getLength()) {
            // A channel outside the scope is a copy of its input; the poll
            // after it is the same as after a computed one.
            copyTrack(myChannel);
            if (stopAfterChannel())
                break;
            continue;
        }
        if (perChannel) {
            c = readConstants(t);
            if (!(c.m >= theSmallestMass))
                c.m = theSmallestMass;
        }
        float x = initPos, s = initSpeed;
        if (fromChannel) {
            // Sample index of time 0: an index is time * rate - start, and the time is 0 here.
            x = src->evaluateSingle(-in->getStart());
            s = src->evaluateSingle(1 - in->getStart()) - x;
        }
        // Same relation as in stateStart, with dt in place of 1 / rate.
        float p = x - s * dt;
        const float *xs = src->getData();
        float *ys = out->getData();
        const int n = out->getLength();
        int i = 0;
        if (!polled && done + n >= 65536) {
            // The one poll within the samples: at the 65536th of the cook,
            // so that a long channel can be stopped part way.
            const int before = int(65536 - done);
            // Until the poll has happened done stays below 65536, so before lies between 1 and n.
            // With channels of 30000 samples the third one has done 60000 and stops after 5536;
            // the loop further down carries on from the same i, x and p.
            for (; i < before; i++)
                ys[i] = springStep(xs[i], force, c.k, c.m, c.d, dt, x, p);
            polled = true;
            if (interrupt->opInterrupt()) {
                copyRest(myChannel + 1);
                break;
            }
        }
        for (; i < n; i++)
            ys[i] = springStep(xs[i], force, c.k, c.m, c.d, dt, x, p);
        // Only computed samples count towards the poll; copied channels add nothing.
        done += n;
        if (stopAfterChannel())
            break;
    }
    myChannel = 0;
    interrupt->opEnd();
    return severity();
}

int CHOP_Spring::cookMySlice(OP_Context &ctx, int start, int end)
{
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return severity();
    const float t = ctx.time;
    const bool force = evalInt(myBase + SP_METHOD, 0, 0.0f) == SPRING_FORCE;
    myChannelCount = in->getNumTracks();
    myChannel = 0;
    myPerChannel = false;
    Constants c = readConstants(t);
    const bool perChannel = myPerChannel;
    if (!(c.m >= theSmallestMass))
        c.m = theSmallestMass;
    const double rate = myClip->getRate();
    const float dt = (float)(1.0 / rate);
    // Steady until a sample proves otherwise; a slice in which no channel is computed stays
    // steady.
    mySteady = 1;
    // Channels outside the scope take the input's samples.
    fillClipFromInput(in, start, end);
    createMissingStates();
    // Clamped because start indexes the output track from here on.
    if (start < 0)
        start = 0;
    for (myChannel = 0; myChannel < myClip->getNumTracks(); myChannel++) {
        CL_Track &out = *myClip->getTrack(myChannel);
        // Input and state are both looked up by the output channel's name, not by its position. A
        // channel lacking either keeps the samples filled in above.
        const CL_Track *src = in->getTrack(out.getName());
        auto *state = dynamic_cast<CHOP_SpringState *>(findState(out.getName()));
        if (!src || !state || !isTrackScoped(&out))
            continue;
        if (perChannel) {
            c = readConstants(t);
            if (!(c.m >= theSmallestMass))
                c.m = theSmallestMass;
        }
        float x = state->myPosition, p = state->myPrevious;
        const int last = std::min(end, out.getLength() - 1);
        for (int i = start; i <= last; i++) {
            // The output already holds the input's sample, so it has to be read before the result
            // replaces it.
            const float v = out(i);
            const float y = springStep(v, force, c.k, c.m, c.d, dt, x, p);
            out(i) = y;
            // Settled within 0.001 of the rest position: the input with
            // Position, input / k with Force. A forced mass without a
            // spring (k 0) has no rest position and never settles.
            const bool settled = force ? c.k != 0 && std::fabs(v / c.k - y) <= 0.001f
                                       : std::fabs(v - y) <= 0.001f;
            // One unsettled sample in any channel clears the flag for the whole slice. With Force,
            // input 50 and k 100 the rest position is 0.5, so 0.4995 counts as settled and 0.49
            // does not.
            if (!settled)
                mySteady = 0;
        }
        // The next slice starts from these two values, which keeps the motion continuous across
        // slices.
        state->myPosition = x;
        state->myPrevious = p;
    }
    myChannel = 0;
    return severity();
}
