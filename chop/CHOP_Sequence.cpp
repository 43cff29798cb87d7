/*
 * Joins the inputs' channels one after another into a single clip that has the channels of input
 * 1. Up to three passes fill the shared Results, indexed by input 1's track number: rotation
 * triplets as quaternions, then position triplets, then the single channels that are still left.
 * Each pass collects the tracks to join, sizes the blend with regionFor, leaves the sample work to
 * a CLsequence function and marks the channel in produced. An error or an interrupt keeps the
 * later passes from running. At the end cookMyChop copies the results, which may differ in length,
 * into tracks of one common length.
 */
#include "chop/CHOP_Sequence.h"

#include <algorithm>
#include <cmath>

#include "chop/CHOP_Cycle.h"
#include "chop/CHOP_Interpolate.h"
#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "clip/CL_Sequence.h"
#include "math/UT_TransformOrder.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"
#include "util/UT_Interrupt.h"
#include "util/UT_Pattern.h"

namespace {

// Offsets added to myBase, so they must follow the order of the list in CHOPgetSequenceTemplates:
// 5 Blend, 4 Scope and 4 Rotate entries give 0 to 12. The three translate patterns are components
// of one entry and take a single offset.
enum SequenceParm { SQ_METHOD = 0, SQ_SHAPE = 1, SQ_REGION = 2, SQ_BIAS = 3, SQ_MATCH = 4,
                    SQ_STEP = 5, SQ_STEPSCOPE = 6, SQ_BLENDSCOPE = 7, SQ_TRANSSCOPE = 8,
                    SQ_QUATROT = 9, SQ_SHORTROT = 10, SQ_ROTSCOPE = 11, SQ_CYCLELEN = 12 };
// The match setting that pairs tracks by name. With any other value sequenceChannels pairs by
// track index and sequencePositions by triplet number.
enum { SQ_MATCH_NAME = 1 };
// "The number of rotate triplets in Input %s does not match Input 1." and
// "Input %s has an incomplete triplet."
constexpr int SQ_ERR_TRIPLES = 80;
constexpr int SQ_ERR_TRIPLET = 81;
static_assert(SQ_CYCLELEN == 12, "Sequence parameters keep their order");

// A null track matches no pattern, so callers may pass a lead track without testing it first.
bool matches(CHOP_Node &node, const CL_Track *t, const std::string &patterns)
{
    return t && node.matchesNamePattern(t->getName(), patterns.c_str());
}

} // namespace

// The table is built on the first call and shared by later ones. It is given the addresses of the
// names, defaults and ranges, so those are static or shared objects rather than locals that would
// end with the call.
PRM_Template *CHOPgetSequenceTemplates()
{
    static PRM_Name &methodName = CHOPblendMethodName();
    static PRM_Name &shapeName = CHOPblendFuncName();
    static PRM_Name &regionName = CHOPblendRegionName();
    static PRM_Name &biasName = CHOPblendBiasName();
    static PRM_Name &matchName = CHOPmatchName();
    static PRM_Name &stepName = CHOPstepName();
    static PRM_Name &stepScopeName = CHOPstepScopeName();
    static PRM_Name blendScopeName("blendscope", "Blend Scope");
    static PRM_Name transName("transscope", "Translate Blend");
    static PRM_Name &quatName = CHOPquatRotName();
    static PRM_Name &shortName = CHOPshortRotName();
    static PRM_Name &rotScopeName = CHOProtScopeName();
    static PRM_Name &cycleName = CHOPcycleLenName();
    static PRM_Default &star = CHOPstarDefault();
    static PRM_Default &rotDefault = CHOProtScopeDefault();
    // One default for each of the three translate patterns. Left empty, they keep
    // sequencePositions switched off.
    static PRM_Default empties[] = {PRM_Default(0, ""), PRM_Default(0, ""), PRM_Default(0, "")};
    static PRM_Range &biasRange = CHOPbiasRange();
    static PRM_Range &stepRange = CHOPunitRange();
    static PRM_Range &cycleRange = CHOPcycleLenRange();
    static PRM_Template *t = CHOPbuildTemplates(
        {{"Blend", 5}, {"Scope", 4}, {"Rotate", 4}},
        {PRM_Template(PRM_WORD_MENU, 1, &methodName, PRMzeroDefaults, &CHOPblendMethodMenu()),
         PRM_Template(PRM_WORD_MENU, 1, &shapeName, PRMthreeDefaults, &CHOPblendShapeMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &regionName, PRMzeroDefaults, nullptr, &PRMrange13),
         PRM_Template(PRM_WORD_FLOAT, 1, &biasName, PRMzeroDefaults, nullptr, &biasRange),
         PRM_Template(PRM_WORD_MENU, 1, &matchName, PRMzeroDefaults, &CHOPmatchMenu()),
         PRM_Template(PRM_WORD_FLOAT, 1, &stepName, PRMzeroDefaults, nullptr, &stepRange),
         PRM_Template(PRM_WORD_STRING, 1, &stepScopeName, &star),
         PRM_Template(PRM_WORD_STRING, 1, &blendScopeName, &star),
         PRM_Template(PRM_WORD_STRING, 3, &transName, empties),
         PRM_Template(PRM_WORD_TOGGLE, 1, &quatName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_TOGGLE, 1, &shortName, PRMzeroDefaults),
         PRM_Template(PRM_WORD_STRING, 1, &rotScopeName, &rotDefault),
         PRM_Template(PRM_WORD_FLOAT, 1, &cycleName, PRMfullTurnDefaults, nullptr, &cycleRange)});
    return t;
}

