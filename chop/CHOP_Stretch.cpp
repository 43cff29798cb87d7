/*
 * Resamples input channels into an interval worked out from the parameters, in one of two ways.
 * cookMyChop first evaluates the interval for channel 0; if that evaluation read C,
 * evalVariableValue has set myPerChannel and cookPerChannel takes over, otherwise all channels
 * share the one interval. Both ways check the sample budget before the clip is given its length,
 * and rotations are copied last, once no error stands. Parameters are read as myBase plus a
 * StretchParm offset, so the enum and the template list must keep the same order.
 */
#include "chop/CHOP_Stretch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ch/CH_Manager.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

enum StretchParm { ST_INTERP = 0, ST_CONSTAREA = 1, ST_RELATIVE = 2, ST_START = 3,
                   ST_END = 4, ST_SCALE = 5, ST_REVERSE = 6 };
enum StretchVar { ST_V_C = 200, ST_V_NC = 201 };
// "Not enough pulses in the input waveform."
constexpr int ST_ERR_PULSES = 70;
static_assert(ST_REVERSE == 6 && ST_V_NC == 201, "Stretch parameters and variables keep their order");

} // namespace

const CH_LocalVariable *CHOPgetStretchVariables()
{
    static const CH_LocalVariable v[] = {{"C", ST_V_C, 0}, {"NC", ST_V_NC, 0}, {nullptr, 0, 0}};
    return v;
}

PRM_Template *CHOPgetStretchTemplates()
{
    static PRM_Name &interpName = CHOPinterpName();
    static PRM_Name &areaName = CHOPconstAreaName();
    static PRM_Name &relName = CHOPrelativeName();
    static PRM_Name startName("start", "Start");
    static PRM_Name endName("end", "End");
    static PRM_Name scaleName("scale", "Length Scale");
    static PRM_Name reverseName("reverse", "Reverse Interval");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Stretch", 7}},
        {PRM_Template(PRM_WORD_MENU, 1, &interpName, PRMoneDefaults, &CHOPinterpMenu()),
         PRM_Template(PRM_WORD_TOGGLE, 1, &areaName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &relName, PRMoneDefaults, &CHOPabsoluteOrRelativeMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &startName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &endName, PRMzeroDefaults, nullptr, &PRMrange20),
         PRM_Template(PRM_WORD_FLOAT, 1, &scaleName, PRMoneDefaults, nullptr, &PRMrange13),
         PRM_Template(PRM_WORD_TOGGLE, 1, &reverseName, PRMzeroDefaults)});
    return t;
}

CHOP_Stretch::CHOP_Stretch(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("interp") : -1;
}

// Reading C marks the interval as depending on the channel. myChannel must therefore hold the
// right channel before interval is called.
float CHOP_Stretch::evalVariableValue(int index)
{
    switch (index) {
    case ST_V_C: myPerChannel = true; return (float)myChannel;
    case ST_V_NC: return (float)myChannelCount;
    default: return CHOP_Node::evalVariableValue(index);
    }
}

void CHOP_Stretch::interval(OP_Context &ctx, double &a, double &b)
{
    const int relative = evalInt(myBase + ST_RELATIVE, 0, ctx.time);
    double s = getStartIndex(evalFloat(myBase + ST_START, 0, ctx.time), ctx, relative, 1);
    double e = getEndIndex(evalFloat(myBase + ST_END, 0, ctx.time), ctx, relative, 1);
    const double k = evalFloat(myBase + ST_SCALE, 0, ctx.time);
    // Start and End may be given in either order; the smaller one becomes the first index, so the
    // length below is at least one sample.
    if (e < s)
        std::swap(s, e);
    a = s;
    // A scale of 0 (or an interval scaled below one sample) keeps one
    // sample: the last index never falls before the first.
    b = std::max((e - s + 1) * k + s - 1, s);
}

