/*
 * Turns pairs of name and value parameters into constant tracks, where one name may expand to
 * several channels. While the trigger in input 1 is on, follow reads input 0's channels of the
 * same names, and myLatest minus myAnchor holds their movement, which cookMyChop adds to the
 * values. When following ends, that cook still outputs the offsets and then has commit move them
 * into the parameters. The snapshot button instead overwrites names, values, rate and start from
 * input 0 and clears the offsets.
 */
#include "chop/CHOP_Constant.h"

#include <cmath>
#include <string>

#include "chop/CHOP_Parms.h"
#include "clip/CL_Clip.h"
#include "prm/PRM_ChoiceList.h"
#include "prm/PRM_Default.h"
#include "prm/PRM_Name.h"
#include "prm/PRM_ParmList.h"
#include "prm/PRM_Range.h"
#include "prm/PRM_Shared.h"
#include "util/UT_ErrorManager.h"

namespace {

// Pairs fill offsets 0 to 79 from myBase, name i at 2 * i and value i at 2 * i + 1, so pair 39
// ends just before SNAP. The assertion stops the build if PAIRS changes without these numbers.
enum ConstantParm {
    SNAP = 80, FIRST = 81, CURRENT = 82, SINGLE = 83, START = 84, END = 85,
    RATE = 86, LEFT = 87, RIGHT = 88, DEFVAL = 89
};
static_assert(SNAP == 2 * CHOP_Constant::PAIRS && DEFVAL == 89,
              "Constant parameters follow the forty pairs");

int snapCallback(void *data, int, float t)
{
    // A void pointer carries no type, so data must have been made from an OP_Node pointer; the
    // dynamic cast then turns away nodes of other classes.
    auto *node = dynamic_cast<CHOP_Constant *>(static_cast<OP_Node *>(data));
    return node ? node->snapshot(t) : 0;
}

float sampleAt(const CL_Clip &clip, const CL_Track &track, float t)
{
    // The index counts from the clip's start: at rate 30 and start 15, time 1 reads index 15.
    return track.evaluateSingle(t * clip.getRate() - clip.getStart());
}

} // namespace

PRM_Template *CHOPgetConstantTemplates()
{
    // The tokens live as long as the names that refer to them.
    static std::vector<std::string> tokens = [] {
        std::vector<std::string> v;
        for (int i = 0; i < CHOP_Constant::PAIRS; i++) {
            v.push_back("name" + std::to_string(i));
            v.push_back("value" + std::to_string(i));
        }
        return v;
    }();
    // The templates keep the addresses of these elements, so the vector must not grow once they
    // are built.
    static std::vector<PRM_Name> names = [] {
        std::vector<PRM_Name> v;
        v.reserve(tokens.size());
        for (const std::string &t : tokens)
            v.emplace_back(t.c_str(), "");
        return v;
    }();
    static PRM_Name snapName("snap", "Snapshot Input");
    static PRM_Name firstName("first", "First Channel");
    static PRM_Name currentName("current", "Active Needs Current");
    static PRM_Name singleName("single", "Single Frame");
    static PRM_Default chan1(0, "chan1");
    static PRM_Range &unit = CHOPunitRange();
    static PRM_Template *t = [] {
        std::vector<PRM_Template> own;
        for (int i = 0; i < CHOP_Constant::PAIRS; i++) {
            own.emplace_back(PRM_WORD_STRING, 2, 1, &names[(size_t)(2 * i)],
                             i == 0 ? &chan1 : nullptr);
            own.emplace_back(PRM_WORD_FLOAT, 1, &names[(size_t)(2 * i + 1)],
                             PRMzeroDefaults, nullptr, &unit);
        }
        own.emplace_back(PRM_WORD_BUTTON, 1, &snapName, PRMzeroDefaults, nullptr,
                         nullptr, snapCallback);
        own.emplace_back(PRM_WORD_INT, 1, &firstName, PRMzeroDefaults);
        own.emplace_back(PRM_WORD_TOGGLE, 1, &currentName, PRMoneDefaults);
        own.emplace_back(PRM_WORD_TOGGLE, 1, &singleName, PRMoneDefaults);
        for (const PRM_Template &p : CHOPchannelPageTemplates(true, true))
            own.push_back(p);
        // The counts follow the list: four pages of ten pairs, SNAP to CURRENT, then SINGLE to
        // DEFVAL.
        return CHOPbuildTemplates({{"0", 20}, {"10", 20}, {"20", 20},
                                   {"30", 20}, {"Snap", 3}, {"Channel", 7}},
                                  own);
    }();
    return t;
}

