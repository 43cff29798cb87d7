/*
 * Repeats each scoped input channel before and after itself and, when asked, blends the result's
 * end into its start. cookMyChop turns the parameters into segment counts, fractions, region and
 * bias, checks the sample budget, then has CLsequenceTracks join one channel at a time.
 * blendStartToEnd runs after that loop, joins three copies of each finished channel in a work clip
 * and reads one range back into myClip. Both overwrite the scratch members myJoined, mySegments
 * and mySequence, so results must be copied out before the next join. The output's start is moved
 * only after the blend, which measures its ranges from the input's start.
 */
#include "chop/CHOP_Cycle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chop/CHOP_Interpolate.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "math/UT_Floor.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_String.h"

namespace {

// Offsets added to myBase, the index of "before". They must follow the order of the list in
// CHOPgetCycleTemplates, since parameters are read by position and not by name.
enum CycleParm {
    CY_BEFORE = 0, CY_AFTER, CY_MIRROR, CY_EXTREMES, CY_METHOD, CY_SHAPE,
    CY_REGION, CY_BIAS, CY_STEP, CY_STEPSCOPE
};
static_assert(CY_STEPSCOPE == 9, "Cycle parameters keep their table order");

// Decides per channel whether the step applies; a channel that does not match the pattern is
// joined with a step of 0.
bool cycleStepped(CHOP_Node &node, const CL_Track &track, const std::string &scope)
{
    return node.matchesNamePattern(track.getName(), scope.c_str()) != 0;
}

} // namespace

PRM_ChoiceList &CHOPblendMethodMenu()
{
    // The cook compares the menu's integer directly with the CL_BLEND_ constants, so the items
    // must keep the order of those values. No count is passed along, so the empty name closes the
    // list.
    static PRM_Name items[] = {PRM_Name("pre", "Preserve Length"),
                               PRM_Name("ovl", "Overlap Sequences"),
                               PRM_Name("ins", "Insert Blend Region"), PRM_Name()};
    static PRM_ChoiceList menu(PRM_CHOICELIST_SINGLE, items);
    return menu;
}

PRM_Template *CHOPgetCycleTemplates()
{
    // The templates are given the addresses of these names and ranges, so they are static and
    // outlive the call.
    static PRM_Name beforeName("before", "Cycles Before");
    static PRM_Name afterName("after", "Cycles After");
    static PRM_Name mirrorName("mirror", "Mirror Cycles");
    static PRM_Name extremesName("extremes", "Blend Start to End");
    static PRM_Name &methodName = CHOPblendMethodName();
    static PRM_Name &shapeName = CHOPblendFuncName();
    static PRM_Name &regionName = CHOPblendRegionName();
    static PRM_Name &biasName = CHOPblendBiasName();
    static PRM_Name &stepName = CHOPstepName();
    static PRM_Name &scopeName = CHOPstepScopeName();
    static PRM_Default &star = CHOPstarDefault();
    static PRM_Range countRange(PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 0,
                                PRM_RANGE_RESTRICTED | PRM_RANGE_UI, 20);
    static PRM_Range &biasRange = CHOPbiasRange();
    static PRM_Range &stepRange = CHOPunitRange();
    // The group sizes 4 and 6 must add up to the ten templates listed; adding a parameter means
    // changing a group size and the enum as well.
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Cycle", 4}, {"Blend", 6}},
        {PRM_Template(PRM_WORD_FLOAT, 1, &beforeName, PRMzeroDefaults, nullptr, &countRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &afterName, PRMzeroDefaults, nullptr, &countRange),
         PRM_Template(PRM_WORD_TOGGLE, 1, &mirrorName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &extremesName, PRMoneDefaults),
         PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &CHOPblendMethodMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &shapeName, PRMthreeDefaults, &CHOPblendShapeMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &regionName, PRMoneDefaults, nullptr, &PRMrange13),
         PRM_Template(PRM_WORD_FLOAT, 1, &biasName, PRMzeroDefaults, nullptr, &biasRange),
         PRM_Template(PRM_WORD_FLOAT, 1, &stepName, PRMzeroDefaults, nullptr, &stepRange),
         PRM_Template(PRM_WORD_STRING, 1, &scopeName, &star)});
    return t;
}

CHOP_Cycle::CHOP_Cycle(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("before") : -1;
}

CHOP_Cycle::~CHOP_Cycle() = default;

