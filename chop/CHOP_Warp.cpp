#include "chop/CHOP_Warp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

enum WarpParm { WP_METHOD = 0, WP_SCALEINDEX = 1 };
enum { WP_RATE = 0, WP_INDEX = 1 };
// "More than one warp channel found; ignoring all but the first."
constexpr int WP_WARN_CHANNELS = 120;
static_assert(WP_SCALEINDEX == 1 && WP_INDEX == 1, "Warp parameters keep their order");

} // namespace

PRM_Template *CHOPgetWarpTemplates()
{
    static PRM_Name methodItems[] = {PRM_Name("rate", "Rate Control"),
                                     PRM_Name("index", "Index Control"), PRM_Name()};
    static PRM_ChoiceList methodMenu(PRM_CHOICELIST_SINGLE, methodItems);
    static PRM_Name methodName("method", "Method");
    static PRM_Name scaleName("scaleindex", "Stretch Indices To Channel Length");
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Warp", 2}},
        {PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &methodMenu),
         PRM_Template(PRM_WORD_TOGGLE, 1, &scaleName, PRMzeroDefaults)});
    return t;
}

CHOP_Warp::CHOP_Warp(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("method") : -1;
}

int CHOP_Warp::cookMyChop(OP_Context &ctx)
{
    destroyClip();
    const CL_Clip *in = getInputClip(0, ctx);
    const CL_Clip *warp = getInputClip(1, ctx);
    if (!in || !warp)
        return severity();
    const int method = evalInt(myBase + WP_METHOD, 0, 0.0f);
    const int stretch = evalInt(myBase + WP_SCALEINDEX, 0, 0.0f);
    const int units = getUnits();
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    if (warp->getNumTracks() > 1)
        UTaddWarning(theFamilyName, WP_WARN_CHANNELS);
    const CL_Track *w = warp->getTrack(0);
    if (!w || warp->getRate() == 0)
        return severity();

    // The output runs over the warp channel's time at input 1's rate; its
    // start is the warp's start, in seconds, read as a position in the
    // node's units. The rate is set first, so that the start is read at
    // the rate it is given in: read at the rate of the last cook, the first
    // cook and every change of input 1's rate would place the output
    // elsewhere than the cooks after it.
    const double rate = in->getRate();
    myClip->setRate((float)rate);
    const float warpStart = (float)(warp->getStart() / warp->getRate());
    myClip->setStart(toSampleLength(warpStart, units));
    const double n = std::floor(rate / warp->getRate() * warp->getTrackLength());
    // The output channels and the positions; the positions held now are
    // reused or given back.
    if (!checkSampleBudget(n, in->getNumTracks() + 2.0, 0.0, (double)myPositionsHeld.get()))
        return severity();
    myClip->setTrackLength((int)n, 0);
    const int count = myClip->getTrackLength();
    // The positions, kept between cooks: a warm cook of the same length
    // makes no heap call, another length gives the old ones back.
    std::vector<float> &p = myPositions;
    if (p.size() != (size_t)count)
        std::vector<float>((size_t)count).swap(p);
    myPositionsHeld.set((int64_t)(p.capacity() * sizeof(float)));
    warp->evaluate(*w, warp->getStart(), warp->getStart() + warp->getTrackLength() - 1,
                   p.data(), count);
    if (method == WP_RATE) {
        double sum = 0;
        for (int i = 0; i < count; i++) {
            const double rateAt = p[(size_t)i];
            p[(size_t)i] = (float)sum;
            sum += rateAt;
        }
    } else if (units != CHOP_UNITS_SAMPLES) {
        for (float &v : p)
            v = toSampleIndex(v, units, 0);
    }
    const double first = in->getStart();
    if (stretch && count > 0) {
        const auto range = std::minmax_element(p.begin(), p.end());
        const double lo = *range.first, span = (double)*range.second - lo;
        // Equal positions all map to the input's start. Their scale is
        // infinite, and 0 x infinity makes every position NaN, a position
        // that lies in no sample interval and has no extend rule; the
        // input's first sample is what a track gives for it as well.
        const double scale = span > 0 ? (in->getTrackLength() - 1) / span : 0.0;
        for (float &v : p)
            v = (float)((v - lo) * scale + first);
    }
    for (int t = 0; t < in->getNumTracks(); t++) {
        const CL_Track &source = *in->getTrack(t);
        CL_Track *track = myClip->addTrack(source, 0);
        if (!isTrackScoped(track)) {
            *track = source;
            continue;
        }
        float *out = track->getData();
        for (int i = 0; i < count; i++)
            out[i] = source.evaluateSingle((float)(p[(size_t)i] - first));
    }
    return severity();
}