CHOP_Sequence::CHOP_Sequence(OP_Network *parent, const char *name, OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    // The blend method must stay the first entry of the table, because every SQ_ offset counts
    // from its index.
    myBase = getParmList() ? getParmList()->getParmIndex("blendmethod") : -1;
}

// Numbers are read at the cook's time, but the pattern texts at time 0, so a pattern does not
// change over the animation.
void CHOP_Sequence::readSettings(OP_Context &ctx, Settings &s)
{
    const float t = ctx.time;
    s.method = evalInt(myBase + SQ_METHOD, 0, t);
    s.shape = evalInt(myBase + SQ_SHAPE, 0, t);
    s.region = toSampleLength(evalFloat(myBase + SQ_REGION, 0, t));
    // The preserve method works with half the region: 30 samples become 15. This comes before
    // regionFor drops the fraction, so 15 samples become 7.5 and then 7.
    if (s.method == CL_BLEND_PRESERVE)
        s.region *= 0.5;
    // Turns the parameter into a weight that runs the other way: -1 gives 1, 0 gives 0.5 and 1
    // gives 0.
    s.bias = (1.0f - evalFloat(myBase + SQ_BIAS, 0, t)) * 0.5f;
    s.step = evalFloat(myBase + SQ_STEP, 0, t);
    s.match = evalInt(myBase + SQ_MATCH, 0, t);
    s.shortest = evalInt(myBase + SQ_SHORTROT, 0, t);
    s.cycle = evalFloat(myBase + SQ_CYCLELEN, 0, t);
    UT_String text;
    // The result is copied into its own string because text is reused by the next call. A null
    // buffer becomes an empty pattern.
    auto str = [&](int parm, int component) {
        evalString(text, myBase + parm, component, 0.0f);
        return std::string(text.buffer() ? text.buffer() : "");
    };
    s.stepScope = str(SQ_STEPSCOPE, 0);
    s.blendScope = str(SQ_BLENDSCOPE, 0);
    s.rotScope = str(SQ_ROTSCOPE, 0);
    for (int k = 0; k < 3; k++)
        s.trans[k] = str(SQ_TRANSSCOPE, k);
}

// Reports progress as a percentage, so item 3 of 12 shows 25, with n raised to 1 to avoid dividing
// by zero. Once set, the interrupted flag stays set for the rest of the cook, so the loops of the
// passes and the checks between them all see it.
int CHOP_Sequence::poll(int i, int n)
{
    if (myInterrupt && myInterrupt->opInterrupt(i * 100 / std::max(n, 1)))
        myInterrupted = true;
    return myInterrupted;
}

// Gives the blend region in whole samples, 0 when the lead track is outside the blend scope, or -1
// when the result would not fit the sample budget. The check assumes that every channel gets as
// long as this one. Segments of 100 and 50 samples with a region of 10 count as 170 samples, and
// with 4 channels as 2720 bytes. It is done in double so that large lengths cannot overflow an int
// before they are refused.
int CHOP_Sequence::regionFor(const Settings &s, const std::vector<const CL_Track *> &segments,
                             bool applies, int channels)
{
    double region = applies && s.region > 0 ? std::trunc(s.region) : 0.0;
    double total = 0;
    for (const CL_Track *t : segments)
        total += t ? t->getLength() : 0;
    // Every join may insert one region. The joined samples of every
    // channel are kept beside the output (those kept now are reused).
    const double length = total + region * (double)segments.size();
    const double tracks = std::max(channels, 1);
    if (!std::isfinite(region) ||
        !checkSampleBudget(length, tracks, length * tracks * sizeof(float),
                           (double)myKeptHeld.get()))
        return -1;
    return (int)region;
}

