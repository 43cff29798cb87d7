/*
 * Filters the scoped channels with a kernel of taps or a spike remover, over a whole clip or one
 * time slice. cookMyChop copies the input into myClip and filters it in place; cookMySlice reads
 * the input into mySlice and streams it through filter objects held in the channel's
 * CHOP_FilterChannelState, so history carries from slice to slice. Both take their width from
 * widthInSamples and their taps from CHOPbuildFilterKernel. Parameters may depend on the channel
 * variable, so myChannel has to be set before a parameter is evaluated for a channel.
 */
#include "chop/CHOP_Filter.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Convolver.h"
#include "clip/CL_Despike.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"

namespace {

// Offsets from myBase in the order of the templates built in CHOPgetFilterTemplates; the two must
// change together.
enum FilterParm { FLT_TYPE = 0, FLT_EFFECT, FLT_WIDTH, FLT_SPIKE, FLT_PASSES };
enum FilterVar { FLT_V_C = 200, FLT_V_NC = 201 };

// Samples a bell curve between -3 and 3, scales the taps to sum to e and gives the rest, 1 - e, to
// tap n / 2, so the kernel sums to 1 at any effect. With n 3 and e 0.5 the raw taps 0.325, 1,
// 0.325 become about 0.098, 0.803, 0.098.
void gaussian(std::vector<float> &k, int n, float e, bool half)
{
    double sum = 0;
    for (int i = 0; i < n; i++) {
        // The full curve is symmetric: n 3 gives -1.5, 0, 1.5. The half curve climbs to its peak
        // at the last tap: n 3 gives -2, -1, 0.
        const double u = half ? (i + 1) * 3.0 / n - 3.0 : (i + 1) * 6.0 / (n + 1) - 3.0;
        k[(size_t)i] = (float)std::exp(-0.5 * u * u);
        sum += k[(size_t)i];
    }
    if (std::fabs(sum) <= 1e-5)
        return;
    for (float &v : k)
        v = float(v * e / sum);
    k[(size_t)(n / 2)] += 1 - e;
}

} // namespace

void CHOPbuildFilterKernel(int type, int n, float e, bool sliced, std::vector<float> &k)
{
    // At least one tap, so that tap h exists even for n 1, where h is 0.
    n = std::max(1, n);
    k.assign((size_t)n, 0.0f);
    const int h = n / 2;
    if (sliced && type == CHOP_FILTER_HALFBOX)
        type = CHOP_FILTER_BOX;
    switch (type) {
    case CHOP_FILTER_GAUSS: gaussian(k, n, e, false); return;
    case CHOP_FILTER_HALFGAUSS: gaussian(k, n, e, true); return;
    case CHOP_FILTER_BOX:
        std::fill(k.begin(), k.end(), e / n);
        // The unfiltered share goes to the centre: n 4 and e 0.5 give 0.125 per tap and 0.625 at
        // tap 2.
        k[(size_t)h] += 1 - e;
        return;
    case CHOP_FILTER_HALFBOX:
        // Taps 0 .. h share the effect; the taps after the centre are 0,
        // so the kernel sums to 1 like the other smoothing kernels.
        for (int i = 0; i <= h; i++)
            k[(size_t)i] = e / float(h + 1);
        // With n 5 and e 0.6 the taps are 0.2, 0.2, 0.6, 0, 0.
        k[(size_t)h] += 1 - e;
        return;
    case CHOP_FILTER_EDGE:
    case CHOP_FILTER_SHARPEN: {
        // Each side that has taps sums to -e / 2, even when an even n makes the sides unequal: n 4
        // has two taps before the centre and one after. A side without taps skips its loop, so its
        // zero count never divides.
        const int after = n - h - 1;
        double side = 0;
        for (int i = 0; i < h; i++) {
            k[(size_t)i] = -e / (2.0f * h);
            side += k[(size_t)i];
        }
        for (int i = h + 1; i < n; i++) {
            k[(size_t)i] = -e / (2.0f * after);
            side += k[(size_t)i];
        }
        // With n 5 and e 1 the four side taps are -0.25. A centre of 1 brings the edge kernel's
        // sum to 0, so a constant channel gives 0; the sharpen centre of 2 brings the sum to 1, so
        // a constant channel keeps its level.
        k[(size_t)h] = type == CHOP_FILTER_EDGE ? 1.0f : float(1.0 - side);
        return;
    }
    // Types without a kernel get a single 1 at the centre.
    default: k[(size_t)h] = 1; return;
    }
}