CHOP_Constant::CHOP_Constant(OP_Network *parent, const char *name,
                             OP_OperatorType *type)
    : CHOP_Node(parent, name, type)
{
    myBase = getParmList() ? getParmList()->getParmIndex("name0") : -1;
}

void CHOP_Constant::follow(CL_Clip &input, int first, float t)
{
    for (int i = 0; i < PAIRS; i++) {
        UT_String name;
        evalString(name, myBase + 2 * i, 0, t);
        const CL_Track *track =
            name.buffer() && *name.buffer() ? input.getTrack(name.buffer())
                                            : nullptr;
        // Without a name or a matching channel, the pair's offset is dropped and its plain
        // parameter value shows.
        if (!track) {
            myAnchor[i] = myLatest[i] = 0;
            continue;
        }
        const float v = sampleAt(input, *track, t);
        // Starting to follow keeps the present offset, so the output does not jump. With offset 0
        // and a channel at 5, anchor and latest both become 5; when the channel reaches 7 the
        // offset is 2.
        if (first)
            myAnchor[i] = v - (myLatest[i] - myAnchor[i]);
        myLatest[i] = v;
    }
}

void CHOP_Constant::commit(float t)
{
    // Writing parameters during a cook would send change events into the
    // running cook: the offsets are written once it is over.
    float offsets[PAIRS];
    for (int i = 0; i < PAIRS; i++)
        offsets[i] = myLatest[i] - myAnchor[i];
    // Each offset is cleared just before its value is written, so it is not counted twice: value 1
    // with offset 2 becomes value 3 with offset 0. Offsets within 1e-5 of zero are dropped without
    // a write.
    for (int i = 0; i < PAIRS; i++) {
        myAnchor[i] = myLatest[i] = 0;
        if (offsets[i] < -1e-5f || offsets[i] > 1e-5f)
            setFloat(myBase + 2 * i + 1,
                     evalFloat(myBase + 2 * i + 1, 0, t) + offsets[i], 0, t);
    }
}