// Joins the channels one at a time, skipping those already made by the triplet passes. By name, a
// channel of input 1 collects the tracks of the same name; by index, each input offers the track
// at the same position.
int CHOP_Sequence::sequenceChannels(OP_Context &ctx, const Settings &s, Results &r)
{
    const int count = nInputs();
    const CL_Clip *first = getInputClip(0, ctx);
    const int n = first ? first->getNumTracks() : 0;
    std::vector<const CL_Track *> &list = mySegments;
    // The channels the rotation and position passes made: no input's track
    // is joined into them.
    std::vector<char> &earlier = r.earlier;
    // This has to be a copy taken before the loop, since produced also fills up during it. If
    // input 2 has a single track, that track is joined into every channel of input 1. Testing
    // produced instead would refuse it from the second channel on, because index 0 is made by
    // then.
    earlier.assign(r.produced.begin(), r.produced.end());
    for (int i = 0; i < n && first; i++) {
        int target = -1;
        list.clear();
        if (s.match == SQ_MATCH_NAME) {
            // Each channel is visited once here, so a set mark can only come from the rotation or
            // position pass, whose result is kept.
            if (r.produced[(size_t)i])
                continue;
            const CL_Track *own = first->getTrack(i);
            list.push_back(own);
            // Inputs are joined in their order, but the tracks within one input are walked from
            // last to first. If an input has several tracks of this name, each becomes a segment
            // of its own.
            for (int k = 1; k < count; k++)
                if (const CL_Clip *c = getInputClip(k, ctx))
                    for (int j = c->getNumTracks(); j-- > 0;) {
                        const CL_Track *t = c->getTrack(j);
                        if (t->name() == own->name() && isTrackScoped(t))
                            list.push_back(t);
                    }
            target = i;
        } else {
            for (int k = 0; k < count; k++) {
                const CL_Clip *c = getInputClip(k, ctx);
                if (!c)
                    continue;
                const int tracks = c->getNumTracks();
                // An input with fewer tracks is used cyclically: for channel 3 an input with 2
                // tracks starts at track 1. The search then moves on to the next scoped track
                // without wrapping again, so the input may contribute nothing.
                int j = tracks ? i % tracks : 0;
                while (j < tracks && !isTrackScoped(c->getTrack(j)))
                    j++;
                // The first contributing input names the output channel,
                // which no pass may have made yet; a later input's track
                // is left out when an earlier pass made its index.
                if (j >= tracks || j >= n ||
                    (target < 0 ? r.produced[(size_t)j] : earlier[(size_t)j]))
                    continue;
                list.push_back(c->getTrack(j));
                if (target < 0)
                    target = j;
            }
        }
        if (!list.empty() && target >= 0) {
            // The first segment speaks for the whole channel: its name alone is tested against the
            // blend, step and rotate scopes.
            const CL_Track *lead = list[0];
            const int region = regionFor(s, list, matches(*this, lead, s.blendScope), n);
            if (region < 0)
                return severity();
            const float step = matches(*this, lead, s.stepScope) ? s.step : 0.0f;
            const int rotational = s.shortest && matches(*this, lead, s.rotScope);
            std::vector<float> &out = r.data[(size_t)target];
            const int made = CLsequenceTracks(out, list, region, s.bias, step, 0, s.method,
                                              rotational, s.cycle, s.shape, 1.0f, 1.0f, 0,
                                              nullptr, mySequence, ctx.interrupt);
            // A negative count is treated as no samples. The channel still counts as produced and
            // comes out as zeros.
            out.resize((size_t)std::max(made, 0));
            r.produced[(size_t)target] = 1;
        }
        if (poll(i, n))
            break;
    }
    return severity();
}