int CHOP_Stretch::cookMyChop(OP_Context &ctx)
{
    const CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // The interval is evaluated as channel 0 first, with myPerChannel cleared just before it, so
    // that the flag reflects this evaluation alone.
    myChannel = 0;
    myChannelCount = in->getNumTracks();
    const int interp = evalInt(myBase + ST_INTERP, 0, 0.0f);
    const int area = evalInt(myBase + ST_CONSTAREA, 0, 0.0f);
    const int reverse = evalInt(myBase + ST_REVERSE, 0, 0.0f);
    myPerChannel = false;
    double a, b;
    interval(ctx, a, b);
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    if (myPerChannel) {
        cookPerChannel(ctx, *in, reverse);
    } else {
        // The length b - a + 1 rounded to the nearest whole number. Start 0, End 9 and scale 2
        // give b = 10 * 2 + 0 - 1 = 19 and n = floor(20.5) = 20; scale 1.25 gives b = 11.5 and n =
        // 13.
        const double n = std::floor(b - a + 1.5);
        // The length is still a double here, so a huge interval is turned down before it is
        // converted to int or any samples are allocated.
        if (!checkSampleBudget(n, in->getNumTracks()))
            return severity();
        myClip->setStart((float)a);
        myClip->setTrackLength((int)n, 0);
        for (int i = 0; i < in->getNumTracks(); i++) {
            const CL_Track &source = *in->getTrack(i);
            CL_Track *track = myClip->addTrack(source, 0);
            if (!source.resample(track->getData(), track->getLength(), interp, area, 0, 0,
                                 ctx.interrupt))
                UTaddError(theFamilyName, ST_ERR_PULSES);
            if (severity() >= UT_SEVERITY_ERROR)
                return severity();
            if (reverse)
                track->reverse();
        }
    }
    if (severity() < UT_SEVERITY_ERROR)
        myClip->copyRotations(*in, 1);
    return severity();
}

// Works in two passes, because the common range has to be known before the first track is filled:
// the first pass evaluates an interval for each channel, the second samples the input into it.
int CHOP_Stretch::cookPerChannel(OP_Context &ctx, const CL_Clip &in, int reverse)
{
    const int n = in.getNumTracks();
    std::vector<double> a((size_t)n), b((size_t)n);
    double lo = 0, hi = 0;
    for (int c = 0; c < n; c++) {
        myChannel = c;
        interval(ctx, a[(size_t)c], b[(size_t)c]);
        // Channel 0 sets the range and the others widen it; starting from the 0 in lo and hi would
        // wrongly pull index 0 into the output.
        lo = c ? std::min(lo, a[(size_t)c]) : a[(size_t)c];
        hi = c ? std::max(hi, b[(size_t)c]) : b[(size_t)c];
    }
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    const double total = n ? std::floor(hi - lo + 1) : 1;
    if (!checkSampleBudget(total, n))
        return severity();
    myClip->setTrackLength((int)total, 0);
    myClip->setStart((float)lo);
    const double first = in.getStart(), length = in.getTrackLength();
    for (int c = 0; c < n; c++) {
        const CL_Track &source = *in.getTrack(c);
        CL_Track *track = myClip->addTrack(source, 0);
        // Input samples per output sample; a one-sample interval takes the
        // whole input into one sample step rather than dividing by zero.
        const double span = b[(size_t)c] - a[(size_t)c];
        const double r = length / (span > 0.00001 ? span : 1.0);
        // The range read from the input is widened at both ends by the channel's distance from the
        // common range. With 10 input samples from index 0, a common range of 0 to 19 and an
        // interval of 5 to 15, r is 1 and the range read is -5 to 13, spread over 20 output
        // samples.
        in.evaluate(source, (float)(first - (a[(size_t)c] - lo) * r),
                    (float)(first + length - 1 + (hi - b[(size_t)c]) * r),
                    track->getData(), track->getLength());
        if (reverse)
            track->reverse();
    }
    return severity();
}