int CHOP_Constant::cookMyChop(OP_Context &ctx)
{
    const float t = ctx.time;
    destroyClip();
    const float rate = evalFloat(myBase + RATE, 0, t);
    if (!std::isfinite(rate) || (rate >= -1e-5f && rate <= 1e-5f)) {
        UTaddError(theFamilyName, CHOP_ERR_ZERO_RATE);
        return severity();
    }
    myClip->setRate(rate);

    CL_Clip *source = getInputClip(0, ctx);
    CL_Clip *trigger = getInputClip(1, ctx);
    bool triggered = false;
    if (source && trigger && trigger->getNumTracks() > 0) {
        const float v = sampleAt(*trigger, *trigger->getTrack(0), t);
        // Only the trigger's first track counts, and any value further than 1e-5 from zero,
        // negative ones included, turns it on.
        triggered = v < -1e-5f || v > 1e-5f;
    }
    uint8_t following = 0;
    bool commitNow = false;
    if (triggered && (!evalInt(myBase + CURRENT, 0, t) || getCurrent())) {
        myFlags.timeDependent = 1;
        follow(*source, myFollowing == 0, t);
        following = 1;
    } else if (myFollowing) {
        // Following has just ended, whether by the trigger, a missing input or the node no longer
        // being current. The offsets stay in place for this cook's output.
        commitNow = true;
    }

    float s = toSampleIndex(evalFloat(myBase + START, 0, t), -1, 0);
    float e = s;
    if (!evalInt(myBase + SINGLE, 0, t)) {
        e = toSampleIndex(evalFloat(myBase + END, 0, t), -1, 1);
        // Reversed ends are accepted: 10 to 4 gives samples 4 to 10, a length of 7.
        if (s >= e)
            std::swap(s, e);
    }
    if (!std::isfinite(s) || !std::isfinite(e)) {
        UTaddError(theFamilyName, CHOP_ERR_TEXT, "The range is not finite.");
        return severity();
    }
    // Rounds to whole samples in double, so the length can be checked against the budget before it
    // is cast to int.
    const double first = std::floor((double)s + 0.5);
    const double last = std::floor((double)e + 0.5);
    int pairs = 0;
    // Kept between cooks, so that names of the same lengths take no heap.
    std::vector<std::string> &pairNames = myPairNames;
    pairNames.resize((size_t)PAIRS);
    for (int i = 0; i < PAIRS; i++) {
        UT_String name;
        evalString(name, myBase + 2 * i, 0, t);
        pairNames[(size_t)i].clear();
        if (name.buffer() && *name.buffer()) {
            pairNames[(size_t)i] = name.buffer();
            // Counts channels, not pairs, for the budget. myNames is refilled by each call, so the
            // names are expanded again when the tracks are made.
            pairs += myNames.expand(name.buffer(), nullptr);
        }
    }
    if (!checkSampleBudget(last - first + 1, pairs > 0 ? pairs : 1))
        return severity();
    myClip->setTrackLength((int)(last - first + 1));
    myClip->setStart((float)first);
    const int left = evalInt(myBase + LEFT, 0, t);
    const int right = evalInt(myBase + RIGHT, 0, t);
    const float defval = evalFloat(myBase + DEFVAL, 0, t);
    for (int i = 0; i < PAIRS; i++) {
        if (pairNames[(size_t)i].empty())
            continue;
        const int n = myNames.expand(pairNames[(size_t)i].c_str(), nullptr);
        const float value =
            evalFloat(myBase + 2 * i + 1, 0, t) + (myLatest[i] - myAnchor[i]);
        for (int k = 0; k < n; k++) {
            CL_Track *track = myClip->addTrack(myNames.getName(k));
            if (!track)
                continue;
            CHOPsetTrackExtend(*track, left, right, defval);
            track->constant(value);
        }
    }
    // The early returns above skip this, so after a failed cook myFollowing still asks for the
    // commit.
    myFollowing = following;
    const int result = severity();
    if (commitNow) {
        // The values are written after the cook: the output already shows
        // them, so the change this makes leaves the output as it is.
        commit(t);
    }
    return result;
}

int CHOP_Constant::snapshot(float t)
{
    OP_Context ctx = cookRequestAt(t);
    CL_Clip *in = getInputClip(0, ctx);
    if (!in)
        return 0;
    int f = evalInt(myBase + FIRST, 0, t);
    // Keeps the first channel within 0 to 39. With 38, pairs 0 and 1 take channels 38 and 39, and
    // the remaining names are emptied while their values stay.
    f = f < 0 ? 0 : f > PAIRS - 1 ? PAIRS - 1 : f;
    for (int i = 0; i < PAIRS; i++) {
        const int k = f + i;
        const CL_Track *track = k < PAIRS ? in->getTrack(k) : nullptr;
        if (track) {
            setString(UT_String(track->getName()), myBase + 2 * i, 0, t);
            setFloat(myBase + 2 * i + 1, sampleAt(*in, *track, t), 0, t);
        } else {
            UT_String name;
            evalString(name, myBase + 2 * i, 0, t, 0);
            if (name.buffer() && *name.buffer())
                setString(UT_String(""), myBase + 2 * i, 0, t);
        }
    }
    // The start is the snapshot's time, converted back at the rate the
    // node now takes: at its earlier rate a faster or slower input would
    // put the start at another time than the one the values were read at.
    setFloat(myBase + RATE, in->getRate(), 0, t);
    myClip->setRate(in->getRate());
    setFloat(myBase + START, fromSampleIndex(t * in->getRate(), -1, 0), 0, t);
    // The values just written are complete in themselves; a leftover offset of 2 would show a
    // captured 7 as 9.
    for (int i = 0; i < PAIRS; i++)
        myAnchor[i] = myLatest[i] = 0;
    return 1;
}