// Joins whole rotation triplets, so the three axes are interpolated together. All inputs present
// must have as many triplets as input 1, as they are paired by number; the error names the input
// counting from 1.
int CHOP_Sequence::sequenceQuaternions(OP_Context &ctx, const Settings &s, Results &r)
{
    const int count = nInputs();
    const CL_Clip *first = getInputClip(0, ctx);
    if (!first)
        return severity();
    const int triples = first->getNumRotations();
    for (int k = 1; k < count; k++) {
        const CL_Clip *c = getInputClip(k, ctx);
        if (c && c->getNumRotations() != triples) {
            UTaddError(theFamilyName, SQ_ERR_TRIPLES, std::to_string(k + 1).c_str());
            return severity();
        }
    }
    // Input 1's rotation order is applied to the triplets of all inputs.
    const UT_TransformOrder order(UT_TransformOrder::TSR, first->getRotationOrder());
    for (int t = 0; t < triples; t++) {
        std::vector<const CL_Track *> lists[3];
        int index[3] = {-1, -1, -1};
        first->getRotation(t, index[0], index[1], index[2]);
        for (int k = 0; k < count; k++) {
            const CL_Clip *c = getInputClip(k, ctx);
            int xyz[3] = {-1, -1, -1};
            if (!c || !c->getRotation(t, xyz[0], xyz[1], xyz[2]))
                continue;
            // An input adds all three axes or none, which keeps the lists equally long and each x
            // beside its own y and z.
            for (int a = 0; a < 3; a++)
                lists[a].push_back(c->getTrack(xyz[a]));
        }
        const CL_Track *lead[3] = {first->getTrack(index[0]), first->getTrack(index[1]),
                                   first->getTrack(index[2])};
        if (!lead[0] || !lead[1] || !lead[2])
            continue;
        // The x channel decides for the triplet whether it is blended, and its lengths stand for
        // all three axes. The step below is scoped for each axis separately.
        const int region = regionFor(s, lists[0], matches(*this, lead[0], s.blendScope),
                                     first->getNumTracks());
        if (region < 0)
            return severity();
        float steps[3];
        for (int a = 0; a < 3; a++)
            steps[a] = matches(*this, lead[a], s.stepScope) ? s.step : 0.0f;
        std::vector<float> out[3];
        const int made = CLsequenceRotations(out[0], out[1], out[2], lists[0], lists[1],
                                             lists[2], region, s.bias, s.method, steps[0],
                                             steps[1], steps[2], order, s.shape,
                                             ctx.interrupt);
        for (int a = 0; a < 3; a++) {
            out[a].resize((size_t)std::max(made, 0));
            r.data[(size_t)index[a]] = std::move(out[a]);
            r.produced[(size_t)index[a]] = 1;
        }
        if (poll(t, triples))
            break;
    }
    return severity();
}

// Joins x, y and z tracks chosen by three patterns as positions. The pass does nothing unless all
// three patterns are given.
int CHOP_Sequence::sequencePositions(OP_Context &ctx, const Settings &s, Results &r)
{
    if (s.trans[0].empty() || s.trans[1].empty() || s.trans[2].empty())
        return severity();
    const int count = nInputs();
    const CL_Clip *first = getInputClip(0, ctx);
    if (!first)
        return severity();
    // Each input's x, y and z tracks by pattern, in track order.
    std::vector<std::vector<int>> axes[3];
    for (auto &a : axes)
        a.resize((size_t)count);
    for (int k = 0; k < count; k++) {
        const CL_Clip *c = getInputClip(k, ctx);
        for (int j = 0; c && j < c->getNumTracks(); j++)
            for (int a = 0; a < 3; a++)
                if (matches(*this, c->getTrack(j), s.trans[a])) {
                    // The first matching pattern takes the track, so one that fits both the x and
                    // the y pattern counts as x only.
                    axes[a][(size_t)k].push_back(j);
                    break;
                }
    }
    // The nth x, y and z matches of an input form its nth triplet, so the three counts must agree
    // within an input and with input 1. Every input is checked before the pass gives up, so all
    // mismatches are reported at once.
    const size_t triplets = axes[0][0].size();
    for (int k = 0; k < count; k++) {
        const size_t nx = axes[0][(size_t)k].size();
        if (nx != axes[1][(size_t)k].size() || nx != axes[2][(size_t)k].size())
            UTaddError(theFamilyName, SQ_ERR_TRIPLET, std::to_string(k + 1).c_str());
        else if (nx != triplets)
            UTaddError(theFamilyName, SQ_ERR_TRIPLES, std::to_string(k + 1).c_str());
    }
    if (severity() >= UT_SEVERITY_ERROR)
        return severity();
    for (size_t t = 0; t < triplets; t++) {
        std::vector<const CL_Track *> lists[3];
        const CL_Track *leadX = first->getTrack(axes[0][0][t]);
        for (int k = 0; k < count; k++) {
            const CL_Clip *c = getInputClip(k, ctx);
            if (!c)
                continue;
            size_t at = t;
            if (s.match == SQ_MATCH_NAME) {
                // Only the x name is compared; y and z follow from the same position. With x
                // tracks "ax bx" in input 1 and "bx ax" in input 2, triplet 0 uses position 1 of
                // input 2. An input without that name is left out of this triplet.
                const std::vector<int> &xs = axes[0][(size_t)k];
                at = xs.size();
                for (size_t q = 0; q < xs.size(); q++)
                    if (c->getTrack(xs[q])->name() == leadX->name()) {
                        at = q;
                        break;
                    }
                if (at == xs.size())
                    continue;
            }
            for (int a = 0; a < 3; a++)
                lists[a].push_back(c->getTrack(axes[a][(size_t)k][at]));
        }
        const int region = regionFor(s, lists[0], matches(*this, leadX, s.blendScope),
                                     first->getNumTracks());
        if (region < 0)
            return severity();
        std::vector<float> out[3];
        const int made = CLsequenceTranslations(out[0], out[1], out[2], lists[0], lists[1],
                                                lists[2], region, s.method, ctx.interrupt);
        for (int a = 0; a < 3; a++) {
            const size_t i = (size_t)axes[a][0][t];
            out[a].resize((size_t)std::max(made, 0));
            // Stored under input 1's track number. A channel that the rotation pass has also made
            // is replaced here, as the later pass wins.
            r.data[i] = std::move(out[a]);
            r.produced[i] = 1;
        }
        if (poll((int)t, (int)triplets))
            break;
    }
    return severity();
}