// Ties the variable names to the indices that evalVariableValue switches on; the null name ends
// the table.
const CH_LocalVariable *CHOPgetFilterVariables()
{
    static const CH_LocalVariable v[] = {{"C", FLT_V_C, 0}, {"NC", FLT_V_NC, 0},
                                         {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetFilterTemplates()
{
    // The position in this menu is the value compared with CHOP_FilterType, so the items keep that
    // enum's order.
    static PRM_Name typeItems[] = {
        PRM_Name("gauss", "Gaussian"), PRM_Name("halfgauss", "Left Half Gaussian"),
        PRM_Name("box", "Box"), PRM_Name("halfbox", "Left Half Box"),
        PRM_Name("edge", "Edge Detect"), PRM_Name("sharpen", "Sharpen"),
        PRM_Name("despike", "De-spike"), PRM_Name()};
    static PRM_ChoiceList typeMenu(PRM_CHOICELIST_SINGLE, typeItems);
    static PRM_Name &typeName = CHOPtypeName();
    static PRM_Name effectName("effect", "Effect");
    static PRM_Name widthName("width", "Filter Width");
    static PRM_Name spikeName("spike", "Spike Tolerance");
    static PRM_Name passesName("passes", "Number of Passes");
    static PRM_Range &effectRange = CHOPunitRange();
    static PRM_Range widthRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0.001f, PRM_RANGE_UI, 2);
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Filter", 5}},
        {PRM_Template(PRM_WORD_MENU, 1, &typeName, PRMzeroDefaults, &typeMenu),
         PRM_Template(PRM_WORD_FLOAT, 1, &effectName, PRMoneDefaults, nullptr, &effectRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &widthName, PRMoneDefaults, nullptr, &widthRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &spikeName, PRMpointOneDefaults, nullptr, &PRMrange28),
         PRM_Template(PRM_WORD_INT, 1, &passesName, PRMoneDefaults, nullptr, &PRMrange15)});
    return t;
}

// Sizes the convolver for twice the width with a history of n, as cookMySlice does when the width
// changes, and fills both filters with the initial value. myKernelSize stays 0, which no slice
// width equals, so the first slice builds the kernel.
CHOP_FilterChannelState::CHOP_FilterChannelState(const char *name, int n, float initial)
    : CHOP_State(name, -1), myConvolver(new CL_Convolver(2 * std::max(1, n))),
      myDespike(new CL_Despike(std::max(1, n), initial))
{
    myConvolver->setHistory(std::max(1, n));
    myConvolver->reset(initial);
}

// Defined here, where CL_Convolver and CL_Despike are complete types, as the unique_ptr members
// need for deletion.
CHOP_FilterChannelState::~CHOP_FilterChannelState() = default;

// Clearing the size and type is enough to have the next slice set the kernel again; myEffect can
// stay, since one mismatch suffices.
void CHOP_FilterChannelState::reset(float value)
{
    myConvolver->reset(value);
    myDespike->reset(value);
    myKernelSize = 0;
    myType = -1;
}

// Reads the convolver, then the despiker, then from version 2 on the base class's part. The
// filters go into locals first, so a failed read leaves the current ones in place.
int CHOP_FilterChannelState::load(std::istream &is, int binary, int version)
{
    if (version != 1 && version != 2) {
        std::cerr << "CHOP_Filter: Unknown version " << version << "\n";
        return 0;
    }
    auto conv = std::make_unique<CL_Convolver>(is, binary);
    if (!conv->isLoaded())
        return 0;
    auto despike = std::make_unique<CL_Despike>(is, binary);
    if (!despike->isLoaded())
        return 0;
    if (version >= 2 && !CHOP_State::load(is, binary, version))
        return 0;
    myConvolver = std::move(conv);
    myDespike = std::move(despike);
    // The kernel is built again at the next slice.
    myKernelSize = 0;
    myType = -1;
    return 1;
}

CHOP_Filter::CHOP_Filter(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_TimeSlice(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("type") : -1;
}

// Reading C also records that a parameter varies by channel, which tells cookMySlice to evaluate
// its parameters again for each channel.
float CHOP_Filter::evalVariableValue(int index)
{
    switch (index) {
    case FLT_V_C: myPerChannel = true; return (float)myChannel;
    case FLT_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

// Truncates the width to whole samples: 4.9 becomes 4, while 0.3, infinity and NaN become 1. The
// budget is checked before anything of that size is allocated, and callers must handle the 0 of a
// refusal.
int CHOP_Filter::widthInSamples(float t)
{
    const double w = toSampleLength(evalFloat(myBase + FLT_WIDTH, 0, t));
    const double n = std::isfinite(w) ? std::max(1.0, std::trunc(w)) : 1.0;
    // The kernel and the extended channel are sized from the parameter, and
    // so are the convolution's work buffers.
    const double L = myClip->getTrackLength();
    const double scratch = CL_Track::convolveScratch(L, n);
    if (!checkSampleBudget(n + L, 2.0, scratch * sizeof(float)))
        return 0;
    return (int)n;
}

int CHOP_Filter::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    if (!copyInputClip(*myClip, 0, ctx)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    const int type = evalInt(myBase + FLT_TYPE, 0, 0.0f);
    const int n = widthInSamples(t);
    const int passes = std::max(1, (int)evalInt(myBase + FLT_PASSES, 0, t));
    const float spike = evalFloat(myBase + FLT_SPIKE, 0, t);
    // Leaves before opStart, so there is no operation to end.
    if (severity() >= UT_SEVERITY_ERROR || n < 1)
        return severity();
    myChannelCount = myClip->getNumTracks();
    UT_Interrupt *interrupt = ctx.interrupt;
    if (!interrupt->opStart("Filtering Channels"))
        return severity();
    for (int c = 0; c < myChannelCount; c++) {
        // Stopping here leaves the remaining channels as plain copies of the input, and still
        // reaches opEnd.
        if (interrupt->opInterrupt(c * 100 / std::max(1, myChannelCount)))
            break;
        myChannel = c;
        const float e = evalFloat(myBase + FLT_EFFECT, 0, t);
        CL_Track &track = *myClip->getTrack(c);
        if (!isTrackScoped(&track))
            continue;
        if (type == CHOP_FILTER_DESPIKE) {
            // Each pass polls, so that the frame's budget ends a pass
            // count a synth set too high.
            for (int p = 0; p < passes && !interrupt->opInterrupt(); p++)
                track.despike(spike, e, n, interrupt);
            continue;
        }
        // Built inside the loop because the effect may differ by channel; width, type and passes
        // are read once for the whole clip.
        CHOPbuildFilterKernel(type, n, e, false, myKernel);
        track.convolve(myKernel.data(), n, passes, myPlan, interrupt);
    }
    interrupt->opEnd();
    return severity();
}

// Seeds the filters with the channel's value at this time, so they don't start from 0. The time
// becomes a sample index relative to the clip's start: 2 seconds at rate 30 with start 10 is index
// 50.
std::unique_ptr<CHOP_State> CHOP_Filter::newState(const char *name, CL_Track *track,
                                                  float time)
{
    float initial = 0;
    if (track && track->getClip()) {
        const CL_Clip &c = *track->getClip();
        initial = track->evaluateSingle(time * c.getRate() - c.getStart());
    }
    const int n = std::max(1, widthInSamples(time));
    return std::make_unique<CHOP_FilterChannelState>(name, n, initial);
}

// start and end are sample indices within myClip, both included: 10 to 19 is 10 samples.
int CHOP_Filter::cookMySlice(OP_Context &ctx, int start, int end)
{
    const float t = ctx.time;
    const CL_Clip *in = getInputClip(0, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myChannelCount = myClip->getNumTracks();
    // Cleared before the evaluations below, which set it again if one of them reads C.
    myPerChannel = false;
    myChannel = 0;
    int n = widthInSamples(t);
    int type = evalInt(myBase + FLT_TYPE, 0, 0.0f);
    float e = evalFloat(myBase + FLT_EFFECT, 0, t);
    mySteady = 1;
    if (n < 1 || start > end)
        return severity();
    const int m = end - start + 1;
    mySlice.resize((size_t)m);
    const double outStart = myClip->getStart();
    for (int c = 0; c < myChannelCount; c++) {
        myChannel = c;
        CL_Track &out = *myClip->getTrack(c);
        const CL_Track *src = in->getTrack(out.getName());
        if (!src)
            continue;
        // Read by absolute position, since the input may start elsewhere than the output. mySlice
        // keeps the unfiltered samples for the steady test below.
        in->evaluate(*src, float(outStart + start), float(outStart + end), mySlice.data(), m);
        if (!isTrackScoped(&out)) {
            for (int i = 0; i < m; i++)
                out(start + i) = mySlice[(size_t)i];
            continue;
        }
        if (myPerChannel) {
            n = std::max(1, widthInSamples(t));
            type = evalInt(myBase + FLT_TYPE, 0, 0.0f);
            e = evalFloat(myBase + FLT_EFFECT, 0, t);
        }
        auto *state = dynamic_cast<CHOP_FilterChannelState *>(findState(out.getName()));
        if (!state) {
            createMissingStates();
            state = dynamic_cast<CHOP_FilterChannelState *>(findState(out.getName()));
            if (!state)
                continue;
        }
        // Every sample of the slice reads the whole kernel (or, despiking,
        // moves the whole window): a wide filter times a long slice is work
        // the frame's budget is asked for before it is done.
        const double work = double(m) * double(n);
        if (!checkFrameBudget(work) || !chargeFrameBudget(int64_t(work)))
            break;
        if (type == CHOP_FILTER_DESPIKE) {
            state->myDespike->setup(n, evalFloat(myBase + FLT_SPIKE, 0, t), e);
            for (int i = 0; i < m; i++)
                state->myDespike->shift(1, &mySlice[(size_t)i], 1, &out(start + i), 1);
        } else {
            CL_Convolver &conv = *state->myConvolver;
            // The kernel is set again only when width, effect or type changed, and the convolver
            // is resized only for a new width.
            if (state->myKernelSize != n || state->myEffect != e || state->myType != type) {
                if (n != state->myKernelSize)
                    conv.resize(2 * n, 1);
                state->myKernelSize = n;
                state->myEffect = e;
                state->myType = type;
                CHOPbuildFilterKernel(type, n, e, true, state->myKernel);
                conv.setKernel(n, state->myKernel.data(), 0);
                conv.setHistory(n);
            }
            conv.process(m, mySlice.data(), &out(start));
        }
        // The node is steady while filtered and unfiltered samples agree within 0.001; one larger
        // difference in a scoped channel settles it for the whole slice.
        for (int i = m; i-- > 0 && mySteady;)
            if (std::fabs(out(start + i) - mySlice[(size_t)i]) > 0.001f)
                mySteady = 0;
    }
    return severity();
}