int CHOP_Cycle::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    UT_Interrupt *boss = ctx.interrupt;
    CL_Clip *src = copyInputAttributes(1, ctx);
    if (!src)
        return severity();
    myClip->setTrackLength(src->getTrackLength());
    myClip->setStart(src->getStart());
    // The derived values.
    // Whole samples, held within +-2^30 whatever the parameter says, so
    // that the float converts back to an int (the sample budget below
    // refuses what does not fit).
    const double regionSamples = toSampleLength(evalFloat(myBase + CY_REGION, 0, t)) + 0.5;
    // The half added above turns the cut into rounding: 4.6 samples become 5.
    float region = (float)std::clamp(UTtruncInt(regionSamples), -(1 << 30), 1 << 30);
    const int method = evalInt(myBase + CY_METHOD, 0, t);
    // Halving can leave a fraction: 5 becomes 2.5, and the casts to int below pass on 2. The
    // offset and range arithmetic further down uses region only for overlap and insert, where it
    // is still whole.
    if (method == CL_BLEND_PRESERVE)
        region /= 2;
    // Maps a bias of -1 to 1 onto 1 to 0, so the neutral bias 0 becomes 0.5.
    const float bias = (1 - evalFloat(myBase + CY_BIAS, 0, t)) / 2;
    const int shape = evalInt(myBase + CY_SHAPE, 0, t);
    const float step = evalFloat(myBase + CY_STEP, 0, t);
    const int mirrorOn = evalInt(myBase + CY_MIRROR, 0, t);
    const int extremes = evalInt(myBase + CY_EXTREMES, 0, t);
    // Splits a cycle count into a number of segments and the fraction used of the outermost one.
    // 2.25 gives 3 segments with fraction 0.25; 3 gives 3 segments with fraction 1, not a fourth
    // of length zero. The count is held to 0 to 20 here, whatever the parameter says.
    auto copies = [](float c, int &count, float &fraction) {
        c = std::min(20.0f, std::max(0.0f, c));
        const int whole = (int)c;
        const float part = c - (float)whole;
        count = part > 0 ? whole + 1 : whole;
        fraction = part > 0 ? part : 1.0f;
    };
    int before = 0, after = 0;
    float firstFraction = 1, lastFraction = 1;
    copies(evalFloat(myBase + CY_BEFORE, 0, t), before, firstFraction);
    copies(evalFloat(myBase + CY_AFTER, 0, t), after, lastFraction);
    const int segments = before + 1 + after;
    // 0 means no mirroring. Otherwise the value follows the parity of the copies before, which is
    // also the parity of the original's place in the segment list: 2 copies before give 2, 3 give
    // 1.
    const int mirror = mirrorOn ? 2 - before % 2 : 0;
    UT_String scopeText;
    evalString(scopeText, myBase + CY_STEPSCOPE, 0, 0.0f);
    // A std::string cannot be built from a null pointer, so an absent text becomes an empty
    // pattern.
    const std::string stepScope = scopeText.buffer() ? scopeText.buffer() : "";
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    // The joined channels hold at most every copy plus the inserted
    // regions.
    const double most = (double)segments * src->getTrackLength() +
                        (double)(segments + 2) * std::max(0.0f, region) * 2;
    // The start-to-end blend joins three copies of the cycled channels in
    // a working clip: that clip counts against the budget as well.
    const double work = extremes ? 3 * most + 8 * (double)std::max(0.0f, region) : 0.0;
    // With 3 segments of 100 samples and a region of 10, most is 300 + 5 * 10 * 2 = 400 and work
    // is 3 * 400 + 80 = 1280, so the larger figure is checked before anything is joined.
    if (!checkSampleBudget(std::max(most, work), src->getNumTracks()))
        return severity();

    bool interrupted = false;
    int offset = 0;
    if (!boss->opStart("Cycling Channels")) {
        boss->opEnd();
        return severity();
    }
    bool first = true;
    std::vector<float> &joined = myJoined;
    for (int i = 0; i < src->getNumTracks(); i++) {
        if (boss->opInterrupt()) {
            interrupted = true;
            break;
        }
        const CL_Track &in = *src->getTrack(i);
        if (!isTrackScoped(&in)) {
            // A zero placeholder keeps the output's channels at the same indices as the input's.
            // The real samples are read at the end, once the final start and length are known.
            myClip->addTrack(in, 0, in.getName())->constant(0);
            continue;
        }
        CL_TrackList &list = mySegments;
        // The segments are all the same track; the list holds pointers, so no samples are copied
        // here.
        list.assign((size_t)segments, &in);
        const float s = cycleStepped(*this, in, stepScope) ? step : 0.0f;
        const int n = CLsequenceTracks(joined, list, (int)region, bias, s, mirror, method, 0,
                                       360.0f, shape, firstFraction, lastFraction, before,
                                       &offset, mySequence, ctx.interrupt);
        // The first scoped channel decides the output length, because the joined length is known
        // only after a join.
        if (first) {
            myClip->setTrackLength(n, 1);
            first = false;
        }
        CL_Track *out = myClip->addTrack(in, 0, in.getName());
        // Copies no more than both buffers hold and clears the rest, so a channel whose join
        // differs in length neither overruns nor keeps stale samples.
        const int m = std::min(n, out->getLength());
        std::copy(joined.begin(), joined.begin() + m, out->getData());
        std::fill(out->getData() + m, out->getData() + out->getLength(), 0.0f);
    }
    const float inStart = src->getStart();
    const int inLength = src->getTrackLength();
    if (!interrupted && extremes)
        interrupted = blendStartToEnd(inStart, inLength, src->getNumTracks(), stepScope, step,
                                      region, bias, method, shape, boss) != 0;
    // The blend changes where the result begins: with a region of 10, overlap moves the start 10
    // samples later and insert 10 samples earlier.
    if (extremes) {
        if (method == CL_BLEND_OVERLAP)
            offset -= (int)region;
        else if (method == CL_BLEND_INSERT)
            offset += (int)region;
    }
    // offset counts the samples that lie ahead of the original, so subtracting it leaves the
    // original at its own time.
    myClip->setStart(inStart - (float)offset);
    if (!interrupted) {
        const float s = myClip->getStart();
        const int L = myClip->getTrackLength();
        // Input and output are paired by index, which holds because the first loop added one
        // output track per input track.
        for (int i = 0; i < src->getNumTracks() && i < myClip->getNumTracks(); i++) {
            if (isTrackScoped(src->getTrack(i)))
                continue;
            src->evaluate(*src->getTrack(i), s, s + (float)(L - 1),
                          myClip->getTrack(i)->getData(), L);
        }
    }
    boss->opEnd();
    return severity();
}