int CHOP_Sequence::cookMyChop(OP_Context &ctx)
{
    const CL_Clip *in = copyInputAttributes(1, ctx);
    if (!in) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    // Cleared for each cook, since poll never resets it and an earlier interrupt would otherwise
    // stop this one too.
    myInterrupted = false;
    UT_Interrupt *interrupt = ctx.interrupt;
    myInterrupt = interrupt;
    if (interrupt->opStart("Sequencing Channels")) {
        Settings s;
        readSettings(ctx, s);
        const int n = in->getNumTracks();
        // The channels' samples keep their storage from the last cook.
        Results &r = myResults;
        r.data.resize((size_t)n);
        for (std::vector<float> &d : r.data)
            d.clear();
        // One mark for each channel of input 1. The passes index it and data by track number, so
        // both must have n entries before any pass runs.
        r.produced.assign((size_t)n, 0);
        if (evalInt(myBase + SQ_QUATROT, 0, ctx.time))
            sequenceQuaternions(ctx, s, r);
        if (!myInterrupted && severity() < UT_SEVERITY_ERROR)
            sequencePositions(ctx, s, r);
        if (!myInterrupted && severity() < UT_SEVERITY_ERROR)
            sequenceChannels(ctx, s, r);
        // Tracks are added only after all passes have succeeded, so a failed or interrupted pass
        // adds none of its channels to the clip.
        if (!myInterrupted && severity() < UT_SEVERITY_ERROR) {
            size_t longest = 0;
            for (const std::vector<float> &d : r.data)
                longest = std::max(longest, d.size());
            myClip->setStart(in->getStart());
            // The clip is as long as the longest result, and at least one sample even when every
            // result is empty.
            myClip->setTrackLength((int)std::max<size_t>(longest, 1), 0);
            for (int i = 0; i < n && !myInterrupted; i++) {
                CL_Track *track = myClip->addTrack(*in->getTrack(i), 0);
                const std::vector<float> &d = r.data[(size_t)i];
                float *out = track->getData();
                if (!d.empty()) {
                    // Shorter channels hold their last value.
                    std::copy(d.begin(), d.end(), out);
                    // With results of 100 and 70 samples, the second channel repeats its last
                    // value 30 times. The test above ensures there is a last value to repeat.
                    std::fill(out + d.size(), out + track->getLength(), d.back());
                } else {
                    track->constant(0.0f);
                }
                poll(i, n);
            }
        }
    }
    // Outside the branch, so it runs whether or not opStart let the work begin.
    interrupt->opEnd();
    // The pointer belongs to this cook's context and must not be used by poll afterwards.
    myInterrupt = nullptr;
    // Counts capacities rather than sizes, because clearing a vector keeps its memory. The total
    // is what regionFor hands to the budget check in the next cook as storage already held.
    size_t kept = mySequence.heldBytes() + mySegments.capacity() * sizeof(const CL_Track *) +
                  myResults.earlier.capacity();
    for (const std::vector<float> &d : myResults.data)
        kept += d.capacity() * sizeof(float) + sizeof d;
    myKeptHeld.set((int64_t)kept);
    myClip->copyRotations(*in, 1);
    return severity();
}