// Joins three copies of every scoped output channel and replaces the output with a range of that
// join. It relies on myClip still having the input's start. Returning 1 leaves myClip as it was,
// since it is written only by the last step.
int CHOP_Cycle::blendStartToEnd(float inStart, int inLength, int channels,
                                const std::string &stepScope, float step, float region,
                                float bias, int method, int shape, UT_Interrupt *boss)
{
    // The work clip is kept, its tracks recycled.
    if (!myWork)
        myWork = std::make_unique<CL_Clip>(1);
    CL_Clip &work = *myWork;
    work.recycleTracks();
    // Copying from a fresh clip clears attributes left by the previous cook before rate and start
    // are set.
    work.copyAttributes(CL_Clip(1));
    work.setRate(myClip->getRate());
    work.setStart(inStart - (float)inLength);
    bool first = true;
    std::vector<float> &joined = myJoined;
    for (int i = 0; i < channels && i < myClip->getNumTracks(); i++) {
        if (boss->opInterrupt())
            return 1;
        const CL_Track &tr = *myClip->getTrack(i);
        if (!isTrackScoped(&tr)) {
            work.addTrack(tr, 0, tr.getName())->constant(0);
            continue;
        }
        CL_TrackList &list = mySegments;
        list.assign(3, &tr);
        const float s = cycleStepped(*this, tr, stepScope) ? step : 0.0f;
        // The copies are whole and unmirrored here, as fractions and mirroring are already in the
        // channel. The step still applies, so a stepped channel keeps climbing across these joins
        // too.
        const int n = CLsequenceTracks(joined, list, (int)region, bias, s, 0, method, 0,
                                       360.0f, shape, 1.0f, 1.0f, 0, nullptr, mySequence,
                                       boss);
        if (first) {
            work.setTrackLength(n);
            first = false;
        }
        CL_Track *out = work.addTrack(tr, 0, tr.getName());
        const int m = std::min(n, out->getLength());
        std::copy(joined.begin(), joined.begin() + m, out->getData());
    }
    float s = myClip->getStart();
    float e = s + (float)myClip->getTrackLength() - 1;
    // The range is inclusive and one loop period long. For start 0, length 100 and region 10,
    // overlap reads 0 to 89, 90 samples, as each join swallows a region. Insert reads 10 to 119,
    // 110 samples, as each join adds one. Preserve keeps 0 to 99.
    if (method == CL_BLEND_OVERLAP) {
        e -= region;
    } else if (method == CL_BLEND_INSERT) {
        s += region;
        e += 2 * region;
    }
    myClip->setFromRange(work, s, e, 0);
    return 0;
}
